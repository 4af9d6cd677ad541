/*
 * A watch thread waits on a manual-reset event for the bound. If the destructor sets the event
 * first, the thread ends quietly; otherwise it marks the bound as expired, reports the timeout,
 * and posts a tagged WM_QUIT to the test thread.
 */
#include "RunBound.h"

#include <gtest/gtest.h>

#include <utility>

#include "WaitReport.h"

namespace brelio::test {
namespace {
// Marks the quit message as the bound's own.
constexpr WPARAM kBoundQuitCode = 0xB0D;
}  // namespace

CRunBound::CRunBound(std::string what, DWORD boundMs)
    : m_what(std::move(what)), m_boundMs(boundMs), m_threadId(::GetCurrentThreadId()) {
    m_done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_watch = ::CreateThread(nullptr, 0, &CRunBound::Watch, this, 0, nullptr);
}

CRunBound::~CRunBound() {
    ::SetEvent(m_done);
    if (m_watch != nullptr) {
        // The watch ends at once unless it is writing its report.
        AwaitOrEnd(m_watch, "the modal run's watch to end", 30000);
        ::CloseHandle(m_watch);
    }
    ::CloseHandle(m_done);
    // After an expiry, the bound's own quit messages are removed so that later loops on this
    // thread do not end at once; a quit message with any other code is posted again, and the loop
    // stops there.
    if (::InterlockedCompareExchange(&m_expired, 0, 0) != 0) {
        MSG quit;
        while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            if (quit.wParam != kBoundQuitCode) {
                ::PostQuitMessage(static_cast<int>(quit.wParam));
                break;
            }
        }
    }
}

DWORD WINAPI CRunBound::Watch(void* param) {
    auto* self = static_cast<CRunBound*>(param);
    if (::WaitForSingleObject(self->m_done, self->m_boundMs) != WAIT_TIMEOUT) return 0;
    ::InterlockedExchange(&self->m_expired, 1);
    ReportWaitTimeout(self->m_what, self->m_boundMs);
    ::PostThreadMessageW(self->m_threadId, WM_QUIT, kBoundQuitCode, 0);
    return 0;
}

}  // namespace brelio::test
