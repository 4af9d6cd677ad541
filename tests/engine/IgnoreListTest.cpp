/*
 * Tests the ignore list that masks paths and the scopes that hold entries in it. The list matches
 * relative paths whatever their case, with a wildcard matching only within its folder, and counts
 * each Add so that only the matching Remove frees it. A scope turns full paths under its root into
 * relative ones. It holds them until ReleaseAfter's delay passes, or releases them at once when it
 * is destroyed. Once a mask ends, the list hands out each released write once, with its state at
 * release and its state now. The WrittenPaths cases use this to count the paths changed behind the
 * mask.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "BrelioSync/IgnoreList.h"
#include "BrelioSync/IgnoreScope.h"
#include "TempFolder.h"

namespace {

// The scopes' root: paths under it are held relative to it.
const wchar_t kRoot[] = L"C:\\Sync";

TEST(IgnoreList, PathsMatchWhateverTheirLetterCase) {
    CIgnoreList list;
    list.Add(L"Docs\\Plan.DOCX");
    EXPECT_TRUE(list.IsIgnored(L"docs\\plan.docx"));
    EXPECT_TRUE(list.IsIgnored(L"DOCS\\PLAN.docx"));
    // A name is matched whole, not as a prefix, and the folder alone is not covered either.
    EXPECT_FALSE(list.IsIgnored(L"docs\\plan.docx.tmp"));
    EXPECT_FALSE(list.IsIgnored(L"docs"));
    list.Remove(L"DOCS\\plan.docx");
    EXPECT_FALSE(list.IsIgnored(L"docs\\plan.docx"));
}

TEST(IgnoreList, EachAddNeedsItsOwnRemove) {
    CIgnoreList list;
    list.Add(L"a.txt");
    list.AddPair(L"a.txt", L"b.txt");
    list.Remove(L"a.txt");
    // Add and AddPair each took a count on a.txt, so one Remove still leaves it held.
    EXPECT_TRUE(list.IsIgnored(L"a.txt"));
    list.RemovePair(L"a.txt", L"b.txt");
    EXPECT_FALSE(list.IsIgnored(L"a.txt"));
    EXPECT_FALSE(list.IsIgnored(L"b.txt"));
    list.Remove(L"never-added");  // nothing to remove is no error
}

TEST(IgnoreList, AWildcardEntryCoversNamesInItsFolderOnly) {
    CIgnoreList list;
    // As the checks below show, * matches zero characters too, never crosses a backslash, and the
    // pattern must reach the name's end.
    list.Add(L"Docs\\$$$*.tmp");
    EXPECT_TRUE(list.IsIgnored(L"docs\\$$$A1B2.TMP"));
    EXPECT_TRUE(list.IsIgnored(L"docs\\$$$.tmp"));
    EXPECT_FALSE(list.IsIgnored(L"docs\\sub\\$$$a1.tmp"));
    EXPECT_FALSE(list.IsIgnored(L"docs\\$$$a1.tmp.txt"));
    EXPECT_FALSE(list.IsIgnored(L"other\\$$$a1.tmp"));
    EXPECT_FALSE(list.IsIgnored(L"docs\\plan.txt"));
    list.Remove(L"docs\\$$$*.tmp");
    EXPECT_FALSE(list.IsIgnored(L"docs\\$$$a1b2.tmp"));
}

TEST(IgnoreScope, OverlappingScopesKeepThePathUntilBothRelease) {
    CIgnoreList list;
    CIgnoreScope first(list, kRoot);
    CIgnoreScope second(list, kRoot);
    first.Ignore(L"C:\\Sync\\Docs\\A.txt");
    second.Ignore(L"C:\\Sync\\docs\\a.TXT");
    EXPECT_TRUE(list.IsIgnored(L"docs\\a.txt")) << "held relative to the root";
    // The second scope still holds the same path under a different case, so the list keeps it.
    EXPECT_EQ(first.ReleaseAfter(0), 0);
    EXPECT_TRUE(list.IsIgnored(L"docs\\a.txt"));
    second.ReleaseAfter(0);
    EXPECT_FALSE(list.IsIgnored(L"docs\\a.txt"));
}

TEST(IgnoreScope, PairIsReleasedTogether) {
    CIgnoreList list;
    CIgnoreScope scope(list, kRoot);
    scope.IgnorePair(L"C:\\Sync\\old.txt", L"C:\\Sync\\sub\\new.txt");
    EXPECT_TRUE(list.IsIgnored(L"old.txt"));
    EXPECT_TRUE(list.IsIgnored(L"sub\\new.txt"));
    const ULONGLONG released = ::GetTickCount64();
    scope.ReleaseAfter(CIgnoreScope::kReleaseDelay);
    // Still masked until the delay has passed, without the caller waiting.
    if (::GetTickCount64() - released < CIgnoreScope::kReleaseDelay / 2) {
        EXPECT_TRUE(list.IsIgnored(L"old.txt"));
        EXPECT_TRUE(list.IsIgnored(L"sub\\new.txt"));
    }
    // Wine's tick count may trail a sleep by a few of its updates under
    // load: the release is awaited, bounded, rather than timed.
    ::Sleep(CIgnoreScope::kReleaseDelay);
    // Polls up to 2000 ms in 20 ms steps after the full delay.
    for (int waited = 0; waited < 2000 && list.IsIgnored(L"old.txt"); waited += 20) ::Sleep(20);
    EXPECT_FALSE(list.IsIgnored(L"old.txt"));
    EXPECT_FALSE(list.IsIgnored(L"sub\\new.txt")) << "released with the other";
}

TEST(IgnoreScope, DelayedReleaseKeepsALaterHoldOfTheSamePath) {
    CIgnoreList list;
    CIgnoreScope first(list, kRoot);
    first.Ignore(L"C:\\Sync\\a.txt");
    // This delayed release removes only the first scope's count, so the hold the second scope
    // takes next survives it.
    first.ReleaseAfter(50);
    CIgnoreScope second(list, kRoot);
    second.Ignore(L"C:\\Sync\\a.txt");
    ::Sleep(100);
    EXPECT_TRUE(list.IsIgnored(L"a.txt")) << "the second write still holds it";
    second.ReleaseAfter(0);
    EXPECT_FALSE(list.IsIgnored(L"a.txt"));
}

TEST(IgnoreScope, LeavingEarlyReleasesAtOnce) {
    CIgnoreList list;
    {
        CIgnoreScope scope(list, kRoot);
        scope.Ignore(L"C:\\Sync\\x.bin");
        EXPECT_TRUE(scope.IsArmed());
    }
    // The scope was destroyed without ReleaseAfter, and its path is freed without waiting.
    EXPECT_FALSE(list.IsIgnored(L"x.bin"));
}

TEST(IgnoreScope, APathOutsideTheRootIsHeldWhole) {
    CIgnoreList list;
    CIgnoreScope scope(list, kRoot);
    // The path starts with the root's text but lies outside it, so it is held whole. Matching is
    // still case-insensitive, as the lowercase check shows.
    scope.Ignore(L"C:\\SyncOther\\x.bin");
    EXPECT_TRUE(list.IsIgnored(L"c:\\syncother\\x.bin"));
    EXPECT_FALSE(list.IsIgnored(L"other\\x.bin"));
}

}  // namespace

namespace {

using brelio::test::CTempFolder;
using brelio::test::WriteFileBytes;

// A mask short enough for a test to outwait.
constexpr DWORD kShortMask = 50;

// Paths of a real folder written under a scope, then handed out for
// comparison once the mask is gone.
class WrittenPaths : public ::testing::Test {
public:
    std::wstring Full(const std::wstring& relative) const { return m_folder / relative; }

protected:
    void SetUp() override { ASSERT_TRUE(m_folder.Create()); }
    // Past every mask given so far, as the list itself tells it: Wine's
    // tick count can trail a sleep under load, so a sleep alone may end
    // before the list finds the mask over.
    void OutwaitMask() {
        ::Sleep(kShortMask);
        const ULONGLONG deadline = ::GetTickCount64() + 10000;
        // A TimeToNextRelease of 0 means a release is due, and INFINITE means none is pending.
        // Anything else is time still to wait, so the loop polls until one of the first two,
        // failing after 10 s.
        for (DWORD left = m_list.TimeToNextRelease(); left != 0 && left != INFINITE;
             left = m_list.TimeToNextRelease()) {
            ASSERT_LT(::GetTickCount64(), deadline) << "the mask never ended";
            ::Sleep(10);
        }
    }
    // The released paths where something else stands than the write left.
    size_t TakeChanged() {
        // Counts the released writes whose current state differs from the state recorded for them.
        size_t changed = 0;
        for (const ReleasedWrite& write : m_list.TakeReleasedWrites())
            if (!write.now.SameAs(write.written)) ++changed;
        return changed;
    }

    CTempFolder m_folder;
    CIgnoreList m_list;
};

TEST_F(WrittenPaths, AnEditWhileMaskedIsHandedOutOnceTheMaskIsGone) {
    ASSERT_TRUE(WriteFileBytes(Full(L"a.txt"), "old"));
    CIgnoreScope scope(m_list, m_folder.Path().c_str());
    // Given in another case than on disk: the handed-out fullPath keeps this case.
    scope.Ignore(Full(L"A.txt").c_str());
    ASSERT_TRUE(WriteFileBytes(Full(L"a.txt"), "from the drive"));
    const ULONGLONG releasedAt = ::GetTickCount64();
    // The written state is taken here. It is 14 bytes, "from the drive", while the edit below
    // makes 15 bytes, as the sizes checked later show.
    scope.ReleaseAfter(kShortMask);
    ASSERT_TRUE(WriteFileBytes(Full(L"a.txt"), "the user's edit"));
    // The same timing guard as above: while the mask is surely on, nothing is handed out and a
    // release is pending.
    if (::GetTickCount64() - releasedAt < kShortMask / 2) {
        EXPECT_TRUE(m_list.TakeReleasedWrites().empty()) << "still masked";
        EXPECT_NE(m_list.TimeToNextRelease(), INFINITE);
    }
    OutwaitMask();
    // The mask is over but the write is not taken yet, so a release is due, which reads as 0. Once
    // taken, nothing is pending, which reads as INFINITE.
    EXPECT_EQ(m_list.TimeToNextRelease(), 0u);
    const std::vector<ReleasedWrite> released = m_list.TakeReleasedWrites();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].fullPath, Full(L"A.txt")) << "the path as the sync thread wrote it";
    EXPECT_EQ(released[0].written.size, 14u);
    EXPECT_EQ(released[0].now.size, 15u);
    EXPECT_FALSE(released[0].now.SameAs(released[0].written));
    EXPECT_TRUE(m_list.TakeReleasedWrites().empty()) << "handed out once";
    EXPECT_EQ(m_list.TimeToNextRelease(), INFINITE);
}

// What the sync thread does under the scope, and what the user does right
// after it, within the mask.
struct WrittenCase {
    // Shown as the case's name in test output and test names.
    const char* title;
    // Runs under the scope, before ReleaseAfter.
    std::function<void(CIgnoreScope&, const WrittenPaths&)> write;
    // Runs after ReleaseAfter, within the mask. It may be null, for no edit.
    std::function<void(const WrittenPaths&)> edit;
    // How many released paths the edit should leave changed.
    size_t changed;
};

void PrintTo(const WrittenCase& c, std::ostream* out) { *out << c.title; }

class WrittenCases : public WrittenPaths, public ::testing::WithParamInterface<WrittenCase> {};

// Order: write under the scope, start the short mask, edit within it, wait the mask out, then
// count.
TEST_P(WrittenCases, HandOutOnlyWhatTheWriteDidNotLeave) {
    CIgnoreScope scope(m_list, m_folder.Path().c_str());
    GetParam().write(scope, *this);
    scope.ReleaseAfter(kShortMask);
    if (GetParam().edit) GetParam().edit(*this);
    OutwaitMask();
    EXPECT_EQ(TakeChanged(), GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(
    IgnoreScope, WrittenCases,
    ::testing::Values(
        WrittenCase{"AWriteLeftAlone",
                    [](CIgnoreScope& scope, const WrittenPaths& t) {
                        scope.Ignore(t.Full(L"a.txt").c_str());
                        ASSERT_TRUE(WriteFileBytes(t.Full(L"a.txt"), "from the drive"));
                    },
                    nullptr, 0},
        WrittenCase{"AFileRemovedAfterItsWrite",
                    [](CIgnoreScope& scope, const WrittenPaths& t) {
                        scope.Ignore(t.Full(L"a.txt").c_str());
                        ASSERT_TRUE(WriteFileBytes(t.Full(L"a.txt"), "from the drive"));
                    },
                    [](const WrittenPaths& t) { ASSERT_TRUE(::DeleteFileW(t.Full(L"a.txt").c_str())); }, 1},
        WrittenCase{"AFileMadeAgainAfterItsDeletion",
                    [](CIgnoreScope& scope, const WrittenPaths& t) {
                        ASSERT_TRUE(WriteFileBytes(t.Full(L"a.txt"), "synced"));
                        // Held after the file exists, then deleted, so the written state is that
                        // of a missing file. The file made again below differs from it.
                        scope.Ignore(t.Full(L"a.txt").c_str());
                        ASSERT_TRUE(::DeleteFileW(t.Full(L"a.txt").c_str()));
                    },
                    [](const WrittenPaths& t) { ASSERT_TRUE(WriteFileBytes(t.Full(L"a.txt"), "new")); }, 1},
        WrittenCase{"AFolderFilledAfterItWasMade",
                    [](CIgnoreScope& scope, const WrittenPaths& t) {
                        // A file written into the folder afterwards does not count as a change to
                        // the folder, as the expected 0 shows.
                        scope.Ignore(t.Full(L"New").c_str());
                        ASSERT_TRUE(::CreateDirectoryW(t.Full(L"New").c_str(), nullptr));
                    },
                    [](const WrittenPaths& t) { ASSERT_TRUE(WriteFileBytes(t.Full(L"New\\in.txt"), "in")); }, 0},
        WrittenCase{"TheTemporaryFilePatternIsNotCompared",
                    [](CIgnoreScope& scope, const WrittenPaths& t) {
                        // The pattern half of the pair is not compared, so the stray temporary
                        // file changes nothing.
                        scope.IgnorePair(t.Full(L"a.txt").c_str(), t.Full(L"$$$*.tmp").c_str());
                        ASSERT_TRUE(WriteFileBytes(t.Full(L"a.txt"), "from the drive"));
                    },
                    [](const WrittenPaths& t) { ASSERT_TRUE(WriteFileBytes(t.Full(L"$$$1.tmp"), "stray")); }, 0},
        WrittenCase{"AMovedFileEditedAtItsNewName",
                    [](CIgnoreScope& scope, const WrittenPaths& t) {
                        ASSERT_TRUE(WriteFileBytes(t.Full(L"a.txt"), "synced"));
                        // Both names are held, and the edit at the new name is seen as one change.
                        scope.IgnorePair(t.Full(L"a.txt").c_str(), t.Full(L"b.txt").c_str());
                        ASSERT_TRUE(::MoveFileW(t.Full(L"a.txt").c_str(), t.Full(L"b.txt").c_str()));
                    },
                    [](const WrittenPaths& t) { ASSERT_TRUE(WriteFileBytes(t.Full(L"b.txt"), "edited")); }, 1}),
    [](const ::testing::TestParamInfo<WrittenCase>& info) { return info.param.title; });

TEST_F(WrittenPaths, APathWrittenAgainIsComparedWithTheLaterWrite) {
    CIgnoreScope first(m_list, m_folder.Path().c_str());
    first.Ignore(Full(L"a.txt").c_str());
    ASSERT_TRUE(WriteFileBytes(Full(L"a.txt"), "first write"));
    first.ReleaseAfter(kShortMask);
    CIgnoreScope second(m_list, m_folder.Path().c_str());
    second.Ignore(Full(L"a.txt").c_str());
    OutwaitMask();
    ASSERT_TRUE(WriteFileBytes(Full(L"a.txt"), "the second write, under way"));
    // The first mask has ended, but the second scope's hold keeps the path from being handed out.
    EXPECT_TRUE(m_list.TakeReleasedWrites().empty()) << "the second write still holds the path";
    second.ReleaseAfter(kShortMask);
    OutwaitMask();
    const std::vector<ReleasedWrite> released = m_list.TakeReleasedWrites();
    ASSERT_EQ(released.size(), 1u);
    // Compared with the state at the second scope's release, after its write, so the path counts
    // as unchanged.
    EXPECT_TRUE(released[0].now.SameAs(released[0].written)) << "as the second write left it";
}

}  // namespace
