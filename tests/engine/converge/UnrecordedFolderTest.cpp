// A folder made here goes up, but the database refuses the write of its row
// (its disk full, or another program holding it): the drive has the folder,
// the folder has no row, and its record waits. Once the database takes
// writes again, the next partial pass takes the drive's folder for it and
// sends what it holds, instead of failing on it until a full walk.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>

#include "BrelioCore/TextConvert.h"
#include "BrelioCore/UniqueHandle.h"
#include "TwoSidedTest.h"

using namespace brelio;
using namespace brelio::test;

namespace {

const ExpectedTree kStart = {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}};

// How the folder came to the drive without its row.
struct UnrecordedCase {
    const char* name;
    // Made by a full walk (its changes were never recorded: the database
    // refused them too), else by a partial pass carrying out its record.
    bool byAWalk;
};

std::ostream& operator<<(std::ostream& out, const UnrecordedCase& row) { return out << row.name; }

class UnrecordedFolder : public TwoSidedTest, public ::testing::WithParamInterface<UnrecordedCase> {
protected:
    // The pass runs while the drive makes the folder, whose answer is held
    // until the database refuses writes.
    void RunWhileTheFolderRowIsRefused(const std::function<void()>& pass) {
        Json::Value held;
        held["method"] = "POST";
        held["path"] = "/create-folder$";
        held["delayMs"] = 1500;
        AddFault(held);
        UniqueSqliteDatabase other;
        ASSERT_EQ(sqlite3_open(WideToUtf8(m_database).c_str(), other.Put()), SQLITE_OK);
        std::atomic<bool> locked{false};
        std::thread holder([&] {
            if (!WaitForFaultsTaken(60000)) return;
            locked = sqlite3_exec(other.Get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        });
        pass();
        holder.join();
        ASSERT_TRUE(locked) << "the database was not held while the folder's answer came";
        ASSERT_EQ(sqlite3_exec(other.Get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    }
};

TEST_P(UnrecordedFolder, IsTakenUpByTheNextPartialPass) {
    ASSERT_NO_FATAL_FAILURE(StartSynced(kStart));
    const bool byAWalk = GetParam().byAWalk;
    if (byAWalk) {
        // The database refused the changes of that time too: only the walk
        // finds the folder.
        MakeLocalFolder(L"N");
        LocalWrite("N/n1.txt", "n1 local", false);
        ASSERT_NO_FATAL_FAILURE(RunWhileTheFolderRowIsRefused([&] { RunFull(); }));
        // The user adds to the folder once the database takes writes again.
        LocalWrite("N/n2.txt", "n2 local");
    } else {
        LocalMakeFolder("N");
        LocalWrite("N/n1.txt", "n1 local");
        RecordLocalChanges();
        ASSERT_NO_FATAL_FAILURE(RunWhileTheFolderRowIsRefused([&] { RunPartial(); }));
    }
    ASSERT_FALSE(HasRow(L"N")) << "the folder's row was written all the same";
    ASSERT_TRUE(ItemAt("/N").isObject()) << "the drive has the folder";

    RecordLocalChanges();
    RunPartial();
    RunPartial();
    EXPECT_EQ(ChangeCount(), 0u) << "the records are settled";
    EXPECT_FALSE(m_engine.IsPassIncomplete()) << "the pass did all it had to";
    EXPECT_TRUE(Converged());
    ExpectedTree expected = {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"N", kFolderMark}, {"N/n1.txt", "n1 local"}};
    if (byAWalk) expected.push_back({"N/n2.txt", "n2 local"});
    EXPECT_TRUE(Holds(expected));
    EXPECT_EQ(LogText().find("failed to upload"), std::string::npos) << "a folder was sent as a file";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnrecordedFolder,
                         ::testing::Values(UnrecordedCase{"MadeByAPartialPass", false},
                                           UnrecordedCase{"MadeByAFullWalk", true}),
                         [](const ::testing::TestParamInfo<UnrecordedCase>& info) { return info.param.name; });

}  // namespace
