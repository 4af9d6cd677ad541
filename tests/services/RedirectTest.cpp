// A redirect answered by the service never takes a request, its session
// headers or its body to another host.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "BrelioCore/JXHttpRequest.h"
#include "BrelioCore/TextConvert.h"
#include "BrelioServices/DriveApi.h"
#include "BrelioServices/FileTransfer.h"
#include "BrelioServices/Log.h"
#include "DriveTree.h"
#include "StandinTest.h"
#include "TempFolder.h"

using namespace brelio::test;

namespace {

// Seeds /docs/a.txt and records the ids and revision the calls and checks need. It also writes a
// local file to upload and sends the request log to a file under the test folder.
class ServiceRedirect : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        const Json::Value file = Seed({FileItem("/docs/a.txt", 10)})[0];
        m_file = IdOf(file);
        // The item's revision is held as a string in the seeded item and is parsed here for later
        // comparison.
        m_revision = std::stoull(file["revision"].asString());
        m_docs = IdOf(ItemAt("/docs"));
        ASSERT_NE(m_file, 0u);
        m_upload = m_folder / L"up.txt";
        ASSERT_TRUE(WriteFileBytes(m_upload, "the user's own words"));
        m_log = m_folder / L"requests.log";
        SetLogPath(m_log.c_str());
        SetLogEnabled(true);
        // Seeding requests are cleared so each case counts only the requests its own call makes.
        ClearLog();
    }

    void TearDown() override {
        SetLogEnabled(false);
        StandinTest::TearDown();
    }

    uint64_t m_docs = 0;
    uint64_t m_file = 0;
    uint64_t m_revision = 0;
    std::wstring m_upload;
    std::wstring m_log;
};

// Every kind of call met by a redirect to another host fails with E_REDIRECT_REFUSED, and only the
// redirecting request is sent.
TEST_F(ServiceRedirect, ToAnotherHostIsAFailedRequestAndSendsNothingThere) {
    RequestStatus status;
    FileInfoList files;
    ChangeInfoList changes;
    FileInfo sent;
    uint64_t size = 0;
    FILETIME written = {};
    UploadSessionInfo session;
    MemberInfo member;
    TenantInfo tenant;
    const std::wstring download = m_folder / L"down.txt";
    const std::string file = std::to_string(m_file);
    const struct {
        const char* what;
        const char* method;
        std::string path;  // searched in path and query
        std::string host;  // where the request belongs
        std::function<ApiErrorCode()> call;
    } cases[] = {
        {"listing", "GET", "^/files\\?parentId=", "drive-api.localhost",
         [&] { return GetFiles(status, m_docs, files, false); }},
        {"changes", "GET", "^/changes", "drive-api.localhost", [&] { return GetChangesPage(status, 0, 0, 10, changes); }},
        {"upload", "POST", "^/files\\?parentId=", "drive-api.localhost",
         [&] { return UploadFile(m_docs, m_upload.c_str(), 0, sent, size, written); }},
        {"update", "POST", "^/files/" + file + "/update", "drive-api.localhost",
         [&] { return UploadFile(m_file, m_upload.c_str(), m_revision, sent, size, written); }},
        {"upload session", "POST", "^/upload-sessions", "drive-api.localhost",
         [&] { return CreateUploadSession(status, m_docs, L"big.bin", 0, 3ULL << 30, session); }},
        {"download", "GET", "media=raw", "drive-api.localhost",
         [&] { return DownloadFile(m_file, download.c_str(), size, written); }},
        {"member query", "GET", "^/v2/mapi/members/me", "acme.localhost",
         [&] { return GetMember(status, L"acme", member); }},
        {"tenant query", "GET", "^/v2/mapi/tenants/", "localhost", [&] { return GetTenant(status, L"acme", tenant); }},
    };
    // 302 and 307 are both tried. 307 keeps the method and body, and either one to another host is
    // refused.
    for (const int redirectStatus : {302, 307}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(redirectStatus));
            Json::Value fault;
            fault["method"] = c.method;
            fault["path"] = c.path;
            // Each case's fault answers the request with a redirect to the other host.
            fault["redirect"] = ElsewhereAddress("/steer");
            fault["redirectStatus"] = redirectStatus;
            AddFault(fault);
            EXPECT_EQ(c.call(), CJXHttpRequest::E_REDIRECT_REFUSED);
            const Json::Value requests = Requests();
            // Exactly one request is logged: the one the redirect answered.
            ASSERT_EQ(requests.size(), 1u) << "the redirect's own request alone";
            // The host differs by service, so each case names the host its request belongs to.
            EXPECT_EQ(requests[0]["host"].asString(), c.host) << "nothing went to " << kElsewhereHost;
            EXPECT_EQ(requests[0]["fault"]["action"].asString(), "redirect");
            // The log is cleared per case so the next one counts only its own requests.
            ClearLog();
        }
    }
    // After every case has run, the request log must name the refused target.
    EXPECT_NE(ReadFileBytes(m_log).find(ElsewhereAddress("/steer")), std::string::npos) << "the log names the target";
    const DriveTree stored = RemoteTree(m_account.session);
    // Neither upload nor update reached the drive: no new file exists and the file keeps its
    // seeded revision.
    EXPECT_EQ(stored.count("docs/up.txt"), 0u) << "nothing was stored";
    EXPECT_EQ(Item(m_file)["revision"].asString(), std::to_string(m_revision));
}

// Within its own host a redirect is followed as long as the request goes
// on as the caller sent it.
TEST_F(ServiceRedirect, WithinItsHostIsFollowedOnlyWhenTheRequestStaysAsItWas) {
    const std::string docs = std::to_string(m_docs);
    const std::string sameHost = brelio::WideToUtf8(DriveApiBase());
    FileInfoList files;
    FileInfo sent;
    uint64_t size = 0;
    FILETIME written = {};
    const struct {
        const char* what;
        const char* method;
        int redirectStatus;
        std::function<ApiErrorCode()> call;
        HRESULT result;
        size_t requests;
    } cases[] = {
        {"a listing moved", "GET", 302,
         [&] {
             RequestStatus status;
             return GetFiles(status, m_docs, files, false);
         },
         S_OK, 2},
        {"an upload asked again", "POST", 307, [&] { return UploadFile(m_docs, m_upload.c_str(), 0, sent, size, written); },
         S_OK, 2},
        {"an upload that would lose its body", "POST", 302,
         [&] { return UploadFile(m_docs, m_upload.c_str(), 0, sent, size, written); }, CJXHttpRequest::E_REDIRECT_REFUSED,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value fault;
        fault["method"] = c.method;
        fault["path"] = "^/files\\?parentId=" + docs;
        // The redirect points back to the same listing on the same host.
        fault["redirect"] = sameHost + "/files?parentId=" + docs;
        fault["redirectStatus"] = c.redirectStatus;
        AddFault(fault);
        // A 307 keeps the POST and its body, so the upload is sent again. A 302 would not keep
        // them, so it is refused after one request.
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(Requests().size(), c.requests);
        ClearLog();
    }
    const DriveTree stored = RemoteTree(m_account.session);
    // Exactly one copy of the upload is stored, which comes from the 307 case.
    ASSERT_EQ(stored.count("docs/up.txt"), 1u) << "stored once, by the upload asked again";
}

}  // namespace
