// A pass whose requests the service redirects to another host fails those
// items and sends nothing there; the next pass, answered normally, does
// what was left.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "BrelioCore/StringTable.h"
#include "BrelioSync/EngineStringIds.h"
#include "BrelioSync/SyncItem.h"
#include "DriveTree.h"
#include "EngineTest.h"
#include "Sha256.h"

using namespace brelio::test;

namespace {

class RedirectedPass : public EngineTest {
protected:
    void RedirectElsewhereOnce(const char* method, const std::string& path, int redirectStatus) {
        Json::Value fault;
        fault["method"] = method;
        fault["path"] = path;
        fault["redirect"] = ElsewhereAddress("/steer");
        fault["redirectStatus"] = redirectStatus;
        AddFault(fault);
    }
};

TEST_F(RedirectedPass, FailsItsItemsSendsNothingElsewhereAndTheNextPassConverges) {
    Seed({FolderItem("/docs"), FileWithContent("/docs/plan.txt", "the plan"), FileWithContent("/a.txt", "base")});
    m_engine.FullSync();
    ASSERT_EQ(ClosingStatus(Items()), LoadStringText(IDS_SYNC_COMPLETED)) << "the folder is in sync";
    const uint64_t docs = IdOf(ItemAt("/docs"));
    const uint64_t edited = IdOf(ItemAt("/a.txt"));

    // Two local changes (an edit of a tracked file and a new file) and one remote upload into
    // /docs give the second pass work on both sides.
    WriteLocal(L"a.txt", "edited here");
    WriteLocal(L"new.txt", "made here");
    Json::Value upload;
    upload["op"] = "upload";
    upload["path"] = "/docs/later.txt";
    upload["content"] = Base64("made elsewhere");
    Remote(upload);
    // Cleared here so that the host check below covers only the redirected pass.
    ClearLog();
    // Four steps of the pass are redirected: the listing of /docs, a create in the root, the
    // update of a.txt, and the changes feed.
    RedirectElsewhereOnce("GET", "^/files\\?parentId=" + std::to_string(docs) + "$", 302);
    RedirectElsewhereOnce("POST", "^/files\\?parentId=root$", 307);
    RedirectElsewhereOnce("POST", "^/files/" + std::to_string(edited) + "/update", 307);
    RedirectElsewhereOnce("GET", "^/changes", 302);
    m_engine.FullSync();

    const std::vector<PostedMessage> failed = Items();
    EXPECT_EQ(ClosingStatus(failed), LoadStringText(IDS_SYNC_INCOMPLETE));
    EXPECT_EQ(CountItems(failed, SYNC_ITEM_FAILED, L"\\a.txt"), 1u);
    EXPECT_EQ(CountItems(failed, SYNC_ITEM_FAILED, L"\\new.txt"), 1u);
    EXPECT_TRUE(WaitForFaultsTaken(0)) << "every redirect was answered";
    for (const Json::Value& entry : Requests())
        EXPECT_EQ(entry["host"].asString(), "drive-api.localhost")
            << entry["method"].asString() << " " << entry["path"].asString() << " went to " << kElsewhereHost;
    // The failed items left nothing half done: the remote a.txt keeps its old content, new.txt is
    // absent remotely, and later.txt was not downloaded.
    EXPECT_EQ(ItemAt("/a.txt")["sha256"].asString(), Sha256Hex("base"));
    EXPECT_EQ(RemoteTree(m_account.session).count("new.txt"), 0u);
    EXPECT_FALSE(FileExists(Local(L"docs\\later.txt")));

    m_engine.FullSync();
    EXPECT_EQ(ClosingStatus(Items()), LoadStringText(IDS_SYNC_COMPLETED));
    EXPECT_EQ(ItemAt("/a.txt")["sha256"].asString(), Sha256Hex("edited here"));
    // The edit updated the existing item rather than replacing it, so its id is unchanged.
    EXPECT_EQ(IdOf(ItemAt("/a.txt")), edited);
    EXPECT_EQ(ItemAt("/new.txt")["sha256"].asString(), Sha256Hex("made here"));
    EXPECT_EQ(ReadFileBytes(Local(L"docs\\later.txt")), "made elsewhere");
    EXPECT_EQ(TreeDifference(FilesOf(RemoteTree(m_account.session)), FilesOf(LocalTree(m_root))), "");
}

}  // namespace
