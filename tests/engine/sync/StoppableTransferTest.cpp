#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "BrelioCore/JXEvent.h"
#include "BrelioCore/JXHttpRequest.h"
#include "BrelioCore/JXThread.h"
#include "BrelioServices/DriveApi.h"
#include "BrelioServices/FileTransfer.h"
#include "EngineTest.h"
#include "Sha256.h"
#include "WaitReport.h"

using namespace brelio::test;

namespace {

// Longer than any stop waits: only a cancel ends the wait for the answer.
constexpr int kAnswerDelayMs = 20000;

class StoppableTransfer : public EngineTest {
protected:
    void TearDown() override {
        // Clears the test thread's cancel event so that nothing run later on this thread inherits
        // it.
        CJXHttpRequest::SetThreadCancelEvent(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(StoppableTransfer, ASetStopEventEndsStreamedTransfersAndChangesNothing) {
    // 3 << 20 is 3145728 bytes.
    constexpr uint64_t kSize = 3 << 20;  // above the in-memory upload limit
    const Json::Value remote = Seed({FileItem("/big.bin", kSize)})[0];
    WriteLocal(L"up.bin", std::string(kSize, 'x'));
    // Created already set, so both transfers below see the stop from their start.
    CJXEvent stop(true, true, nullptr);
    CJXHttpRequest::SetThreadCancelEvent(stop);
    uint64_t size = 0;
    FILETIME written = {};
    FileInfo uploaded;
    EXPECT_EQ(DownloadFile(IdOf(remote), Local(L"big.bin").c_str(), size, written), E_ABORT);
    EXPECT_EQ(::UploadFile(0, Local(L"up.bin").c_str(), 0, uploaded, size, written), E_ABORT);
    stop.ResetEvent();  // the checks below are requests of this thread too
    // The aborted download left no partial file behind.
    EXPECT_EQ(::GetFileAttributesW(Local(L"big.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    const Json::Value tree = ControlGet("/tree?session=" + m_account.session);
    EXPECT_EQ(tree["items"].size(), 1u) << "nothing was uploaded";
    // With the stop reset, the same download completes and its hash matches the drive's.
    EXPECT_EQ(DownloadFile(IdOf(remote), Local(L"big.bin").c_str(), size, written), S_OK);
    EXPECT_EQ(Sha256HexOfFile(Local(L"big.bin")), ItemAt("/big.bin")["sha256"].asString());
}

// A call made on a thread of its own, whose cancel event is the stop.
struct CancellableCall {
    std::function<HRESULT()> call;
    HANDLE stop = nullptr;
    // Starts as E_UNEXPECTED so that a call that never ran cannot pass for an abort.
    HRESULT result = E_UNEXPECTED;

    static DWORD WINAPI Run(void* param) {
        auto* self = static_cast<CancellableCall*>(param);
        // The cancel event is per thread, so it is set here on the worker itself and cleared
        // before the thread ends.
        CJXHttpRequest::SetThreadCancelEvent(self->stop);
        self->result = self->call();
        CJXHttpRequest::SetThreadCancelEvent(nullptr);
        return 0;
    }
};

// A request the stand-in holds back, and the call that makes it.
struct HeldRequest {
    const char* name;
    const char* method;
    const char* path;  // the fault's pattern
    std::function<HRESULT()> call;
};

TEST_F(StoppableTransfer, ASetStopEventEndsARequestWaitingForTheServer) {
    const Json::Value remote = Seed({FileWithContent("/late.txt", "late")})[0];
    WriteLocal(L"up.txt", "mine");
    const std::wstring target = Local(L"late.txt");
    const std::wstring upload = Local(L"up.txt");
    RequestStatus status;
    FileInfoList listing;
    uint64_t size = 0;
    FILETIME written = {};
    FileInfo uploaded;
    const HeldRequest cases[] = {
        {"listing", "GET", "^/files\\?parentId=", [&] { return GetFiles(status, 0, listing, false); }},
        {"download", "GET", "media=raw", [&] { return DownloadFile(IdOf(remote), target.c_str(), size, written); }},
        {"upload", "POST", "^/files\\?parentId=", [&] { return ::UploadFile(0, upload.c_str(), 0, uploaded, size, written); }},
    };
    for (const HeldRequest& held : cases) {
        SCOPED_TRACE(held.name);
        Json::Value fault;
        fault["method"] = held.method;
        fault["path"] = held.path;
        // The delay is longer than the test waits, so only the stop can end the call.
        fault["delayMs"] = kAnswerDelayMs;
        AddFault(fault);
        CJXEvent stop(true, false, nullptr);
        CancellableCall call{held.call, stop};
        CJXThread worker;
        ASSERT_EQ(worker.Create(CancellableCall::Run, &call, 0), S_OK);
        ASSERT_TRUE(WaitForFaultsTaken()) << "the request reached the stand-in";
        stop.SetEvent();
        AwaitOrEnd(worker.GetThreadHandle(), "the stopped transfer's thread to end");
        ASSERT_EQ(worker.Close(0), S_OK);
        EXPECT_EQ(call.result, E_ABORT);
        // The target is checked in every case, though only the download could have created it.
        EXPECT_EQ(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(StoppableTransfer, NothingGoesOutFromAStoppedThread) {
    CJXEvent stop(true, true, nullptr);
    CJXHttpRequest::SetThreadCancelEvent(nullptr, stop);
    RequestStatus status;
    DriveInfoList drives;
    // With the stop already set, GetDrives fails with E_ABORT, and the count below shows that no
    // GET to /drives was sent.
    EXPECT_EQ(GetDrives(status, drives), E_ABORT);
    CJXHttpRequest::SetThreadCancelEvent(nullptr);
    EXPECT_EQ(CountRequests("GET", "/drives"), 0u);
}

}  // namespace
