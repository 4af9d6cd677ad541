// Changes on both sides, a pass that meets one fault of the service, then
// the passes again without it: both sides must agree, nothing be lost and
// nothing be held twice. Each case is a fault the randomised two-sided test
// found, made small.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TwoSidedTest.h"

using namespace brelio::test;

namespace {

const ExpectedTree kStart = {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"A/a2.txt", "a2 base"}, {"B", kFolderMark}};
constexpr char kMetaRead[] = "^/files/[0-9]+\\?media=meta";

using Change = std::function<void(TwoSidedTest&)>;

struct FaultedPassCase {
    const char* name;
    Change local;
    Change remote;
    // The fault the first pass meets: the request it hits, and the fault's
    // action and value.
    const char* method;
    const char* request;
    const char* action;
    int value;
    // Matching requests answered as usual before the one that meets it.
    int answeredFirst;
    ExpectedTree expected;
    std::vector<std::string> written;
};

std::ostream& operator<<(std::ostream& out, const FaultedPassCase& row) { return out << row.name; }

void Nothing(TwoSidedTest&) {}

const FaultedPassCase kCases[] = {
    // The drive has no move: the file goes up at its new place, and the
    // old item goes to the trash once its state there is read (the third
    // read of an item's state in the pass). A state that cannot be read is
    // no change made there.
    {"FileMovedHereWhoseOldItemCannotBeRead",
     [](TwoSidedTest& t) { t.LocalMove("A/a2.txt", "B/a2.txt"); },
     Nothing,
     "GET",
     kMetaRead,
     "truncate",
     10,
     2,
     {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"B", kFolderMark}, {"B/a2.txt", "a2 base"}},
     {}},
    // The same with the file edited there: its content comes into the
    // moved file first (the fourth read of an item's state); the move,
    // left to the next pass, meets that remote change again.
    {"FileMovedHereEditedThereWhoseOldItemCannotBeRead",
     [](TwoSidedTest& t) { t.LocalMove("A/a2.txt", "B/a2.txt"); },
     [](TwoSidedTest& t) { t.RemoteWrite("A/a2.txt", "a2 remote"); },
     "GET",
     kMetaRead,
     "truncate",
     10,
     3,
     {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"B", kFolderMark}, {"B/a2.txt", "a2 remote"}},
     {"a2 remote"}},
    // Renamed here, edited there: the drive's content comes in, then the
    // rename goes up, which the drive refuses once.
    {"FileRenamedHereEditedThereWhoseRenameFails",
     [](TwoSidedTest& t) { t.LocalMove("A/a1.txt", "A/r1.txt"); },
     [](TwoSidedTest& t) { t.RemoteWrite("A/a1.txt", "a1 remote"); },
     "PUT",
     "^/files/[0-9]+$",
     "status",
     500,
     0,
     {{"A", kFolderMark}, {"A/r1.txt", "a1 remote"}, {"A/a2.txt", "a2 base"}, {"B", kFolderMark}},
     {"a1 remote"}},
};

class FaultedPass : public TwoSidedTest, public ::testing::WithParamInterface<FaultedPassCase> {};

TEST_P(FaultedPass, ThePassesAfterTheFaultConvergeKeepEverythingAndHoldNothingTwice) {
    const FaultedPassCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartSynced(kStart));
    ASSERT_NO_FATAL_FAILURE(row.local(*this));
    ASSERT_NO_FATAL_FAILURE(row.remote(*this));
    Json::Value fault;
    fault["method"] = row.method;
    fault["path"] = row.request;
    if (row.answeredFirst > 0) {
        Json::Value first = fault;
        first["delayMs"] = 1;
        first["times"] = row.answeredFirst;
        AddFault(first);
    }
    if (std::string(row.action) == "status" || std::string(row.action) == "truncate")
        fault[row.action] = row.value;
    else
        fault[row.action] = true;
    AddFault(fault);
    RecordLocalChanges();
    RunPartial();
    ASSERT_TRUE(WaitForFaultsTaken(1000)) << "the pass met the fault";
    // A full sync next, as a program start would run.
    RunFull();
    RunPasses();
    EXPECT_TRUE(Converged());
    EXPECT_TRUE(Kept(row.written));
    EXPECT_TRUE(Holds(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultedPass, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultedPassCase>& info) { return info.param.name; });

}  // namespace
