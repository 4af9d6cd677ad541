#include "BrelioUpdate/BoundedCabinetDownload.h"

#include <atomic>

#include "BrelioCore/JXHttpRequest.h"
#include "BrelioCore/JXThread.h"
#include "BrelioCore/UniqueHandle.h"
#include "BrelioServices/Log.h"
#include "BrelioUpdate/DownloadPace.h"
#include "BrelioUpdate/UpdateRequest.h"
#include "UpdateResults.h"

namespace {

// How often the calling thread looks at the pace when no message wakes it.
constexpr DWORD kPaceCheckMs = 250;

// What the download's thread shares with the calling thread.
class CCabinetTransfer : public IJXProgressCallback {
public:
    CCabinetTransfer(const std::wstring& link, HANDLE file, HANDLE stop) : m_link(link), m_file(file), m_stop(stop) {}

    static DWORD WINAPI Run(void* param) {
        auto* transfer = static_cast<CCabinetTransfer*>(param);
        // The stop ends a request that waits for the host at once.
        CJXHttpRequest::SetThreadCancelEvent(transfer->m_stop);
        transfer->m_result = DownloadCabinetFile(transfer->m_link, transfer->m_file, transfer);
        CJXHttpRequest::SetThreadCancelEvent(nullptr);
        return 0;
    }

    bool IsCancelled() override { return ::WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0; }
    // `done` counts the bytes of one request; a redirect's answer begins a
    // new count. The sum only grows.
    int OnProgress(ULONGLONG done, ULONGLONG, const wchar_t*) override {
        if (done < m_requestDone) m_earlierRequests += m_requestDone;
        m_requestDone = done;
        m_received.store(m_earlierRequests + done);
        return 0;
    }

    ULONGLONG Received() const { return m_received.load(); }
    // Read once the thread has ended.
    HRESULT Result() const { return m_result; }

private:
    const std::wstring& m_link;
    HANDLE m_file;
    HANDLE m_stop;
    // Written by the download's thread only.
    ULONGLONG m_requestDone = 0;
    ULONGLONG m_earlierRequests = 0;
    std::atomic<ULONGLONG> m_received{0};
    HRESULT m_result = E_UNEXPECTED;
};

}  // namespace

HRESULT DownloadCabinetWithinBounds(const std::wstring& link, HANDLE file, CPendingMessages& messages) {
    const brelio::UniqueKernelHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop) return LastErrorResult();
    CCabinetTransfer transfer(link, file, stop.Get());
    CJXThread thread;
    HRESULT result = thread.Create(&CCabinetTransfer::Run, &transfer, 0);
    if (FAILED(result)) return result;

    CDownloadPace pace(::GetTickCount64());
    HRESULT stopped = S_OK;
    const HANDLE running = thread.GetThreadHandle();
    for (;;) {
        const DWORD waited =
            ::MsgWaitForMultipleObjectsEx(1, &running, kPaceCheckMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (waited == WAIT_OBJECT_0) break;
        if (waited == WAIT_FAILED) {
            // Nothing left to wait with: the download ends, and is waited for.
            stopped = LastErrorResult();
            ::SetEvent(stop.Get());
            break;
        }
        messages.Dispatch();
        if (FAILED(stopped)) continue;
        const DownloadPace verdict = pace.Check(::GetTickCount64(), transfer.Received());
        if (verdict == DownloadPace::kOn) continue;
        Log(L"Download of %s stopped at %llu bytes: %s.", link.c_str(), static_cast<unsigned long long>(transfer.Received()),
            CDownloadPace::Describe(verdict));
        stopped = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        ::SetEvent(stop.Get());
    }
    // A stopped request ends within moments.
    result = thread.Close(INFINITE);
    if (FAILED(stopped)) return stopped;
    return FAILED(result) ? result : transfer.Result();
}
