// An item sent up whose answer never came (the drive made it, the engine
// learnt nothing of it), then renamed or moved on the drive by another
// device before the next pass: that pass must take the drive's item as the
// one it sent, under its new name or at its new place, not send a second
// copy and then bring the renamed one down as a third.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TwoSidedTest.h"

using namespace brelio::test;

namespace {

const ExpectedTree kStart = {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"B", kFolderMark}};
constexpr char kFileUpload[] = "^/files\\?parentId=";
constexpr char kFolderCreation[] = "/create-folder$";

using Change = std::function<void(TwoSidedTest&)>;

struct LostAnswerCase {
    const char* name;
    // Made here and sent by the first pass, whose answer is lost.
    Change local;
    const char* request;
    // Done on the drive by another device before the next pass.
    Change there;
    ExpectedTree expected;
    // The send and the pass after it are partial passes unless a full
    // walk is named for them.
    bool sentByWalk = false;
    bool foundByWalk = false;
};

std::ostream& operator<<(std::ostream& out, const LostAnswerCase& row) { return out << row.name; }

const LostAnswerCase kCases[] = {
    {"FileRenamedThere",
     [](TwoSidedTest& t) { t.LocalWrite("A/a2.txt", "a2 local"); },
     kFileUpload,
     [](TwoSidedTest& t) { t.RemoteRename("A/a2.txt", "r2.txt"); },
     {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"A/r2.txt", "a2 local"}, {"B", kFolderMark}}},
    {"FileMovedThere",
     [](TwoSidedTest& t) { t.LocalWrite("A/a2.txt", "a2 local"); },
     kFileUpload,
     [](TwoSidedTest& t) { t.RemoteMove("A/a2.txt", "B"); },
     {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"B", kFolderMark}, {"B/a2.txt", "a2 local"}}},
    {"FolderRenamedThere",
     [](TwoSidedTest& t) {
         t.LocalMakeFolder("N");
         t.LocalWrite("N/n1.txt", "n1 local");
     },
     kFolderCreation,
     [](TwoSidedTest& t) { t.RemoteRename("N", "R"); },
     {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"B", kFolderMark}, {"R", kFolderMark}, {"R/n1.txt", "n1 local"}}},
    {"FolderMovedThere",
     [](TwoSidedTest& t) {
         t.LocalMakeFolder("N");
         t.LocalWrite("N/n1.txt", "n1 local");
     },
     kFolderCreation,
     [](TwoSidedTest& t) { t.RemoteMove("N", "B"); },
     {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"B", kFolderMark}, {"B/N", kFolderMark},
      {"B/N/n1.txt", "n1 local"}}},
    // Written while the program was not running: only a walk sends it, and
    // no local record waits for it; the drive's rename comes to the next
    // partial pass as a new item.
    {"FileSentByAWalkRenamedThere",
     [](TwoSidedTest& t) { t.LocalWrite("A/a2.txt", "a2 local", false); },
     kFileUpload,
     [](TwoSidedTest& t) { t.RemoteRename("A/a2.txt", "r2.txt"); },
     {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"A/r2.txt", "a2 local"}, {"B", kFolderMark}},
     true},
    // The walk finds it in the listing of the folder it was sent into.
    {"FileRenamedThereFoundByAWalk",
     [](TwoSidedTest& t) { t.LocalWrite("A/a2.txt", "a2 local"); },
     kFileUpload,
     [](TwoSidedTest& t) { t.RemoteRename("A/a2.txt", "r2.txt"); },
     {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"A/r2.txt", "a2 local"}, {"B", kFolderMark}},
     false,
     true},
};

class LostAnswerThenMovedThere : public TwoSidedTest, public ::testing::WithParamInterface<LostAnswerCase> {};

TEST_P(LostAnswerThenMovedThere, TheNextPassTakesTheDrivesItemAsTheOneItSent) {
    const LostAnswerCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartSynced(kStart));
    ASSERT_NO_FATAL_FAILURE(row.local(*this));
    Json::Value lost;
    lost["method"] = "POST";
    lost["path"] = row.request;
    lost["answerLost"] = true;
    AddFault(lost);
    if (row.sentByWalk) {
        // The partial pass that ends the full sync would meet the item at
        // its name, before the drive renames it.
        Json::Value noChanges;
        noChanges["method"] = "GET";
        noChanges["path"] = "^/changes";
        noChanges["status"] = 500;
        AddFault(noChanges);
    }
    RecordLocalChanges();
    if (row.sentByWalk)
        RunFull();
    else
        RunPartial();
    ASSERT_TRUE(WaitForFaultsTaken(1000)) << "the first send went out";
    ASSERT_NO_FATAL_FAILURE(row.there(*this));
    if (row.foundByWalk) RunFull();
    RunPartial();
    RunPartial();
    EXPECT_TRUE(Converged()) << "before the full sync";
    EXPECT_TRUE(Holds(row.expected)) << "before the full sync";
    RunPasses();
    EXPECT_TRUE(Converged());
    EXPECT_TRUE(Holds(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, LostAnswerThenMovedThere, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LostAnswerCase>& info) { return info.param.name; });

}  // namespace
