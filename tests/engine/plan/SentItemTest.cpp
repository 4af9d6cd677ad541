// Which drive item a send whose answer was lost made, among those no row
// holds: a table of the rule alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrelioServices/RestFrame.h"
#include "BrelioSync/UnansweredSends.h"

namespace {

// Every candidate gets id 100, so the test tells them apart by their address in infos, not by id.
FileInfo Item(const wchar_t* name, bool folder, const char* hash = "") {
    FileInfo info;
    info.id = 100;
    info.name = name;
    info.type = folder ? "folder" : "file";
    info.hash = hash;
    return info;
}

struct SentCase {
    const char* what;
    // Whether the unanswered send made a folder; it also picks the sent name, docs\N or
    // docs\a.txt.
    bool folder;
    // The drive's items: name, in the folder the send went into, nothing
    // here at its place, and (for a file) the local content's hash.
    struct Candidate {
        const wchar_t* name;
        bool inSentFolder;
        bool placeFree;
        const char* hash;
    };
    std::vector<Candidate> candidates;
    // The index of the item found, -1 for none.
    int found;
};

// A file candidate needs hash local. It is found when it keeps its name or its folder; it is not
// found when it lost both, or when it was renamed onto a place taken here. A folder needs no hash,
// yet one taken here, or two that fit at once, give none.
const SentCase kCases[] = {
    {"a file at its own place", false, {{L"a.txt", true, false, "local"}}, 0},
    {"a file renamed there", false, {{L"r.txt", true, true, "local"}}, 0},
    {"a file moved there", false, {{L"a.txt", false, true, "local"}}, 0},
    {"a file moved and renamed there: not told", false, {{L"r.txt", false, true, "local"}}, -1},
    {"another content", false, {{L"r.txt", true, true, "other"}}, -1},
    {"renamed onto a name taken here: that item's", false, {{L"r.txt", true, false, "local"}}, -1},
    {"a folder renamed there", true, {{L"R", true, true, ""}}, 0},
    {"a folder of a name taken here: made anew for that one", true, {{L"B", true, false, ""}}, -1},
    {"two folders that fit: neither", true, {{L"R", true, true, ""}, {L"S", true, true, ""}}, -1},
    {"a folder beside a file that fits", true, {{L"r.txt", true, true, ""}, {L"R", true, true, ""}}, 1},
};

class SentItemRule : public ::testing::TestWithParam<SentCase> {};

TEST_P(SentItemRule, FindsTheItemTheSendMade) {
    const SentCase& row = GetParam();
    UnansweredSend send;
    // The send is named relative to the sync root, while the candidates carry leaf names only.
    send.name = row.folder ? L"docs\\N" : L"docs\\a.txt";
    send.isFolder = row.folder;
    std::vector<FileInfo> infos;
    // A candidate name without a dot is built as a folder, so r.txt is a file and R a folder;
    // folders get the empty hash of their row.
    for (const SentCase::Candidate& c : row.candidates) infos.push_back(Item(c.name, !wcschr(c.name, L'.'), c.hash));
    std::vector<UnrecordedItem> items;
    for (size_t i = 0; i < infos.size(); ++i)
        items.push_back({&infos[i], row.candidates[i].inSentFolder, row.candidates[i].placeFree});
    // The predicate stands for comparing a drive item with the local content: only hash local
    // counts as the same.
    const FileInfo* found = FindSentItem(send, items, [](const FileInfo& info) { return info.hash == "local"; });
    // Compared by address, so the test checks which candidate came back, not merely that one did.
    EXPECT_EQ(found, row.found < 0 ? nullptr : &infos[static_cast<size_t>(row.found)]) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SentItemRule, ::testing::ValuesIn(kCases));

// An end-of-file failure, a bad response and a name-exists answer count as sends that may have
// made an item; an HTTP status error, not found and plain success do not.
TEST(SentItemMemory, OnlyASendTheServiceDidNotRefuseIsRemembered) {
    EXPECT_TRUE(MayHaveBeenMade(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)));
    EXPECT_TRUE(MayHaveBeenMade(API_E_BAD_RESPONSE));
    EXPECT_TRUE(MayHaveBeenMade(API_E_NAME_EXISTS));
    EXPECT_FALSE(MayHaveBeenMade(API_E_HTTP_STATUS));
    EXPECT_FALSE(MayHaveBeenMade(API_E_ITEM_NOT_FOUND));
    EXPECT_FALSE(MayHaveBeenMade(S_OK));
    CUnansweredSends sends;
    sends.Note(L"a.txt", false, 1, HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
    // Only the a.txt note is kept; the refused b.txt send leaves the list at one entry.
    sends.Note(L"b.txt", false, 1, API_E_HTTP_STATUS);
    ASSERT_EQ(sends.Sends().size(), 1u);
    // A later success for A.TXT empties the list, so a note is matched to the earlier one without
    // regard to letter case.
    sends.Note(L"A.TXT", false, 1, S_OK);
    EXPECT_TRUE(sends.IsEmpty());
}

}  // namespace
