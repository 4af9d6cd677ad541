// A pass whose storage operations fail never says that the sync
// completed: what it did is not recorded, and the next pass must do it
// again.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "BrelioCore/StringTable.h"
#include "BrelioCore/TextConvert.h"
#include "BrelioSync/EngineStringIds.h"
#include "BrelioSync/SyncItem.h"
#include "EngineTest.h"

using namespace brelio::test;

namespace {

// Something that makes every storage operation fail while it lasts; it
// returns what ends it.
struct Breakage {
    const char* what;
    std::function<std::function<void()>(const std::wstring&)> begin;
};

// Another connection that holds the database in the transaction the
// statements begin. A reader's lock lets reads go on and makes every write
// fail at its commit; a writer's makes every operation fail.
std::function<void()> HoldLock(const std::wstring& database, const char* statements) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(brelio::WideToUtf8(database).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
    return [db] {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
}

std::function<void()> HoldReadLock(const std::wstring& database) {
    return HoldLock(database, "BEGIN; SELECT count(*) FROM file");
}

std::function<void()> PutAFolderInItsPlace(const std::wstring& database) {
    const std::wstring aside = database + L".aside";
    EXPECT_TRUE(::MoveFileW(database.c_str(), aside.c_str()));
    EXPECT_TRUE(::CreateDirectoryW(database.c_str(), nullptr));
    return [database, aside] {
        ::RemoveDirectoryW(database.c_str());
        ::MoveFileW(aside.c_str(), database.c_str());
    };
}

class StorageFailurePass : public EngineTest {};

TEST_F(StorageFailurePass, NeverSaysTheSyncCompleted) {
    const Breakage breakages[] = {
        {"another reader holds the database", HoldReadLock},
        {"another writer holds the database", [](const std::wstring& db) { return HoldLock(db, "BEGIN EXCLUSIVE"); }},
        {"a folder stands in its place", PutAFolderInItsPlace},
    };
    m_engine.FullSync();
    ASSERT_EQ(ClosingStatus(Items()), LoadStringText(IDS_SYNC_COMPLETED)) << "the folder is in sync";
    int round = 0;
    for (const Breakage& breakage : breakages) {
        SCOPED_TRACE(breakage.what);
        const std::string name = "from elsewhere " + std::to_string(++round) + ".txt";
        Json::Value upload;
        upload["op"] = "upload";
        upload["path"] = "/" + name;
        upload["content"] = Base64("made elsewhere");
        Remote(upload);
        const std::function<void()> end = breakage.begin(m_database);
        m_engine.RunPartialPass();
        const std::wstring broken = ClosingStatus(Items());
        m_engine.FullSync();
        const std::wstring brokenFull = ClosingStatus(Items());
        end();
        EXPECT_NE(broken, LoadStringText(IDS_SYNC_COMPLETED)) << "a partial pass";
        EXPECT_NE(brokenFull, LoadStringText(IDS_SYNC_COMPLETED)) << "a full pass";

        m_engine.RunPartialPass();
        EXPECT_EQ(ClosingStatus(Items()), LoadStringText(IDS_SYNC_COMPLETED)) << "the database back";
        EXPECT_EQ(ReadFileBytes(Local(brelio::Utf8ToWide(name))), "made elsewhere");
        EXPECT_TRUE(HasRow(brelio::Utf8ToWide(name)));
    }
}

// The one write a pass may need is its revision: a pass that cannot store
// it has not done its work either, and the next one fetches the same
// changes again.
TEST_F(StorageFailurePass, ThatCannotStoreItsRevisionIsNotComplete) {
    m_engine.FullSync();
    ASSERT_EQ(ClosingStatus(Items()), LoadStringText(IDS_SYNC_COMPLETED)) << "the folder is in sync";
    Json::Value upload;
    upload["op"] = "upload";
    upload["path"] = "/brief.txt";
    upload["content"] = Base64("gone at once");
    Remote(upload);
    Json::Value trash;
    trash["op"] = "trash";
    trash["path"] = "/brief.txt";
    Remote(trash);
    const std::function<void()> end = HoldReadLock(m_database);
    m_engine.RunPartialPass();
    end();
    EXPECT_NE(ClosingStatus(Items()), LoadStringText(IDS_SYNC_COMPLETED));
    m_engine.RunPartialPass();
    EXPECT_EQ(ClosingStatus(Items()), LoadStringText(IDS_SYNC_COMPLETED));
    uint64_t stored = 0;
    CLocalStorage storage(&m_mutex, m_database.c_str(), m_root.c_str());
    ASSERT_EQ(storage.GetLatestRevision(stored), S_OK);
    EXPECT_EQ(std::to_string(stored), ControlGet("/tree?session=" + m_account.session)["latestRevision"].asString());
}

}  // namespace
