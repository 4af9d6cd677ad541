// The remote phase's decisions on what was gathered for one remote change:
// its classification, then its actions, one row per case.
#include <gtest/gtest.h>

#include <functional>

#include "BrelioServices/RestFrame.h"
#include "BrelioSync/ChangeCodes.h"
#include "BrelioSync/RemoteChangePlan.h"
#include "PlanText.h"

using namespace brelio::test;

namespace {

// The sync root every act case starts from; the move detail test expects the drive path
// /archive/report.txt to land at this root joined with archive\report.txt.
constexpr wchar_t kRoot[] = L"C:\\Sync";
// The local place of the drive path /docs/report.txt under kRoot, used as fullPath in both base
// fact sets.
constexpr wchar_t kPath[] = L"C:\\Sync\\docs\\report.txt";

// Builds a drive change for item id 7 at hash h1 and revision 5. Row records the same id, hash and
// revision, so a fact set built from both starts in sync and each case departs from it by the
// fields it sets. isFile picks the drive type string file or folder.
ChangeInfo Change(const char* type, const wchar_t* path, bool isFile = true) {
    ChangeInfo change;
    change.changeType = type;
    change.file.id = 7;
    change.file.path = path;
    change.file.type = isFile ? "file" : "folder";
    change.file.hash = "h1";
    change.file.revision = 5;
    return change;
}

// A synced storage row for id 7, named by its path relative to the sync root with backslashes,
// unlike the drive's slash path.
FileRecord Row(const wchar_t* name) {
    FileRecord row;
    row.file_id = 7;
    row.name = name;
    row.hash = "h1";
    row.revision = 5;
    row.status = FILE_STATUS_SYNCED;
    return row;
}

// --- Classification ---

struct ClassifyCase {
    // Printed with a failed expectation so the failing table row can be found.
    const char* what;
    // Edits the PresentFile base into the case; a null setup leaves the base as it is, which is
    // what the unchanged row relies on.
    std::function<void(RemoteChangeFacts&)> setup;
    // The CHANGE_ code ClassifyRemote must return for the case.
    uint32_t code;
};

// An updated file at its place here, with a row in sync with both sides.
RemoteChangeFacts PresentFile() {
    RemoteChangeFacts facts;
    facts.change = Change("updated", L"/docs/report.txt");
    facts.fullPath = kPath;
    facts.exists = true;
    // S_OK means the row was read and found; the cases use S_FALSE for a read that found no row
    // and E_FAIL for a read that failed, and the table expects different codes for these.
    facts.rowFound = S_OK;
    facts.row = Row(L"docs\\report.txt");
    return facts;
}

// Each case changes only what its label names. For example, the edited-there case swaps the drive
// hash h1 for h2 and expects CHANGE_MODIFIED_REMOTE, while the new-revision case keeps h1, moves
// revision 5 to 6 and expects CHANGE_MODIFIED_REVISION.
const ClassifyCase kClassifyCases[] = {
    {"trashed there, its row here: a deletion at the row's place",
     [](RemoteChangeFacts& f) {
         f.change.changeType = "deleted";
         f.exists = false;
         // The row's place differs from fullPath, so the detail test below can tell which of the
         // two paths the deletion is given.
         f.rowPath = L"C:\\Sync\\old\\report.txt";
     },
     CHANGE_REMOVED_REMOTE},
    {"trashed there, no row: nothing of it here",
     [](RemoteChangeFacts& f) {
         f.change.changeType = "deleted";
         // S_FALSE: the row was looked up and none exists.
         f.rowFound = S_FALSE;
     },
     CHANGE_NO_STORAGE_ROW},
    {"trashed there, its row unreadable: nothing is deleted",
     [](RemoteChangeFacts& f) {
         f.change.changeType = "deleted";
         // A failed row read is expected to give the same code as no row at all.
         f.rowFound = E_FAIL;
     },
     CHANGE_NO_STORAGE_ROW},
    {"trashed there, the row's path too long here",
     [](RemoteChangeFacts& f) {
         f.change.changeType = "deleted";
         // An empty rowPath stands for a row whose place could not be built here; it is expected
         // to give the same code as a missing row.
         f.rowPath.clear();
     },
     CHANGE_NO_STORAGE_ROW},
    {"a folder on both sides without a row: one folder, as in a full walk",
     [](RemoteChangeFacts& f) {
         f.change.file.type = "folder";
         f.rowFound = S_FALSE;
         // The row is cleared as well, so nothing of the base row's id 7 is left for the
         // classifier to match.
         f.row = FileRecord();
     },
     CHANGE_NO_STORAGE_ROW},
    {"new there", [](RemoteChangeFacts& f) {
         f.exists = false;
         // statusRead marks that a status was read for the missing place; this case and the next
         // four vary only status, and each status value maps to its own code.
         f.statusRead = true;
         f.status = FILE_STATUS_NONE;
     },
     CHANGE_ADDED_REMOTE},
    {"not at its place here, in sync before: moved there", [](RemoteChangeFacts& f) {
         f.exists = false;
         f.statusRead = true;
         f.status = FILE_STATUS_SYNCED;
     },
     CHANGE_MOVED_REMOTE},
    {"not at its place here, changed here: moved on both sides", [](RemoteChangeFacts& f) {
         f.exists = false;
         f.statusRead = true;
         f.status = FILE_STATUS_CHANGED;
     },
     CHANGE_MOVED_BOTH},
    {"its content was to come again", [](RemoteChangeFacts& f) {
         f.exists = false;
         f.statusRead = true;
         f.status = FILE_STATUS_RETRANSFER;
     },
     CHANGE_MODIFIED_REMOTE},
    {"it failed here before", [](RemoteChangeFacts& f) {
         f.exists = false;
         f.statusRead = true;
         f.status = FILE_STATUS_LOCAL_FAILED;
     },
     CHANGE_FAILED_LOCAL},
    {"not here, its status unreadable", [](RemoteChangeFacts& f) { f.exists = false; }, CHANGE_NONE},
    {"its name held here by another item", [](RemoteChangeFacts& f) { f.nameTaken = true; }, CHANGE_NAME_TAKEN},
    {"here, its row unreadable", [](RemoteChangeFacts& f) { f.rowFound = E_FAIL; }, CHANGE_NONE},
    {"renamed there in letter case alone", [](RemoteChangeFacts& f) { f.row.name = L"docs\\Report.txt"; },
     CHANGE_MOVED_REMOTE},
    {"a folder unchanged", [](RemoteChangeFacts& f) { f.change.file.type = "folder"; }, CHANGE_NONE},
    {"a folder at a new revision", [](RemoteChangeFacts& f) {
         f.change.file.type = "folder";
         // A folder whose revision moves from 5 to 6 gives CHANGE_MODIFIED_REVISION; at revision 5
         // the same folder is CHANGE_NONE.
         f.change.file.revision = 6;
     },
     CHANGE_MODIFIED_REVISION},
    {"edited here: both sides changed", [](RemoteChangeFacts& f) { f.changedHere = true; }, CHANGE_MODIFIED_BOTH},
    {"edited there", [](RemoteChangeFacts& f) { f.change.file.hash = "h2"; }, CHANGE_MODIFIED_REMOTE},
    {"unchanged", nullptr, CHANGE_NONE},
    {"a new revision of the same content", [](RemoteChangeFacts& f) { f.change.file.revision = 6; },
     CHANGE_MODIFIED_REVISION},
    {"a change of another type", [](RemoteChangeFacts& f) { f.change.changeType = "shared"; }, CHANGE_NONE},
};

// Parameterised fixture: each kClassifyCases entry becomes one test instance.
class RemoteClassify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(RemoteClassify, ClassifiesTheCase) {
    const ClassifyCase& row = GetParam();
    RemoteChangeFacts facts = PresentFile();
    // A null setup means the base fact set is itself the case.
    if (row.setup) row.setup(facts);
    // Only the code is compared here; the path the classification carries is checked in the detail
    // test below.
    EXPECT_EQ(ClassifyRemote(facts).code, row.code) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteClassify, ::testing::ValuesIn(kClassifyCases));

// While the row is found, the classified fullPath is rowPath. Once rowFound turns S_FALSE, the
// change's own fullPath is kept.
TEST(RemoteClassifyDetail, ADeletionIsCarriedOutWhereTheRowHasTheItem) {
    RemoteChangeFacts facts = PresentFile();
    facts.change.changeType = "deleted";
    facts.fullPath = L"C:\\Sync\\docs\\report.txt";
    facts.rowPath = L"C:\\Sync\\old\\report.txt";
    EXPECT_EQ(ClassifyRemote(facts).fullPath, L"C:\\Sync\\old\\report.txt");
    // rowPath stays set and only rowFound changes, so the choice of path follows whether the row
    // was found, not whether rowPath is empty.
    facts.rowFound = S_FALSE;
    EXPECT_EQ(ClassifyRemote(facts).fullPath, L"C:\\Sync\\docs\\report.txt");
}

// --- Names that differ only in letter case ---

struct NameCase {
    const char* what;
    bool present;
    bool isFolder;
    // S_OK together with a rowId, or S_FALSE with 0 when no row holds the name.
    HRESULT rowFound;
    // Compared with the drive item's id 7 from Change: 7 is the item's own row, 12 another item's.
    uint64_t rowId;
    // Picks the drive item's kind through Change's isFile flag.
    bool remoteIsFile;
    bool taken;
};

// A present item with a row is taken only when the row's id is not 7. Without a row, a file
// meeting a file is not taken, since it is left as a conflict of contents, and a folder meeting a
// folder is not taken either; when the kinds differ, the name is taken.
const NameCase kNameCases[] = {
    {"nothing here", false, false, S_FALSE, 0, true, false},
    {"the item's own row", true, false, S_OK, 7, true, false},
    {"another drive item's row", true, false, S_OK, 12, true, true},
    {"a file without a row meets a file: a conflict of contents", true, false, S_FALSE, 0, true, false},
    {"a folder without a row meets a file", true, true, S_FALSE, 0, true, true},
    {"a file without a row meets a folder", true, false, S_FALSE, 0, false, true},
    {"a folder without a row meets a folder", true, true, S_FALSE, 0, false, false},
};

class TakenName : public ::testing::TestWithParam<NameCase> {};

TEST_P(TakenName, TellsWhetherTheNameIsAnotherItems) {
    const NameCase& row = GetParam();
    LocalNameFacts local;
    local.present = row.present;
    local.isFolder = row.isFolder;
    local.rowFound = row.rowFound;
    local.rowId = row.rowId;
    // Only change.file reaches IsNameTaken, so it sees the drive item's id 7 and its type.
    const ChangeInfo change = Change("updated", L"/docs/report.txt", row.remoteIsFile);
    EXPECT_EQ(IsNameTaken(local, change.file), row.taken) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenName, ::testing::ValuesIn(kNameCases));

// --- Carrying out ---

struct ActCase {
    const char* what;
    // The code classification would have chosen; ActFacts builds the base facts around it.
    uint32_t code;
    std::function<void(RemoteActFacts&)> setup;
    // The expected action kinds as KindsOf writes them, comma separated in plan order; an empty
    // string means an empty plan.
    const char* kinds;
};

// The same code can lead to different plans depending on the facts. CHANGE_REMOVED_REMOTE plans
// DeleteLocalChecked, or SetTrashedItemAside once nameGivenToOtherKind is set.
// CHANGE_NO_STORAGE_ROW plans nothing for a file, and RecordRemoteFolder then WalkFolder for a
// folder.
const ActCase kActCases[] = {
    {"a new file comes", CHANGE_ADDED_REMOTE, nullptr, "Download"},
    {"a new folder is made here, its content coming with its own changes", CHANGE_ADDED_REMOTE,
     [](RemoteActFacts& f) { f.change.file.type = "folder"; }, "CreateLocalFolder"},
    {"edited there", CHANGE_MODIFIED_REMOTE, nullptr, "Download"},
    {"edited on both sides", CHANGE_MODIFIED_BOTH, nullptr, "ResolveBothModified"},
    {"trashed there: the walk's checks decide", CHANGE_REMOVED_REMOTE, nullptr, "DeleteLocalChecked"},
    {"trashed there, its name given to an item of the other kind: set aside here first", CHANGE_REMOVED_REMOTE,
     [](RemoteActFacts& f) { f.nameGivenToOtherKind = true; }, "SetTrashedItemAside"},
    {"moved there, no row: nothing to follow", CHANGE_MOVED_REMOTE, [](RemoteActFacts& f) { f.rowFound = S_FALSE; },
     ""},
    {"moved there, the row unreadable", CHANGE_MOVED_REMOTE, [](RemoteActFacts& f) { f.rowFound = E_FAIL; }, "Fail"},
    {"moved there, the drive unreachable now", CHANGE_MOVED_REMOTE,
     [](RemoteActFacts& f) { f.metaResult = E_FAIL; }, "Fail"},
    {"moved there and gone since: the next pass meets the deletion", CHANGE_MOVED_REMOTE,
     [](RemoteActFacts& f) { f.metaResult = API_E_ITEM_NOT_FOUND; }, ""},
    {"moved there and trashed since", CHANGE_MOVED_BOTH, [](RemoteActFacts& f) { f.now.changeType = "deleted"; }, ""},
    {"moved there to a name unusable here", CHANGE_MOVED_REMOTE,
     [](RemoteActFacts& f) { f.now.file.path = L"/docs/con.txt"; }, "Skip"},
    {"moved there: followed from the row, or brought back", CHANGE_MOVED_REMOTE, nullptr, "RemoveRemoteLeftover"},
    {"moved on both sides", CHANGE_MOVED_BOTH, nullptr, "RemoveRemoteLeftover"},
    {"failed here before: reported again", CHANGE_FAILED_LOCAL, nullptr, "ReportFailed"},
    {"its name is another item's here: refused", CHANGE_NAME_TAKEN, nullptr, "Skip"},
    {"a new revision only", CHANGE_MODIFIED_REVISION, nullptr, "SetRevision"},
    {"unchanged", CHANGE_NONE, nullptr, ""},
    {"trashed there, never here", CHANGE_NO_STORAGE_ROW,
     [](RemoteActFacts& f) { f.change.changeType = "deleted"; }, ""},
    {"a file here without a row is no folder to take", CHANGE_NO_STORAGE_ROW, nullptr, ""},
    {"a folder on both sides without a row takes its row and is walked", CHANGE_NO_STORAGE_ROW,
     [](RemoteActFacts& f) { f.change.file.type = "folder"; }, "RecordRemoteFolder,WalkFolder"},
};

// Act base: a row is held and found, and the drive answered with S_OK. Its current state, now, has
// the item at /archive/report.txt, a different place from the change's /docs/report.txt, so a move
// has somewhere to go.
RemoteActFacts ActFacts(uint32_t code) {
    RemoteActFacts facts;
    facts.root = kRoot;
    facts.code = code;
    facts.change = Change("updated", L"/docs/report.txt");
    facts.fullPath = kPath;
    // hasRow is a fact of its own, apart from rowFound; the conflict detail test clears hasRow
    // alone to switch a new row on.
    facts.hasRow = true;
    facts.rowFound = S_OK;
    facts.row = Row(L"docs\\report.txt");
    facts.metaResult = S_OK;
    facts.now = Change("updated", L"/archive/report.txt");
    return facts;
}

class RemoteChangePlan : public ::testing::TestWithParam<ActCase> {};

TEST_P(RemoteChangePlan, PlansTheActionsOfTheCase) {
    const ActCase& row = GetParam();
    RemoteActFacts facts = ActFacts(row.code);
    if (row.setup) row.setup(facts);
    // KindsOf flattens the plan so the whole step sequence is compared as one string.
    EXPECT_EQ(KindsOf(PlanRemoteChange(facts)), row.kinds) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteChangePlan, ::testing::ValuesIn(kActCases));

// The single step of a move is placed at kRoot joined with the drive's current path. It carries
// that current drive state and keeps the old row, whose name still points at docs\report.txt.
TEST(RemoteChangePlanDetail, AMoveThereIsJudgedAtTheDrivesPlaceNowWithTheRow) {
    const ActionPlan plan = PlanRemoteChange(ActFacts(CHANGE_MOVED_REMOTE));
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].path, L"C:\\Sync\\archive\\report.txt");
    EXPECT_EQ(plan.steps[0].remote.path, L"/archive/report.txt");
    EXPECT_EQ(plan.steps[0].row.name, L"docs\\report.txt");
}

// The step's insert flag follows hasRow: it stays false while the item has a row and turns true
// once it has none.
TEST(RemoteChangePlanDetail, AConflictTakesANewRowOnlyWhenTheItemHasNone) {
    RemoteActFacts facts = ActFacts(CHANGE_MODIFIED_BOTH);
    EXPECT_FALSE(PlanRemoteChange(facts).steps[0].insert);
    facts.hasRow = false;
    EXPECT_TRUE(PlanRemoteChange(facts).steps[0].insert);
}

// NeedsDriveStateNow is true for both move codes when the row is found. It is false when no row is
// found, and false for a code that is not a move.
TEST(RemoteChangePlanDetail, TheDriveIsAskedAgainOnlyForAMoveWithARow) {
    EXPECT_TRUE(NeedsDriveStateNow(ActFacts(CHANGE_MOVED_REMOTE)));
    EXPECT_TRUE(NeedsDriveStateNow(ActFacts(CHANGE_MOVED_BOTH)));
    RemoteActFacts noRow = ActFacts(CHANGE_MOVED_REMOTE);
    noRow.rowFound = S_FALSE;
    EXPECT_FALSE(NeedsDriveStateNow(noRow));
    EXPECT_FALSE(NeedsDriveStateNow(ActFacts(CHANGE_MODIFIED_REMOTE)));
}

}  // namespace
