// A name that changes its kind on one side (a file made a folder, a folder
// made a file) while the other side changes the item that had it: the side
// that changed the kind keeps the name, and the other side's item lives on
// beside it under the conflict-copy name, on both sides, after the partial
// passes alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TwoSidedTest.h"

using namespace brelio::test;

namespace {

using Change = TwoSidedCase::Change;
using TypeChangeCase = TwoSidedCase;

void Nothing(TwoSidedTest&) {}

const ExpectedTree kFile = {{"doc.txt", "doc base"}};
const ExpectedTree kFolder = {{"F", kFolderMark}, {"F/f1.txt", "f1 base"}, {"F/f2.txt", "f2 base"}};

void FileMadeAFolderHere(TwoSidedTest& t) {
    t.LocalDelete("doc.txt");
    t.LocalMakeFolder("doc.txt");
    t.LocalWrite("doc.txt/x1.txt", "x1 local");
    t.LocalWrite("doc.txt/x2.txt", "x2 local");
}

void FolderMadeAFileHere(TwoSidedTest& t) {
    t.LocalDelete("F");
    t.LocalWrite("F", "F local");
}

void FileMadeAFolderThere(TwoSidedTest& t) {
    t.RemoteTrash("doc.txt");
    t.RemoteWrite("doc.txt/y1.txt", "y1 remote");
}

void FolderMadeAFileThere(TwoSidedTest& t) {
    t.RemoteTrash("F");
    t.RemoteWrite("F", "F remote");
}

const TypeChangeCase kCases[] = {
    // Changed here: the local folder keeps the name; the drive's edit of
    // the file it replaced lives on as the file's conflict copy.
    {"FileMadeAFolderHereAgainstAnEditThere",
     kFile,
     FileMadeAFolderHere,
     [](TwoSidedTest& t) { t.RemoteWrite("doc.txt", "doc remote"); },
     {{"doc.txt", kFolderMark},
      {"doc.txt/x1.txt", "x1 local"},
      {"doc.txt/x2.txt", "x2 local"},
      {"doc(conflicted and copied from *).txt", "doc remote"}},
     {"x1 local", "x2 local", "doc remote"}},
    {"FileMadeAFolderHere",
     kFile,
     FileMadeAFolderHere,
     Nothing,
     {{"doc.txt", kFolderMark}, {"doc.txt/x1.txt", "x1 local"}, {"doc.txt/x2.txt", "x2 local"}},
     {"x1 local", "x2 local"}},
    {"FolderMadeAFileHereAgainstAnEditInsideThere",
     kFolder,
     FolderMadeAFileHere,
     [](TwoSidedTest& t) { t.RemoteWrite("F/f1.txt", "f1 remote"); },
     {{"F", "F local"}, {"F(conflicted and copied from *)", kFolderMark},
      {"F(conflicted and copied from *)/f1.txt", "f1 remote"}},
     {"F local", "f1 remote"}},
    {"FolderMadeAFileHere",
     kFolder,
     FolderMadeAFileHere,
     Nothing,
     {{"F", "F local"}},
     {"F local"}},

    // Changed on the drive: the drive's item keeps the name; the local
    // edit lives on beside it under the conflict-copy name.
    {"FolderMadeAFileThereAgainstAnEditInsideHere",
     kFolder,
     [](TwoSidedTest& t) { t.LocalWrite("F/f1.txt", "f1 local"); },
     FolderMadeAFileThere,
     {{"F", "F remote"}, {"F(conflicted and copied from *)", kFolderMark},
      {"F(conflicted and copied from *)/f1.txt", "f1 local"}},
     {"F remote", "f1 local"}},
    {"FolderMadeAFileThere",
     kFolder,
     Nothing,
     FolderMadeAFileThere,
     {{"F", "F remote"}},
     {"F remote"}},
    {"FileMadeAFolderThereAgainstAnEditHere",
     kFile,
     [](TwoSidedTest& t) { t.LocalWrite("doc.txt", "doc local"); },
     FileMadeAFolderThere,
     {{"doc.txt", kFolderMark}, {"doc.txt/y1.txt", "y1 remote"},
      {"doc(conflicted and copied from *).txt", "doc local"}},
     {"y1 remote", "doc local"}},
    {"FileMadeAFolderThere",
     kFile,
     Nothing,
     FileMadeAFolderThere,
     {{"doc.txt", kFolderMark}, {"doc.txt/y1.txt", "y1 remote"}},
     {"y1 remote"}},
};

class TypeChange : public TwoSidedTest, public ::testing::WithParamInterface<TypeChangeCase> {};

TEST_P(TypeChange, KeepsTheNewKindAndTheOtherItemBesideIt) {
    const TypeChangeCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartSynced(row.start));
    ASSERT_NO_FATAL_FAILURE(row.local(*this));
    ASSERT_NO_FATAL_FAILURE(row.remote(*this));
    RecordLocalChanges();
    RunPartial();
    RunPartial();
    EXPECT_TRUE(Converged()) << "after the partial passes";
    EXPECT_TRUE(Kept(row.written));
    EXPECT_TRUE(Holds(row.expected));
    // Settled: a full walk and another partial pass change nothing.
    const DriveTree settled = LocalState();
    RunFull();
    ClearLog();
    RunPartial();
    EXPECT_EQ(LocalState(), settled) << "the passes after it changed the tree";
    EXPECT_TRUE(Converged());
    EXPECT_EQ(ChangeCount(), 0u) << "no change waits";
    EXPECT_EQ(CountRequests("POST", "") + CountRequests("PUT", "") + CountRequests("GET", "media=raw"), 0u)
        << "the last pass sent or fetched something";
}

INSTANTIATE_TEST_SUITE_P(Cases, TypeChange, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TypeChangeCase>& info) { return info.param.name; });

}  // namespace
