// The decisions where both sides changed one item, or one side removed what
// the other changed: one table per decision, a row per case.
#include <gtest/gtest.h>

#include <functional>

#include "BrelioServices/RestFrame.h"
#include "BrelioSync/LocalChangePlan.h"
#include "PlanText.h"

using namespace brelio::test;

namespace {

constexpr wchar_t kRoot[] = L"C:\\Sync";

// Builds the drive's view of the item with id 7 and revision 9 fixed, so the cases differ only in
// path, hash and, where the caller changes it, type. Id 7 is also the id in Row and Renamed, so
// all three describe the same item.
FileInfo DriveFile(const wchar_t* path, const char* hash) {
    FileInfo file;
    file.id = 7;
    file.path = path;
    file.hash = hash;
    file.type = "file";
    file.revision = 9;
    return file;
}

// Builds the recorded row for item 7 at revision 5, below the drive's 9, with status synced. In
// the "unchanged anywhere" case the plan is SetRevision then MarkSynced, which fits the row
// catching up to the drive's revision.
FileRecord Row(const wchar_t* name, const char* hash) {
    FileRecord row;
    row.file_id = 7;
    row.name = name;
    row.hash = hash;
    row.revision = 5;
    row.status = FILE_STATUS_SYNCED;
    return row;
}

// Builds a rename record for item 7 that moves it from oldName to name.
ChangeRecord Renamed(const wchar_t* name, const wchar_t* oldName) {
    ChangeRecord record;
    record.action = CHANGE_ACTION_RENAMED;
    record.file_id = 7;
    record.name = name;
    record.old_name = oldName;
    return record;
}

// --- Following the drive's place ---

struct FollowCase {
    // One row of the follow table. The three flags are copied into FollowMoveFacts unchanged,
    // driveHash and isFolder shape the drive's item, and what is printed when the expectation
    // fails.
    const char* what;
    bool samePlace;
    bool folderPresent;
    bool changedHere;
    const char* driveHash;  // the row holds "h1"
    bool isFolder;
    // Expected action kinds as KindsOf renders them: comma-joined, and the empty string when no
    // action is planned.
    const char* kinds;
};

// The hash compare is case-insensitive: "H1" matches the row's "h1" and plans no download. Folder
// rows get no Download or ResolveBothModified even when the hash and changedHere differ. Only the
// row with samePlace and folderPresent both false plans Note,Fail. When samePlace is false,
// MoveLocal comes first and the content decision follows it.
const FollowCase kFollowCases[] = {
    {"unchanged anywhere: the row takes the revision", true, true, false, "h1", false, "SetRevision,MarkSynced"},
    {"edited here only: the edit goes up", true, true, true, "h1", false, "SetRevision,UploadChanged"},
    {"edited there only: the drive's content comes", true, true, false, "h2", false, "Download"},
    {"edited on both sides: a conflict, nothing lost", true, true, true, "h2", false, "ResolveBothModified"},
    {"a hash differing in letter case only is the same content", true, true, false, "H1", false,
     "SetRevision,MarkSynced"},
    {"moved there into a folder not here yet: it waits", false, false, false, "h1", false, "Note,Fail"},
    {"moved there: followed here", false, true, false, "h1", false, "MoveLocal,MarkSynced"},
    {"moved and edited there", false, true, false, "h2", false, "MoveLocal,Download"},
    {"moved there, edited on both sides", false, true, true, "h2", false, "MoveLocal,ResolveBothModified"},
    {"moved there, edited here", false, true, true, "h1", false, "MoveLocal,UploadChanged"},
    {"a folder's content is never compared by hash", true, true, true, "h2", true, "SetRevision,MarkSynced"},
    {"a folder moved there carries what it holds", false, true, false, "h2", true, "MoveLocal,MarkSynced"},
};

// Stateless fixture. Each kFollowCases row runs once through the parameterized test below.
class FollowRemoteMovePlan : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowRemoteMovePlan, PlansTheActionsOfTheCase) {
    const FollowCase& row = GetParam();
    FollowMoveFacts facts;
    // The drive path is the same in every row. A move is signalled to the planner only through
    // samePlace, not through a different path here.
    facts.remote = DriveFile(L"/docs/report.txt", row.driveHash);
    if (row.isFolder) facts.remote.type = "folder";
    facts.path = L"C:\\Sync\\docs\\report.txt";
    // The row always holds "h1". A driveHash of "h2" therefore means the drive's content differs
    // from the record, and changedHere says whether the local file differs too.
    facts.row = Row(L"docs\\report.txt", "h1");
    facts.samePlace = row.samePlace;
    facts.folderPresent = row.folderPresent;
    facts.changedHere = row.changedHere;
    // Streaming row.what tags a failing expectation with the case's description, so the failing
    // row can be told apart from the others.
    EXPECT_EQ(KindsOf(PlanFollowRemoteMove(facts)), row.kinds) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowRemoteMovePlan, ::testing::ValuesIn(kFollowCases));

// Only folderPresent is set among the flags. The drive has moved the item to /archive with hash
// h2, and the expected kinds match the "moved and edited there" row.
TEST(FollowRemoteMoveDetail, AMoveKeepsTheRecordedContentUntilTheDrivesHasCome) {
    FollowMoveFacts facts;
    facts.remote = DriveFile(L"/archive/report.txt", "h2");
    facts.path = L"C:\\Sync\\archive\\report.txt";
    facts.row = Row(L"docs\\report.txt", "h1");
    facts.folderPresent = true;
    const ActionPlan plan = PlanFollowRemoteMove(facts);
    ASSERT_EQ(KindsOf(plan), "MoveLocal,Download");
    // The move step keeps the row's hash h1 and revision 5, not the drive's h2 and 9. The record
    // therefore still describes the old content until the download replaces it.
    EXPECT_EQ(plan.steps[0].hash, "h1");
    EXPECT_EQ(plan.steps[0].revision, 5u);
    // The download writes to the new local place and updates the existing row (insert false)
    // instead of adding a second one.
    EXPECT_EQ(plan.steps[1].path, L"C:\\Sync\\archive\\report.txt");
    EXPECT_EQ(plan.steps[1].insert, false);
    // The plan's final step carries S_OK.
    EXPECT_EQ(plan.steps.back().result, S_OK);
}

// folderPresent is left unset here. The plan matches the waiting row of the table: a note, then a
// failure.
TEST(FollowRemoteMoveDetail, AWaitForTheFolderEndsAsPathNotFound) {
    FollowMoveFacts facts;
    facts.remote = DriveFile(L"/new/report.txt", "h1");
    facts.path = L"C:\\Sync\\new\\report.txt";
    facts.row = Row(L"docs\\report.txt", "h1");
    const ActionPlan plan = PlanFollowRemoteMove(facts);
    ASSERT_EQ(KindsOf(plan), "Note,Fail");
    // The note's reason is a printf-style pattern with a single %s slot, not a finished message.
    EXPECT_STREQ(plan.steps[0].reason, L"%s - waits for its folder.");
    // The wait is reported as ERROR_PATH_NOT_FOUND wrapped by HRESULT_FROM_WIN32.
    EXPECT_EQ(plan.steps[1].result, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

// --- A local rename sent to the drive ---

struct SendCase {
    // setup edits the defaults that the test body fills in. A null setup keeps them as they are.
    const char* what;
    std::function<void(SendRenameFacts&)> setup;
    const char* kinds;
};

// By default this is a rename from docs to archive that the drive has not seen yet, so a null
// setup means "moved to another folder". Setting the drive path to /archive/report.txt means the
// drive already has the new place. rowFound S_FALSE plans nothing, while E_FAIL plans Fail.
const SendCase kSendCases[] = {
    {"the drive's state unknown: it waits", [](SendRenameFacts& f) { f.metaResult = E_FAIL; }, "Skip"},
    {"gone from the drive: the renamed item survives",
     [](SendRenameFacts& f) { f.metaResult = API_E_ITEM_NOT_FOUND; }, "KeepRenamedAgainstDeletion"},
    {"trashed on the drive: the renamed item survives", [](SendRenameFacts& f) { f.meta.changeType = "deleted"; },
     "KeepRenamedAgainstDeletion"},
    {"back where the drive has it, unchanged",
     [](SendRenameFacts& f) { f.meta.file.path = L"/archive/report.txt"; }, "MarkSynced"},
    {"back where the drive has it, edited",
     [](SendRenameFacts& f) {
         f.meta.file.path = L"/archive/report.txt";
         f.changedHere = true;
     },
     "UploadChanged"},
    {"back where the drive has it, no row", [](SendRenameFacts& f) {
         // S_FALSE is a success code that reports no row. With the item back where the drive has
         // it, the plan is empty.
         f.meta.file.path = L"/archive/report.txt";
         f.rowFound = S_FALSE;
     },
     ""},
    {"renamed in letter case alone: still sent",
     [](SendRenameFacts& f) {
         // "Report" differs from the record's "report" only in letter case, and the plan still
         // renames on the drive.
         f.meta.file.path = L"/archive/Report.txt";
         f.sameFolder = true;
     },
     "RenameRemote,UploadUnlessRecorded"},
    {"renamed in its folder: the rename, and an edit made along with it",
     [](SendRenameFacts& f) { f.sameFolder = true; }, "RenameRemote,UploadUnlessRecorded"},
    {"a folder renamed in its folder carries its subtree with it",
     [](SendRenameFacts& f) {
         // A folder renamed in place gets RenameRemote alone, without the UploadUnlessRecorded
         // step that files get.
         f.record.is_folder = true;
         f.sameFolder = true;
     },
     "RenameRemote"},
    {"moved to another folder: up anew there, the old one to the trash after", nullptr, "MoveRemoteByCopy"},
    {"moved, and changed on the drive meanwhile: that content comes first",
     [](SendRenameFacts& f) { f.meta.file.hash = "h2"; }, "FollowRemoteMove,MoveRemoteByCopy"},
    {"moved, its row unreadable", [](SendRenameFacts& f) { f.rowFound = E_FAIL; }, "Fail"},
    {"a folder moved to another folder", [](SendRenameFacts& f) { f.record.is_folder = true; }, "MoveRemoteByCopy"},
};

class SendLocalRenamePlan : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendLocalRenamePlan, PlansTheActionsOfTheCase) {
    const SendCase& row = GetParam();
    SendRenameFacts facts;
    facts.root = kRoot;
    facts.record = Renamed(L"archive\\report.txt", L"docs\\report.txt");
    facts.fullPath = L"C:\\Sync\\archive\\report.txt";
    // Defaults for every row: the drive still lists the item at its old place with the row's hash
    // h1, and the metadata read succeeded.
    facts.metaResult = S_OK;
    facts.meta.changeType = "updated";
    facts.meta.file = DriveFile(L"/docs/report.txt", "h1");
    facts.rowFound = S_OK;
    facts.row = Row(L"docs\\report.txt", "h1");
    // setup runs after the defaults, so each case states only what it changes.
    if (row.setup) row.setup(facts);
    EXPECT_EQ(KindsOf(PlanSendLocalRename(facts)), row.kinds) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SendLocalRenamePlan, ::testing::ValuesIn(kSendCases));

// The item is renamed within docs. A drive path that equals the new name in drive form needs no
// folder lookup, a path that differs in letter case does, and a deleted item needs none whatever
// its path.
TEST(SendLocalRenameDetail, TheDrivesFolderIsAskedOnlyWhenTheItemIsNotBackAtItsPlace) {
    SendRenameFacts facts;
    facts.record = Renamed(L"docs\\report.txt", L"docs\\draft.txt");
    facts.metaResult = S_OK;
    facts.meta.changeType = "updated";
    facts.meta.file.path = L"/docs/report.txt";
    EXPECT_FALSE(NeedsFolderOfRename(facts));
    // A difference in letter case alone counts as a different place here, so the folder is asked.
    facts.meta.file.path = L"/docs/Report.txt";
    EXPECT_TRUE(NeedsFolderOfRename(facts));
    // Once the change is a deletion, the path no longer matters and no folder is asked.
    facts.meta.changeType = "deleted";
    EXPECT_FALSE(NeedsFolderOfRename(facts));
}

// --- Renamed here while the drive changed the item ---

struct AgainstCase {
    // syncedName is the name the drive last saw for the item, and sameFolder says whether the
    // drive still has it in that name's folder.
    const char* what;
    const wchar_t* drivePath;
    const wchar_t* syncedName;
    bool sameFolder;
    const char* kinds;
};

// In every row the local item was renamed from report to notes inside docs, and the drive's copy
// changed to hash h2. A different file name in the same folder, or another folder, makes the
// drive's place win. Only a differing parent folder name sends the local rename after the content.
// AUX is a reserved device name on Windows, so that row skips.
const AgainstCase kAgainstCases[] = {
    {"renamed differently there: the drive's name wins", L"/docs/final.txt", L"docs\\report.txt", true,
     "Note,FollowRemoteMove"},
    {"moved there to another folder: the drive's place wins", L"/old/report.txt", L"docs\\report.txt", false,
     "Note,FollowRemoteMove"},
    {"only a folder above renamed there: the local rename is sent after the content",
     L"/papers/report.txt", L"docs\\report.txt", true, "FollowRemoteMove,SendLocalRename"},
    {"the drive's name unusable here", L"/docs/aux.txt", L"docs\\report.txt", true, "Skip"},
};

class RenameAgainstRemotePlan : public ::testing::TestWithParam<AgainstCase> {};

TEST_P(RenameAgainstRemotePlan, PlansTheActionsOfTheCase) {
    const AgainstCase& row = GetParam();
    RenameAgainstRemoteFacts facts;
    facts.root = kRoot;
    // Rename from docs\report.txt to docs\notes.txt. The drive path varies per row and the hash is
    // always h2.
    facts.record = Renamed(L"docs\\notes.txt", L"docs\\report.txt");
    facts.fullPath = L"C:\\Sync\\docs\\notes.txt";
    facts.change.changeType = "updated";
    facts.change.file = DriveFile(row.drivePath, "h2");
    facts.rowFound = S_OK;
    facts.row = Row(L"docs\\report.txt", "h1");
    facts.syncedName = row.syncedName;
    facts.sameFolder = row.sameFolder;
    EXPECT_EQ(KindsOf(PlanRenameAgainstRemote(facts)), row.kinds) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RenameAgainstRemotePlan, ::testing::ValuesIn(kAgainstCases));

// Only changeType is set. A deletion settles the case on its own and needs no folder lookup.
TEST(RenameAgainstRemoteDetail, TrashedThereTheRenamedItemSurvives) {
    RenameAgainstRemoteFacts facts;
    facts.change.changeType = "deleted";
    EXPECT_EQ(KindsOf(PlanRenameAgainstRemote(facts)), "KeepRenamedAgainstDeletion");
    EXPECT_FALSE(NeedsFolderOfSyncedName(facts));
}

TEST(RenameAgainstRemoteDetail, RenamedDifferentlyTheDrivesPlaceIsFollowed) {
    RenameAgainstRemoteFacts facts;
    facts.root = kRoot;
    facts.record = Renamed(L"docs\\notes.txt", L"docs\\report.txt");
    facts.fullPath = L"C:\\Sync\\docs\\notes.txt";
    facts.change.changeType = "updated";
    facts.change.file = DriveFile(L"/docs/final.txt", "h1");
    facts.rowFound = S_OK;
    facts.syncedName = L"docs\\report.txt";
    // The drive kept the item in the synced name's folder, so no folder lookup is needed.
    EXPECT_FALSE(NeedsFolderOfSyncedName(facts));
    // The Note step names the current local path. The follow step names the drive's
    // /docs/final.txt mapped under the root: slashes become backslashes, and C:\Sync is prepended.
    const ActionPlan plan = PlanRenameAgainstRemote(facts);
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(plan.steps[0].path, L"C:\\Sync\\docs\\notes.txt");
    EXPECT_EQ(plan.steps[1].path, L"C:\\Sync\\docs\\final.txt");
}

TEST(RenameAgainstRemoteDetail, AMoveWhoseCopyTookTheRowGoesOn) {
    RenameAgainstRemoteFacts facts;
    facts.record = Renamed(L"docs\\notes.txt", L"docs\\report.txt");
    facts.fullPath = L"C:\\Sync\\docs\\notes.txt";
    facts.change.changeType = "updated";
    facts.change.file = DriveFile(L"/docs/report.txt", "h2");
    // S_FALSE reports that no row was found for the item. The plan then resumes a move that was
    // being done by copy, instead of settling a rename.
    facts.rowFound = S_FALSE;
    EXPECT_EQ(KindsOf(PlanRenameAgainstRemote(facts)), "ResumeMoveByCopy");
}

// --- Renamed here, trashed there ---

struct DeletionCase {
    const char* what;
    bool isFolder;
    // parentFound and parentId come from looking up the new parent on the drive. Even with S_OK,
    // kUnknownParentId makes the item wait.
    HRESULT parentFound;
    uint64_t parentId;
    // found says whether the local item still exists. The rows only vary it for folders, where
    // false leaves only the Note.
    bool found;
    const char* kinds;
    // The drive has a file at the new name already, in this pass's changes.
    bool standing = false;
};

// A standing drive item at the new name turns a file's upload into ResolveBothModified. It turns a
// folder's creation into RecordRemoteFolder followed by WalkFolder, and a folder that no longer
// exists locally still gets only the Note.
const DeletionCase kDeletionCases[] = {
    {"a file goes up again as a new item", false, S_OK, 3, false, "Note,UploadNew"},
    {"a folder goes up again, each item settled on its own", true, S_OK, 3, true, "Note,CreateRemoteFolderInAndWalk"},
    {"a folder gone here meanwhile", true, S_OK, 3, false, "Note"},
    {"its parent not synced yet: it waits", false, S_FALSE, 0, false, "Note,Skip"},
    {"its parent unknown: it waits", false, S_OK, kUnknownParentId, false, "Note,Skip"},
    {"its parent unreadable", false, E_FAIL, 0, false, "Note,Fail"},
    {"a file whose name the drive holds already: that item is met, not a second upload", false, S_OK, 3, false,
     "Note,ResolveBothModified", true},
    {"a folder whose name the drive holds already: that folder takes the row and is filled, not made again", true,
     S_OK, 3, true, "Note,RecordRemoteFolder,WalkFolder", true},
    {"a folder whose name the drive holds, gone here meanwhile", true, S_OK, 3, false, "Note", true},
};

class RenamedAgainstDeletionPlan : public ::testing::TestWithParam<DeletionCase> {};

TEST_P(RenamedAgainstDeletionPlan, PlansTheActionsOfTheCase) {
    const DeletionCase& row = GetParam();
    RenamedAgainstDeletionFacts facts;
    facts.record = Renamed(L"docs\\notes.txt", L"docs\\report.txt");
    facts.record.is_folder = row.isFolder;
    facts.fullPath = L"C:\\Sync\\docs\\notes.txt";
    facts.parentFound = row.parentFound;
    facts.parentId = row.parentId;
    facts.found = row.found;
    // standing lives on this test's stack, and facts holds only its address, so it must not be
    // used after the test body returns.
    ChangeInfo standing;
    standing.changeType = "updated";
    standing.file = DriveFile(L"/docs/notes.txt", "h1");
    standing.file.id = 12;
    // Rows that leave standing false give the planner no standing item.
    if (row.standing) facts.standing = &standing;
    EXPECT_EQ(KindsOf(PlanRenamedAgainstDeletion(facts)), row.kinds) << row.what;
}

// The second step resolves against the standing item's id 12 as a new row (insert true). It refers
// to the same ChangeInfo object and takes that remote change.
TEST(RenamedAgainstDeletionDetail, TheItemStandingAtTheNewNameIsMetAsANewRowAndTakesItsRemoteChange) {
    RenamedAgainstDeletionFacts facts;
    facts.record = Renamed(L"docs\notes.txt", L"docs\report.txt");
    facts.fullPath = L"C:\\Sync\\docs\\notes.txt";
    facts.parentFound = S_OK;
    facts.parentId = 3;
    ChangeInfo standing;
    standing.changeType = "updated";
    standing.file = DriveFile(L"/docs/notes.txt", "h1");
    standing.file.id = 12;
    facts.standing = &standing;
    const ActionPlan plan = PlanRenamedAgainstDeletion(facts);
    ASSERT_EQ(plan.steps.size(), 2u);
    const SyncAction& resolve = plan.steps[1];
    EXPECT_EQ(resolve.remote.id, 12u);
    EXPECT_TRUE(resolve.insert);
    // This is compared by address: the action holds a pointer to the caller's ChangeInfo.
    EXPECT_EQ(resolve.remoteChange, &standing);
    EXPECT_TRUE(resolve.takesRemoteChange);
}

TEST(RenamedAgainstDeletionDetail, TheFolderStandingAtTheNewNameTakesTheRowAndItsRemoteChangeAndIsWalked) {
    RenamedAgainstDeletionFacts facts;
    facts.record = Renamed(L"docs\\notes", L"docs\\report");
    facts.record.is_folder = true;
    facts.fullPath = L"C:\\Sync\\docs\\notes";
    facts.parentFound = S_OK;
    facts.parentId = 3;
    facts.found = true;
    // 77 is a marker value. It shows that the local file data set on facts reaches the take step
    // unchanged.
    facts.local.ftLastWriteTime.dwLowDateTime = 77;
    ChangeInfo standing;
    standing.changeType = "updated";
    standing.file = DriveFile(L"/docs/notes", "");
    standing.file.type = "folder";
    standing.file.id = 12;
    facts.standing = &standing;
    const ActionPlan plan = PlanRenamedAgainstDeletion(facts);
    // The three steps are Note, the step that takes the drive folder, and the walk.
    ASSERT_EQ(plan.steps.size(), 3u);
    const SyncAction& take = plan.steps[1];
    EXPECT_EQ(take.remote.id, 12u);
    EXPECT_EQ(take.path, facts.fullPath);
    EXPECT_EQ(take.local.ftLastWriteTime.dwLowDateTime, 77u);
    EXPECT_EQ(take.remoteChange, &standing);
    EXPECT_TRUE(take.takesRemoteChange);
    const SyncAction& walk = plan.steps[2];
    EXPECT_EQ(walk.path, facts.fullPath);
    // The walk targets the standing folder's id 12, not the record's id 7.
    EXPECT_EQ(walk.targetId, 12u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenamedAgainstDeletionPlan, ::testing::ValuesIn(kDeletionCases));

// --- A folder removed here ---

struct RemovalCase {
    const char* what;
    // metaResult and changeType describe the drive's answer about the removed folder. drivePath is
    // where the drive lists it, and rowFound reports the row lookup.
    HRESULT metaResult;
    const char* changeType;
    const wchar_t* drivePath;
    HRESULT rowFound;
    const char* kinds;
};

// A missing or trashed drive folder removes only rows. An unknown drive state plans only Skip.
// Otherwise SettleMovesOutOf comes first. NUL is a reserved device name on Windows, so the
// leftover there is skipped. Without a row the plan is empty.
const RemovalCase kRemovalCases[] = {
    {"gone from the drive too: only the rows go", API_E_ITEM_NOT_FOUND, "updated", L"/docs", S_OK, "MarkDeleted"},
    {"trashed on the drive too", S_OK, "deleted", L"/docs", S_OK, "MarkDeleted"},
    {"the drive's state unknown: nothing goes", E_FAIL, "updated", L"/docs", S_OK, "Skip"},
    {"what the drive moved out is settled first, what changed inside comes back", S_OK, "updated", L"/docs", S_OK,
     "SettleMovesOutOf,RemoveRemoteLeftover"},
    {"its drive name unusable here: nothing goes", S_OK, "updated", L"/nul", S_OK, "SettleMovesOutOf,Skip"},
    {"no row", S_OK, "updated", L"/docs", S_FALSE, ""},
};

class LocalFolderRemovalPlan : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(LocalFolderRemovalPlan, PlansTheActionsOfTheCase) {
    const RemovalCase& row = GetParam();
    FolderRemovalFacts facts;
    facts.root = kRoot;
    facts.record.action = CHANGE_ACTION_REMOVED;
    facts.record.file_id = 7;
    facts.record.is_folder = true;
    facts.record.name = L"docs";
    facts.fullPath = L"C:\\Sync\\docs";
    facts.metaResult = row.metaResult;
    facts.meta.changeType = row.changeType;
    facts.meta.file.path = row.drivePath;
    facts.meta.file.type = "folder";
    facts.rowFound = row.rowFound;
    // The row's hash is empty because the item is a folder.
    facts.row = Row(L"docs", "");
    EXPECT_EQ(KindsOf(PlanLocalFolderRemoval(facts)), row.kinds) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalFolderRemovalPlan, ::testing::ValuesIn(kRemovalCases));

// --- An item renamed here whose new place is gone again ---

struct VanishedCase {
    const char* what;
    // pending means a later record is about to change the item's place. placeExists says whether
    // the row's current place is on disk, and remoteChange whether the drive changed the item too.
    bool pending;
    bool placeExists;
    bool remoteChange;
    bool isFolder;
    const char* kinds;
};

// A pending place change yields an empty plan whatever the other fields say. A remote change
// without an existing place also plans nothing, so the change wins over the delete. Only a file
// with no place and no remote change is deleted on the drive.
const VanishedCase kVanishedCases[] = {
    {"a later record says where it went", true, false, false, false, ""},
    {"moved on with a folder renamed here", false, true, false, false, "SendLocalRename"},
    {"moved on with a folder, changed there too", false, true, true, false, "SettleRenameAgainstRemote"},
    {"gone with its folder, changed there: the change beats the delete", false, false, true, false, ""},
    {"a folder gone with its folder: its content is looked at", false, false, false, true,
     "SettleLocalFolderRemoval"},
    {"a file gone with its folder, unchanged there", false, false, false, false, "Note,DeleteRemote"},
};

class VanishedItemPlan : public ::testing::TestWithParam<VanishedCase> {};

TEST_P(VanishedItemPlan, PlansTheActionsOfTheCase) {
    const VanishedCase& row = GetParam();
    ChangeInfo change;
    VanishedItemFacts facts;
    facts.record = Renamed(L"docs\\notes.txt", L"docs\\report.txt");
    facts.placeChangePending = row.pending;
    facts.rowFound = S_OK;
    facts.row = Row(L"papers\\notes.txt", "h1");
    facts.row.is_folder = row.isFolder;
    // An empty ChangeInfo is enough, because only whether the pointer is set varies between rows.
    facts.remoteChange = row.remoteChange ? &change : nullptr;
    // The row says the item now lives under papers, apart from the record's docs\notes.txt.
    facts.placePath = L"C:\\Sync\\papers\\notes.txt";
    facts.placeExists = row.placeExists;
    EXPECT_EQ(KindsOf(PlanVanishedItem(facts)), row.kinds) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, VanishedItemPlan, ::testing::ValuesIn(kVanishedCases));

// The single settle step uses a record renamed to the row's name. It keeps the pointer to the
// remote change, is marked WaitOutcome::Settled, and takes that change.
TEST(VanishedItemDetail, MovedOnWithItsFolderItIsSettledAtTheRowsPlaceAndTakesItsRemoteChange) {
    ChangeInfo change;
    VanishedItemFacts facts;
    facts.record = Renamed(L"docs\\notes.txt", L"docs\\report.txt");
    facts.rowFound = S_OK;
    facts.row = Row(L"papers\\notes.txt", "h1");
    facts.remoteChange = &change;
    facts.placePath = L"C:\\Sync\\papers\\notes.txt";
    facts.placeExists = true;
    const ActionPlan plan = PlanVanishedItem(facts);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].record.name, L"papers\\notes.txt");
    EXPECT_EQ(plan.steps[0].remoteChange, &change);
    EXPECT_EQ(plan.steps[0].wait, WaitOutcome::Settled);
    EXPECT_TRUE(plan.steps[0].takesRemoteChange);
}

// --- A move sent as a copy by a run cut short ---

struct ResumeCase {
    const char* what;
    // rowId is the id found on the row for the new name. oldPath is where the drive lists the old
    // item, and localIsFolder is the local item's kind.
    uint64_t rowId;
    HRESULT metaResult;
    const wchar_t* oldPath;
    bool localIsFolder;
    const char* kinds;
};

// A row id equal to the record's 7 means no copy took the row, so nothing is planned. With id 12,
// the drive's answer decides. An old path equal to the new name except for letter case counts as
// already moved. A local folder against the drive's file plans nothing.
const ResumeCase kResumeCases[] = {
    {"no copy stands for it", 7, S_OK, L"/docs/report.txt", false, ""},
    {"the old item is gone: the move was done", 12, API_E_ITEM_NOT_FOUND, L"/docs/report.txt", false, ""},
    {"the drive's state unknown", 12, E_FAIL, L"/docs/report.txt", false, "Skip"},
    {"the old item of another kind", 12, S_OK, L"/docs/report.txt", true, ""},
    {"the old item at the new place already", 12, S_OK, L"/Archive/Report.txt", false, ""},
    {"the copy goes on, the old item to the trash after", 12, S_OK, L"/docs/report.txt", false,
     "MoveRemoteByCopy"},
};

class ResumeMoveByCopyPlan : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeMoveByCopyPlan, PlansTheActionsOfTheCase) {
    const ResumeCase& row = GetParam();
    ResumeMoveFacts facts;
    facts.record = Renamed(L"archive\\report.txt", L"docs\\report.txt");
    facts.fullPath = L"C:\\Sync\\archive\\report.txt";
    facts.rowFound = S_OK;
    facts.row = Row(L"archive\\report.txt", "h1");
    // The record's own id is 7. Any other value here stands for the copy's id on the row.
    facts.row.file_id = row.rowId;
    facts.metaResult = row.metaResult;
    facts.meta.changeType = "updated";
    facts.meta.file = DriveFile(row.oldPath, "h1");
    facts.localIsFolder = row.localIsFolder;
    EXPECT_EQ(KindsOf(PlanResumeMoveByCopy(facts)), row.kinds) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ResumeMoveByCopyPlan, ::testing::ValuesIn(kResumeCases));

}  // namespace
