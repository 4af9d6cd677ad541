// A folder made here goes up, but the database refuses the write of its row
// (its disk full, or another program holding it): the drive has the folder,
// the folder has no row, and its record waits. Once the database takes
// writes again, the next partial pass takes the drive's folder for it and
// sends what it holds, instead of failing on it until a full walk.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "BrelioCore/TextConvert.h"
#include "BrelioCore/UniqueHandle.h"
#include "TwoSidedTest.h"

using namespace brelio;
using namespace brelio::test;

namespace {

const ExpectedTree kStart = {{"A", kFolderMark}, {"A/a1.txt", "a1 base"}};

class UnrecordedFolder : public TwoSidedTest {};

TEST_F(UnrecordedFolder, IsTakenUpByTheNextPartialPass) {
    ASSERT_NO_FATAL_FAILURE(StartSynced(kStart));
    LocalMakeFolder("N");
    LocalWrite("N/n1.txt", "n1 local");
    RecordLocalChanges();
    // The drive makes the folder; its answer is held until the database
    // refuses writes.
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
    RunPartial();
    holder.join();
    ASSERT_TRUE(locked) << "the database was not held while the folder's answer came";
    ASSERT_EQ(sqlite3_exec(other.Get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    other.Reset();
    ASSERT_FALSE(HasRow(L"N")) << "the folder's row was written all the same";
    ASSERT_NE(ChangeCount(), 0u) << "the folder's record waits";

    RunPartial();
    RunPartial();
    EXPECT_EQ(ChangeCount(), 0u) << "the record is settled";
    EXPECT_FALSE(m_engine.IsPassIncomplete()) << "the pass did all it had to";
    EXPECT_TRUE(Converged());
    EXPECT_TRUE(Holds({{"A", kFolderMark}, {"A/a1.txt", "a1 base"}, {"N", kFolderMark}, {"N/n1.txt", "n1 local"}}));
    EXPECT_EQ(LogText().find("failed to upload"), std::string::npos) << "a folder was sent as a file";
}

}  // namespace
