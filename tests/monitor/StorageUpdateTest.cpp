/*
 * Tests the storage-update thread through its fixture. Most tests seed file rows, queue changes
 * the way the monitor would, and stop the thread so that everything queued is written. They then
 * compare the change table and the file rows. A parameterised suite covers how one drain turns
 * sequences of queued actions into change rows and moved or updated file rows. The other tests
 * cover a change that fails, a database that cannot be opened, the stop request, a restart on
 * another folder, a rename split across drains, ignored paths, a folder selection, deleting a
 * running thread object, and the quiet-time partial sync event.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BrelioServices/RegistryLayout.h"
#include "StorageFixture.h"

namespace brelio::test {
namespace {

// Mirrors the arguments of Queue: a path relative to the sync folder, an action and the folder
// flag.
struct QueuedChange {
    const wchar_t* name;
    int action;
    bool isFolder = false;
};

// The rows are seeded before the thread starts, and the changes are queued as one batch. The
// expected change rows leave the probes out, and the expected file rows are read after the stop.
struct DrainCase {
    const char* title;
    std::vector<FileRecord> rows;
    std::vector<QueuedChange> queued;
    std::vector<ChangeRow> changes;
    std::vector<RowSummary> files;
};

// Only the title is printed, so gtest output names the case instead of dumping its vectors.
void PrintTo(const DrainCase& drain, std::ostream* out) { *out << drain.title; }

class Drains : public StorageUpdateTest, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(Drains, WriteTheRowsOfEachChange) {
    SeedRows(GetParam().rows);
    StartStorage();
    for (const QueuedChange& change : GetParam().queued) Queue(change.name, change.action, change.isFolder);
    // Every change is queued before a single Signal, so the thread reads them in one drain.
    // StopStorage then makes sure they are written before Changes and Rows read the database.
    m_queue.Signal();
    StopStorage();
    EXPECT_EQ(Changes(), GetParam().changes);
    EXPECT_EQ(Rows(), GetParam().files);
}

// The title also names each test. In "Renamed", the old name a.txt and the new name b.txt, with
// row 7 seeded, become one change row for b.txt with id 7 and old name a.txt, and the file row
// moves to b.txt. In "ReplacingMove", b.txt already had row 8, so a change row for b.txt with id 8
// comes before the rename of 7 onto it. In "NewNameWithoutOldName", a lone new name is recorded
// like "Added", with no id. In "SyncFolderItselfAfterAnOverflow", an empty path with action 0
// records nothing.
INSTANTIATE_TEST_SUITE_P(
    StorageUpdate, Drains,
    ::testing::Values(
        DrainCase{"Added", {}, {{L"a.txt", 1}}, {{L"a.txt", 1, 0}}, {}},
        DrainCase{"Removed", {FileRow(7, L"a.txt")}, {{L"a.txt", 2}}, {{L"a.txt", 2, 7}}, {{L"a.txt", 7, 1}}},
        DrainCase{"Modified", {FileRow(7, L"a.txt")}, {{L"a.txt", 3}}, {{L"a.txt", 3, 7}}, {{L"a.txt", 7, 2}}},
        DrainCase{"Renamed",
                  {FileRow(7, L"a.txt")},
                  {{L"a.txt", 4}, {L"b.txt", 5}},
                  {{L"b.txt", 4, 7, L"a.txt"}},
                  {{L"b.txt", 7, 2}}},
        DrainCase{"FolderRenamedWithTheRowsBeneath",
                  {FolderRow(5, L"Docs"), FileRow(6, L"Docs\\a.txt")},
                  {{L"Docs", 4}, {L"Papers", 5, true}},
                  {{L"Papers", 4, 5, L"Docs"}},
                  {{L"Papers", 5, 2}, {L"Papers\\a.txt", 6, 1}}},
        // The monitor read the new name after the folder had been renamed
        // again: by then it read as a file.
        DrainCase{"FolderRenamedAgainBeforeItsNewNameWasRead",
                  {FolderRow(5, L"Docs"), FileRow(6, L"Docs\\a.txt")},
                  {{L"Docs", 4}, {L"Papers", 5, false}},
                  {{L"Papers", 4, 5, L"Docs"}},
                  {{L"Papers", 5, 2}, {L"Papers\\a.txt", 6, 1}}},
        DrainCase{"RowsBeneathAFolderWithoutARowOfItsOwn",
                  {FileRow(6, L"Docs\\a.txt")},
                  {{L"Docs", 4}, {L"Papers", 5, false}},
                  {{L"Papers", 4, 0, L"Docs"}},
                  {{L"Papers\\a.txt", 6, 1}}},
        // The item looked gone before its rename was read.
        DrainCase{"RemovalBeforeTheRenameOfTheSameItem",
                  {FileRow(7, L"a.txt")},
                  {{L"a.txt", 2}, {L"a.txt", 4}, {L"b.txt", 5}},
                  {{L"b.txt", 4, 7, L"a.txt"}},
                  {{L"b.txt", 7, 2}}},
        DrainCase{"LetterCaseOnlyRename",
                  {FileRow(7, L"a.txt")},
                  {{L"a.txt", 4}, {L"A.txt", 5}},
                  {{L"A.txt", 4, 7, L"a.txt"}},
                  {{L"A.txt", 7, 2}}},
        DrainCase{"ReplacingMove",
                  {FileRow(7, L"a.txt"), FileRow(8, L"b.txt")},
                  {{L"a.txt", 4}, {L"b.txt", 5}},
                  {{L"b.txt", 2, 8}, {L"b.txt", 4, 7, L"a.txt"}},
                  {{L"b.txt", 7, 2}}},
        DrainCase{"NewFileMovedOverASyncedOne",
                  {FileRow(8, L"A.txt")},
                  {{L"A.tmp", 1}, {L"A.tmp", 3}, {L"A.tmp", 4}, {L"A.txt", 5}},
                  {{L"A.tmp", 1, 0}, {L"A.tmp", 3, 0}, {L"A.txt", 3, 8}},
                  {{L"A.txt", 8, 2}}},
        DrainCase{"SaveByRename",
                  {FileRow(7, L"A.txt")},
                  {{L"A.tmp", 1}, {L"A.tmp", 3}, {L"A.txt", 4}, {L"A.bak", 5}, {L"A.tmp", 4}, {L"A.txt", 5},
                   {L"A.bak", 2}},
                  {{L"A.tmp", 1, 0}, {L"A.tmp", 3, 0}, {L"A.bak", 4, 7, L"A.txt"}, {L"A.txt", 4, 0, L"A.tmp"},
                   {L"A.bak", 2, 7}},
                  {{L"A.bak", 7, 2}}},
        DrainCase{"RotatingRename",
                  {FileRow(1, L"1.log"), FileRow(2, L"2.log"), FileRow(3, L"3.log")},
                  {{L"3.log", 2}, {L"2.log", 4}, {L"3.log", 5}, {L"1.log", 4}, {L"2.log", 5}, {L"1.log", 1},
                   {L"1.log", 3}},
                  {{L"3.log", 2, 3}, {L"3.log", 4, 2, L"2.log"}, {L"2.log", 4, 1, L"1.log"}, {L"1.log", 1, 0},
                   {L"1.log", 3, 0}},
                  {{L"2.log", 1, 2}, {L"3.log", 2, 2}}},
        DrainCase{"OldNameWithoutNewNameKeepsTheNextChange",
                  {FileRow(7, L"a.txt")},
                  {{L"a.txt", 4}, {L"b.txt", 1}},
                  {{L"a.txt", 2, 7}, {L"b.txt", 1, 0}},
                  {{L"a.txt", 7, 1}}},
        DrainCase{"NewNameWithoutOldName", {}, {{L"b.txt", 5}}, {{L"b.txt", 1, 0}}, {}},
        DrainCase{"SyncFolderItselfAfterAnOverflow", {}, {{L"", 0}}, {}, {}}),
    [](const ::testing::TestParamInfo<DrainCase>& info) { return info.param.title; });

// The first change fails to be recorded, and the test checks that the change after it in the same
// drain, and a change in a later drain, are still written.
TEST_F(StorageUpdateTest, AStorageErrorSkipsOnlyItsChange) {
    StartStorage();
    // With the root in front of it, this 300-character name is longer than MAX_PATH.
    const std::wstring tooLong(300, L'n');
    Queue(tooLong, 1);
    Queue(L"after.txt", 1);
    m_queue.Signal();
    // The test waits for the one row while the thread keeps running, so later.txt is taken in a
    // second drain rather than the first.
    ASSERT_TRUE(WaitFor([&] { return Changes().size() == 1; }));
    EXPECT_EQ(m_fullSync.Wait(0), 0u) << "the change that was not recorded is left to a full sync";
    // The log must hold the code 18 that the update failed with, followed directly by the line
    // end.
    EXPECT_NE(LogText().find("Update LocalStorage failed: 18\r\n"), std::string::npos) << "the code alone on its line";

    Queue(L"later.txt", 1);
    m_queue.Signal();
    StopStorage();
    EXPECT_EQ(Changes(), (std::vector<ChangeRow>{{L"after.txt", 1, 0}, {L"later.txt", 1, 0}}));
}

TEST_F(StorageUpdateTest, ADatabaseThatCannotBeOpenedLeavesTheChangesToAFullSync) {
    StorageUpdateSettings settings = Settings();
    // This database sits in a folder that is never made. Start still returns S_OK, so the open is
    // tried inside the thread, and its failure sets the full-sync event.
    settings.databasePath = m_folder / L"missing\\storage.db";
    ASSERT_EQ(m_storage.Start(&m_queue, &m_ignoreList, &m_partialSync, &m_fullSync, settings), S_OK);
    Queue(L"a.txt", 1);
    m_queue.Signal();
    StopStorage();
    EXPECT_EQ(m_fullSync.Wait(0), 0u);
    EXPECT_NE(LogText().find("Update LocalStorage failed"), std::string::npos);
}

TEST_F(StorageUpdateTest, TheStopRequestEndsTheThreadAfterEarlierChangesAndEmptiesTheQueue) {
    StartStorage();
    Queue(L"a.txt", 1);
    Queue(L"b.txt", 1);
    // The stop request is queued between changes. The two before it are written and the one after
    // is not, yet the queue ends empty, so late.txt is dropped rather than kept for a next run.
    m_queue.Enqueue(L"", FILE_CHANGE_STOP, false);
    Queue(L"late.txt", 1);
    m_queue.Signal();
    EXPECT_EQ(m_storage.Close(4000), S_OK);
    EXPECT_EQ(Changes(), (std::vector<ChangeRow>{{L"a.txt", 1, 0}, {L"b.txt", 1, 0}}));
    EXPECT_TRUE(m_queue.IsEmpty());
}

TEST_F(StorageUpdateTest, EachRunKeepsToItsOwnSyncFolder) {
    StartStorage();
    CTempFolder next;
    ASSERT_TRUE(next.Create());
    StorageUpdateSettings moved = Settings();
    moved.syncRoot = next.Path();
    // A second Start while the thread runs fails with ERROR_BUSY and leaves the first run on its
    // folder, as the row for first.txt shows.
    EXPECT_EQ(m_storage.Start(&m_queue, &m_ignoreList, &m_partialSync, &m_fullSync, moved),
              HRESULT_FROM_WIN32(ERROR_BUSY));
    Queue(L"first.txt", 1);
    m_queue.Signal();
    StopStorage();

    // A change of the old folder caught after the stop, then the restart
    // on the new folder.
    Queue(L"stale.txt", 1);
    ASSERT_EQ(m_storage.Start(&m_queue, &m_ignoreList, &m_partialSync, &m_fullSync, moved), S_OK);
    // The full path is built by hand because Queue builds its paths from m_root, the old folder.
    m_queue.Enqueue((next / L"second.txt").c_str(), 1, false);
    m_queue.Signal();
    StopStorage();
    EXPECT_EQ(Changes(), (std::vector<ChangeRow>{{L"first.txt", 1, 0}, {L"second.txt", 1, 0}}));
    EXPECT_NE(LogText().find("stale.txt - not in the sync folder"), std::string::npos);
}

TEST_F(StorageUpdateTest, ARenameSplitAcrossTwoDrainsIsOneRename) {
    SeedRows({FileRow(7, L"a.txt")});
    StartStorage();
    Queue(L"a.txt", 4);
    m_queue.Signal();
    // Waiting for an empty queue puts the old name in a drain of its own. The new name in the next
    // drain still pairs with it, giving a single rename row with id 7.
    ASSERT_TRUE(WaitFor([&] { return m_queue.IsEmpty(); }));
    Queue(L"b.txt", 5);
    m_queue.Signal();
    StopStorage();
    EXPECT_EQ(Changes(), (std::vector<ChangeRow>{{L"b.txt", 4, 7, L"a.txt"}}));
}

TEST_F(StorageUpdateTest, IgnoredChangesAreDropped) {
    StartStorage();
    m_ignoreList.Add(L"Docs\\Skip.txt");
    // The entry Docs\Skip.txt drops docs\skip.txt, so matching against the ignore list does not
    // depend on letter case.
    Queue(L"docs\\skip.txt", 1);
    Queue(L"Docs\\keep.txt", 1);
    m_queue.Signal();
    StopStorage();
    EXPECT_EQ(Changes(), (std::vector<ChangeRow>{{L"Docs\\keep.txt", 1, 0}}));
}

TEST_F(StorageUpdateTest, OnlyChangesInTheSelectedFoldersAreRecorded) {
    SeedRows({FileRow(9, L"Docs\\out.txt")});
    CSyncFolderList selection;
    // Only Docs is selected, with folder id 5. An add inside Docs is kept and an add in Other is
    // dropped. A rename from Other into Docs is recorded as an add of the new name. A rename from
    // Docs out to Other is recorded as the removal of seeded row 9.
    selection.Add(L"Docs", 5);
    StartStorage(&selection);
    Queue(L"Docs\\a.txt", 1);
    Queue(L"Other\\b.txt", 1);
    Queue(L"Other\\in.txt", 4);
    Queue(L"Docs\\in.txt", 5);
    Queue(L"Docs\\out.txt", 4);
    Queue(L"Other\\out.txt", 5);
    m_queue.Signal();
    StopStorage();
    EXPECT_EQ(Changes(), (std::vector<ChangeRow>{{L"Docs\\a.txt", 1, 0}, {L"Docs\\in.txt", 1, 0},
                                                 {L"Docs\\out.txt", 2, 9}}));
}

TEST_F(StorageUpdateTest, AThreadObjectDeletedWhileRunningWritesWhatWasQueuedAndEnds) {
    // The thread object is destroyed without a stop request. Changes reads the database right
    // after, so the destructor has written a.txt before it returned.
    auto storage = std::make_unique<CStorageUpdateThread>();
    ASSERT_EQ(storage->Start(&m_queue, &m_ignoreList, &m_partialSync, &m_fullSync, Settings()), S_OK);
    Queue(L"a.txt", 1);
    m_queue.Signal();
    storage.reset();
    EXPECT_EQ(Changes(), (std::vector<ChangeRow>{{L"a.txt", 1, 0}}));
}

TEST_F(StorageUpdateTest, QuietTimeSetsThePartialSyncEventEveryPeriod) {
    // Nothing is queued, so only the quiet time can set the event. The shortest idle time lets
    // each period fall inside a 10-second wait.
    SetSyncIdleTime(kMinSyncIdleTime);
    StartStorage();
    EXPECT_EQ(m_partialSync.Wait(10000), 0u);
    EXPECT_EQ(m_partialSync.Wait(10000), 0u) << "set again after another quiet period";
    StopStorage();
}

}  // namespace
}  // namespace brelio::test
