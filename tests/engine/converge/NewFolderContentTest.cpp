// A folder made here goes up with what it holds at the next partial pass,
// whether or not the monitor told of each item inside it: a folder moved in
// from elsewhere comes whole, with one event for itself only, and a file
// made in a folder just made may come before the watch covers the folder.
#include <gtest/gtest.h>

#include <functional>

#include "TwoSidedTest.h"

using namespace brelio::test;

namespace {

struct NewFolderCase {
    const char* name;
    std::function<void(TwoSidedTest&)> local;
    ExpectedTree expected;
};

std::ostream& operator<<(std::ostream& out, const NewFolderCase& row) { return out << row.name; }

const ExpectedTree kStart = {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}};

ExpectedTree WithStart(ExpectedTree added) {
    ExpectedTree tree = kStart;
    tree.insert(tree.end(), added.begin(), added.end());
    return tree;
}

const NewFolderCase kCases[] = {
    {"FileInsideUnreported",
     [](TwoSidedTest& t) {
         t.LocalMakeFolder("N");
         t.LocalWrite("N/n1.txt", "n1 local", false);
     },
     WithStart({{"N", kFolderMark}, {"N/n1.txt", "n1 local"}})},
    {"FileInsideReportedThenFolderRenamed",
     [](TwoSidedTest& t) {
         t.LocalMakeFolder("N");
         t.LocalWrite("N/n1.txt", "n1 local");
         t.LocalMove("N", "P");
     },
     WithStart({{"P", kFolderMark}, {"P/n1.txt", "n1 local"}})},
    {"FileInsideUnreportedThenFolderRenamed",
     [](TwoSidedTest& t) {
         t.LocalMakeFolder("N");
         t.LocalWrite("N/n1.txt", "n1 local", false);
         t.LocalMove("N", "P");
     },
     WithStart({{"P", kFolderMark}, {"P/n1.txt", "n1 local"}})},
};

class NewFolder : public TwoSidedTest, public ::testing::WithParamInterface<NewFolderCase> {};

TEST_P(NewFolder, GoesUpWithWhatItHolds) {
    ASSERT_NO_FATAL_FAILURE(StartSynced(kStart));
    GetParam().local(*this);
    RecordLocalChanges();
    RunPartial();
    EXPECT_TRUE(Converged());
    EXPECT_TRUE(Holds(GetParam().expected));
    EXPECT_EQ(ChangeCount(), 0u) << "the records are settled";
}

INSTANTIATE_TEST_SUITE_P(Cases, NewFolder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NewFolderCase>& info) { return info.param.name; });

}  // namespace
