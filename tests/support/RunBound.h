#pragma once
#include <windows.h>

#include <string>

namespace brelio::test {

// Bounds a modal run that a test drives on the calling thread (a window's
// or a dialog's own loop, scripted by posted steps). Past the bound the
// test fails with what it waited for, the windows and a screenshot, and
// the thread is sent a quit message, which ends the modal loop it runs:
// the test goes on to fail instead of hanging. A quit message the bound
// posted is taken back when the bound goes.
class CRunBound {
public:
    explicit CRunBound(std::string what, DWORD boundMs = 60000);
    ~CRunBound();
    CRunBound(const CRunBound&) = delete;
    CRunBound& operator=(const CRunBound&) = delete;

private:
    static DWORD WINAPI Watch(void* self);

    std::string m_what;
    DWORD m_boundMs;
    DWORD m_threadId;
    HANDLE m_done = nullptr;
    HANDLE m_watch = nullptr;
    volatile LONG m_expired = 0;
};

}  // namespace brelio::test
