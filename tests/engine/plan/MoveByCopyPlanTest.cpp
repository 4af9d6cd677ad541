// A move sent as a copy: what of the old folder comes into the moved one,
// how each item of the moved folder reaches the copy, and whether the old
// file goes to the trash.
#include <gtest/gtest.h>

#include <functional>

#include "BrelioServices/RestFrame.h"
#include "BrelioSync/MoveByCopyPlan.h"
#include "PlanText.h"

using namespace brelio::test;

namespace {

// Id of the folder on the drive that takes the copy; every copied item's facts carry it as
// folderId, and the detail test below expects a folder's copy step to target it.
constexpr uint64_t kCopyFolder = 40;

// --- An entry of the old folder on the drive ---

// A file of the old folder with its row, alike on both sides.
OldFolderEntryFacts BaseOldEntry(bool isFolder) {
    // Row found and both hashes "h1", so with no setup the plan is empty: the item goes up with
    // the copy rather than being fetched or followed.
    OldFolderEntryFacts facts;
    facts.entry.id = 7;
    facts.entry.name = L"a.txt";
    facts.entry.type = isFolder ? "folder" : "file";
    facts.entry.hash = "h1";
    facts.isFolder = isFolder;
    facts.rowFound = S_OK;
    facts.row.file_id = 7;
    facts.row.name = L"old\\a.txt";
    facts.row.hash = "h1";
    // path is where the item would land in the moved folder and rowPath where its row has it; a
    // Download goes to the first, a FollowRemoteMove starts from the second.
    facts.path = L"C:\\Sync\\new\\a.txt";
    facts.rowPath = L"C:\\Sync\\old\\a.txt";
    return facts;
}

// S_FALSE means looked up and not found, unlike E_FAIL, which the table expects to end in a "Fail"
// step.
void NoRow(OldFolderEntryFacts& facts) { facts.rowFound = S_FALSE; }

// One row of the table: setup changes the base facts (nullptr keeps them) and kinds is the
// expected KindsOf text, action kinds joined by commas, "" for an empty plan.
struct OldEntryCase {
    const char* what;
    bool isFolder;
    std::function<void(OldFolderEntryFacts&)> setup;
    const char* kinds;
};

// The rows vary one fact at a time from the base, so each expected kind list pins the one branch
// that fact reaches.
const OldEntryCase kOldEntryCases[] = {
    {"alike on both sides: it goes up with the copy", false, nullptr, ""},
    {"itself on its way elsewhere", false, [](OldFolderEntryFacts& f) { f.moving = true; }, ""},
    {"its row unreadable", false, [](OldFolderEntryFacts& f) { f.rowFound = E_FAIL; }, "Fail"},
    {"added there: it comes into the moved folder", false, NoRow, "Download"},
    {"a folder added there comes with what it holds", true, NoRow, "CreateLocalFolderAndWalk"},
    {"added there, its name taken here meanwhile", false, [](OldFolderEntryFacts& f) {
         NoRow(f);
         f.pathExists = true;
     },
     ""},
    {"added there under a name that cannot be a path here", false, [](OldFolderEntryFacts& f) {
         NoRow(f);
         f.joined = E_INVALIDARG;
     },
     ""},
    {"the old item of a move of its own, not finished", false, [](OldFolderEntryFacts& f) {
         NoRow(f);
         f.renamePending = true;
     },
     ""},
    {"edited there while its file still stands here", false, [](OldFolderEntryFacts& f) {
         // "h2" against the row's "h1" marks an edit on the drive; with rowPathExists the file is
         // followed from its row's place, while the next row, without it, plans nothing.
         f.entry.hash = "h2";
         f.rowPathExists = true;
     },
     "FollowRemoteMove"},
    {"edited there, its file gone from where the row had it", false,
     [](OldFolderEntryFacts& f) { f.entry.hash = "h2"; }, ""},
    {"letter case of the hash aside, alike", false, [](OldFolderEntryFacts& f) {
         // "H1" against "h1" still gives an empty plan, so the hash comparison ignores letter
         // case.
         f.entry.hash = "H1";
         f.rowPathExists = true;
     },
     ""},
};

class OldEntryRule : public ::testing::TestWithParam<OldEntryCase> {};

TEST_P(OldEntryRule, PlansTheActionsOfTheCase) {
    const OldEntryCase& row = GetParam();
    OldFolderEntryFacts facts = BaseOldEntry(row.isFolder);
    // Each case starts from a fresh base, so no setup carries into the next row.
    if (row.setup) row.setup(facts);
    EXPECT_EQ(KindsOf(PlanOldFolderEntry(facts)), row.kinds) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, OldEntryRule, ::testing::ValuesIn(kOldEntryCases));

// The Needs* queries tell the caller whether a file-system look-up is wanted before planning; each
// check below flips one fact and expects the look-up to appear or drop away.
TEST(OldEntryDetail, EachLookUpOnlyWhenTheRuleGetsToIt) {
    OldFolderEntryFacts facts = BaseOldEntry(false);
    EXPECT_FALSE(NeedsPlaceOfOldEntry(facts)) << "a row: its own place decides";
    EXPECT_FALSE(NeedsRowPlaceOfOldEntry(facts)) << "alike on both sides";
    facts.entry.hash = "h2";
    EXPECT_TRUE(NeedsRowPlaceOfOldEntry(facts));
    facts.moving = true;
    EXPECT_FALSE(NeedsRowPlaceOfOldEntry(facts));
    // Reassigning from the base clears moving and the "h2" hash before the no-row checks.
    facts = BaseOldEntry(false);
    NoRow(facts);
    EXPECT_TRUE(NeedsPlaceOfOldEntry(facts));
    facts.renamePending = true;
    EXPECT_FALSE(NeedsPlaceOfOldEntry(facts));
    facts = BaseOldEntry(true);
    facts.entry.hash = "h2";
    EXPECT_FALSE(NeedsRowPlaceOfOldEntry(facts)) << "a folder's hash says nothing";
}

// The Download step inserts a new row for drive id 7 at the moved folder's path; the
// FollowRemoteMove step instead carries the existing row 7 and starts from the row's old path.
TEST(OldEntryDetail, WhatComesHereTakesANewRowWhereTheDriveHasIt) {
    OldFolderEntryFacts facts = BaseOldEntry(false);
    NoRow(facts);
    ActionPlan plan = PlanOldFolderEntry(facts);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_TRUE(plan.steps[0].insert);
    EXPECT_EQ(plan.steps[0].path, L"C:\\Sync\\new\\a.txt");
    EXPECT_EQ(plan.steps[0].remote.id, 7u);
    facts = BaseOldEntry(false);
    facts.entry.hash = "h2";
    facts.rowPathExists = true;
    plan = PlanOldFolderEntry(facts);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].path, L"C:\\Sync\\old\\a.txt") << "followed from where its row has it";
    EXPECT_EQ(plan.steps[0].row.file_id, 7u);
}

// --- An item of the moved folder, against the copy ---

// A file here whose row's item is in the old folder on the drive.
CopiedItemFacts BaseCopied(bool isFolder) {
    // known and heldInOld are set and standing is not, so the base plan remembers the replaced
    // item and then uploads or copies it anew.
    CopiedItemFacts facts;
    facts.path = isFolder ? L"C:\\Sync\\new\\sub" : L"C:\\Sync\\new\\a.txt";
    facts.isFolder = isFolder;
    facts.folderId = kCopyFolder;
    facts.known = true;
    facts.row.file_id = 7;
    facts.row.name = isFolder ? L"old\\sub" : L"old\\a.txt";
    facts.heldInOld = true;
    // Id 50 differs from the row's 7, so Standing alone means something else already stands in the
    // copy under this name.
    facts.standingEntry.id = 50;
    return facts;
}

// Something of this name stands in the copy, not the row's own item.
void Standing(CopiedItemFacts& facts) { facts.standing = true; }
// The standing item is the row's own item, as left by an earlier run cut short after its copy.
void StandingAsRow(CopiedItemFacts& facts) {
    facts.standing = true;
    facts.standingEntry.id = facts.row.file_id;
}
// No row and nothing in the old folder: the item is new here.
void Unknown(CopiedItemFacts& facts) {
    facts.known = false;
    facts.heldInOld = false;
}

struct CopiedCase {
    const char* what;
    bool isFolder;
    std::function<void(CopiedItemFacts&)> setup;
    const char* kinds;
};

// Expected kinds per case; a folder whose copy stands walks it when the old folder is gone but is
// copied up again when the old one (oldId 8) is still found.
const CopiedCase kCopiedCases[] = {
    {"a file of the old folder goes up anew", false, nullptr, "RememberReplaced,UploadNew"},
    {"a folder of the old folder is copied in its turn", true, nullptr, "RememberReplaced,CopyFolderUp"},
    {"a file new here goes up", false, Unknown, "UploadNew"},
    {"a folder new here goes up with what it holds", true, Unknown, "CreateRemoteFolderInAndWalk"},
    {"a file a cut-short run copied already", false, StandingAsRow, ""},
    {"a folder a cut-short run copied, the old one still there", true, [](CopiedItemFacts& f) {
         StandingAsRow(f);
         f.oldFound = true;
         f.oldId = 8;
     },
     "CopyFolderUp"},
    {"a folder a cut-short run copied, the old one gone", true, StandingAsRow, "WalkFolder"},
    {"a file whose upload went through before its row was written", false, [](CopiedItemFacts& f) {
         // Same content as what stands: the plan records that and remembers the replaced id, with
         // no upload.
         Standing(f);
         f.sameContent = true;
     },
     "RecordSameContent,RememberReplaced"},
    {"a file standing with other content goes up anew", false, Standing, "RememberReplaced,UploadNew"},
    {"a file moved in here before the folder moved", false, [](CopiedItemFacts& f) { f.heldInOld = false; },
     "MoveRemoteByCopy"},
    {"a folder moved in here before the folder moved", true, [](CopiedItemFacts& f) { f.heldInOld = false; },
     "MoveRemoteByCopy"},
    {"moved in here, but moved or trashed there meanwhile", false, [](CopiedItemFacts& f) {
         // A change still waiting on the drive for this item leaves the plan empty, so the move by
         // copy is not sent.
         f.heldInOld = false;
         f.remoteChangePending = true;
     },
     ""},
};

class CopiedItemRule : public ::testing::TestWithParam<CopiedCase> {};

TEST_P(CopiedItemRule, PlansTheActionsOfTheCase) {
    const CopiedCase& row = GetParam();
    CopiedItemFacts facts = BaseCopied(row.isFolder);
    if (row.setup) row.setup(facts);
    EXPECT_EQ(KindsOf(PlanCopiedItem(facts)), row.kinds) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, CopiedItemRule, ::testing::ValuesIn(kCopiedCases));

// Content is read only for a file standing under another id; a folder, an empty copy or the row's
// own item need no read.
TEST(CopiedItemDetail, TheContentIsReadOnlyForAStandingFileThatIsNotItsRows) {
    CopiedItemFacts facts = BaseCopied(false);
    EXPECT_FALSE(NeedsContentOfCopiedItem(facts)) << "nothing stands in the copy";
    Standing(facts);
    EXPECT_TRUE(NeedsContentOfCopiedItem(facts));
    StandingAsRow(facts);
    EXPECT_FALSE(NeedsContentOfCopiedItem(facts));
    facts = BaseCopied(true);
    Standing(facts);
    EXPECT_FALSE(NeedsContentOfCopiedItem(facts)) << "a folder has no content to compare";
}

// The folder's base plan has two steps: RememberReplaced naming row 7, then CopyFolderUp into
// kCopyFolder from item 7.
TEST(CopiedItemDetail, EachActionGoesIntoTheCopyAndNamesTheItemItReplaces) {
    CopiedItemFacts facts = BaseCopied(true);
    ActionPlan plan = PlanCopiedItem(facts);
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(plan.steps[0].fileId, 7u);
    EXPECT_EQ(plan.steps[1].targetId, kCopyFolder);
    EXPECT_EQ(plan.steps[1].fileId, 7u) << "copied from the old folder its row has";
    StandingAsRow(facts);
    plan = PlanCopiedItem(facts);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].targetId, 7u) << "walked against the copy that stands";
    // Not held in the old folder, the file's own move goes by copy, naming item 7 and the row's
    // old name.
    facts = BaseCopied(false);
    facts.heldInOld = false;
    plan = PlanCopiedItem(facts);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].fileId, 7u);
    EXPECT_EQ(plan.steps[0].oldName, L"old\\a.txt") << "its own move, from its row's place";
}

// --- The old file once its copy stands ---

OldFileAfterCopyFacts BaseOldFile() {
    // Row and drive agree on hash "h1" and revision 3 with changeType "updated", so the base plan
    // trashes the old item.
    OldFileAfterCopyFacts facts;
    facts.oldId = 7;
    facts.oldName = L"old\\a.txt";
    facts.known = true;
    facts.row.hash = "h1";
    facts.row.revision = 3;
    facts.meta.changeType = "updated";
    facts.meta.file.hash = "h1";
    facts.meta.file.revision = 3;
    return facts;
}

struct OldFileCase {
    const char* what;
    std::function<void(OldFileAfterCopyFacts&)> setup;
    const char* kinds;
};

// Expected kinds: a missing or trashed item needs nothing, an unreadable one fails for a retry, a
// drive edit is only noted, and with no row the old item is trashed whatever its hash.
const OldFileCase kOldFileCases[] = {
    {"as the row has it: to the trash", nullptr, "DeleteRemote"},
    {"gone there already", [](OldFileAfterCopyFacts& f) { f.metaResult = API_E_ITEM_NOT_FOUND; }, ""},
    {"trashed there already", [](OldFileAfterCopyFacts& f) { f.meta.changeType = "deleted"; }, ""},
    {"the drive cannot tell: asked again next pass", [](OldFileAfterCopyFacts& f) { f.metaResult = E_FAIL; }, "Fail"},
    {"edited there meanwhile: kept", [](OldFileAfterCopyFacts& f) { f.meta.file.hash = "h2"; }, "Note"},
    {"letter case of the hash aside, alike", [](OldFileAfterCopyFacts& f) { f.meta.file.hash = "H1"; },
     "DeleteRemote"},
    {"no row to go by", [](OldFileAfterCopyFacts& f) {
         f.known = false;
         f.meta.file.hash = "h2";
     },
     "DeleteRemote"},
    {"resumed, the old one older than the copy", [](OldFileAfterCopyFacts& f) {
         // Resumed, the revision decides rather than the hash: 2 is below the row's 3, so "h0"
         // differing still ends in DeleteRemote.
         f.resumed = true;
         f.meta.file.hash = "h0";
         f.meta.file.revision = 2;
     },
     "DeleteRemote"},
    {"resumed, the old one edited after the copy", [](OldFileAfterCopyFacts& f) {
         // Revision 4 is above the row's 3, so the drive edited the old item after the copy and it
         // is kept with a Note.
         f.resumed = true;
         f.meta.file.hash = "h2";
         f.meta.file.revision = 4;
     },
     "Note"},
};

class OldFileRule : public ::testing::TestWithParam<OldFileCase> {};

TEST_P(OldFileRule, PlansTheActionsOfTheCase) {
    const OldFileCase& row = GetParam();
    OldFileAfterCopyFacts facts = BaseOldFile();
    if (row.setup) row.setup(facts);
    EXPECT_EQ(KindsOf(PlanOldFileAfterCopy(facts)), row.kinds) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, OldFileRule, ::testing::ValuesIn(kOldFileCases));

// DeleteRemote names item 7 and its old row name as a file; the Note for an edited item carries
// that same row name as its path.
TEST(OldFileDetail, TheTrashNamesTheOldItemAndTheNoteItsPlace) {
    OldFileAfterCopyFacts facts = BaseOldFile();
    ActionPlan plan = PlanOldFileAfterCopy(facts);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].fileId, 7u);
    EXPECT_EQ(plan.steps[0].name, L"old\\a.txt");
    EXPECT_FALSE(plan.steps[0].isFolder);
    // "h2" against the row's "h1" turns the trash into a Note.
    facts.meta.file.hash = "h2";
    plan = PlanOldFileAfterCopy(facts);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].path, L"old\\a.txt");
}

// --- An entry of the old folder, once the copy stands ---

// A file of the old folder with its row, deleted here by the move.
OldEntryAfterCopyFacts BaseAfterCopy(bool isFolder) {
    // Row found with matching hashes and no other flag set, the base verdict is Away.
    OldEntryAfterCopyFacts facts;
    facts.entry.id = 7;
    facts.entry.hash = "h1";
    facts.isFolder = isFolder;
    facts.rowFound = S_OK;
    facts.row.file_id = 7;
    facts.row.hash = "h1";
    return facts;
}

void NoRowAfterCopy(OldEntryAfterCopyFacts& facts) { facts.rowFound = S_FALSE; }

// Like the rows above, but the expected result is a verdict, not a kind list.
struct AfterCopyCase {
    const char* what;
    bool isFolder;
    std::function<void(OldEntryAfterCopyFacts&)> setup;
    OldEntryVerdict verdict;
};

// Away is expected for a replaced, copied or unchanged entry; Kept when the drive edited it,
// something else has its name in the copy, or it stands elsewhere here with no change waiting.
const AfterCopyCase kAfterCopyCases[] = {
    {"replaced by a new item in this pass", false, [](OldEntryAfterCopyFacts& f) { f.replaced = true; },
     OldEntryVerdict::Away},
    {"its copy stands", false, [](OldEntryAfterCopyFacts& f) { f.copied = true; }, OldEntryVerdict::Away},
    {"as the row has it, gone here with the move", false, nullptr, OldEntryVerdict::Away},
    {"a folder as the row has it: judged by what it holds", true, nullptr, OldEntryVerdict::Away},
    {"its own copy under way in this pass", false, [](OldEntryAfterCopyFacts& f) { f.moving = true; },
     OldEntryVerdict::Moving},
    {"no row, its own move waiting", false, [](OldEntryAfterCopyFacts& f) {
         NoRowAfterCopy(f);
         f.renamePending = true;
     },
     OldEntryVerdict::Moving},
    {"added there, not here yet", false, NoRowAfterCopy, OldEntryVerdict::New},
    {"added there, something else of its name in the copy", false, [](OldEntryAfterCopyFacts& f) {
         NoRowAfterCopy(f);
         f.nameInCopy = true;
     },
     OldEntryVerdict::Kept},
    {"moved elsewhere here, its change waiting", false, [](OldEntryAfterCopyFacts& f) {
         // The row's place exists elsewhere here; a waiting change there still gives Away, while
         // without it the next row expects Kept.
         f.rowPlaceExists = true;
         f.placeChangePending = true;
     },
     OldEntryVerdict::Away},
    {"moved into this folder there, standing elsewhere here", false,
     [](OldEntryAfterCopyFacts& f) { f.rowPlaceExists = true; }, OldEntryVerdict::Kept},
    {"deleted here, edited there: the edit stays", false, [](OldEntryAfterCopyFacts& f) { f.entry.hash = "h2"; },
     OldEntryVerdict::Kept},
    {"letter case of the hash aside, alike", false, [](OldEntryAfterCopyFacts& f) { f.entry.hash = "H1"; },
     OldEntryVerdict::Away},
};

class AfterCopyRule : public ::testing::TestWithParam<AfterCopyCase> {};

TEST_P(AfterCopyRule, JudgesTheEntry) {
    const AfterCopyCase& row = GetParam();
    OldEntryAfterCopyFacts facts = BaseAfterCopy(row.isFolder);
    if (row.setup) row.setup(facts);
    EXPECT_EQ(JudgeOldEntryAfterCopy(facts), row.verdict) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, AfterCopyRule, ::testing::ValuesIn(kAfterCopyCases));

// Replaced and copied decide before the row is read; moving, or no row at all, decide before the
// row's place is looked up.
TEST(AfterCopyDetail, EachLookUpOnlyWhenTheRuleGetsToIt) {
    OldEntryAfterCopyFacts facts = BaseAfterCopy(false);
    EXPECT_TRUE(NeedsRowOfOldEntry(facts));
    EXPECT_TRUE(NeedsRowPlaceOfOldEntryAfterCopy(facts));
    facts.moving = true;
    EXPECT_FALSE(NeedsRowPlaceOfOldEntryAfterCopy(facts)) << "moving decides";
    facts = BaseAfterCopy(false);
    NoRowAfterCopy(facts);
    EXPECT_FALSE(NeedsRowPlaceOfOldEntryAfterCopy(facts)) << "no row, no place";
    // Each check starts again from the base so only one flag differs.
    facts = BaseAfterCopy(false);
    facts.copied = true;
    EXPECT_FALSE(NeedsRowOfOldEntry(facts));
    facts = BaseAfterCopy(false);
    facts.replaced = true;
    EXPECT_FALSE(NeedsRowOfOldEntry(facts));
}

}  // namespace
