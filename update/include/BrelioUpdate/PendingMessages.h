#pragma once
#include <windows.h>

// The calling thread's messages, handled while the update works on it, so
// that the caller's windows and the progress dialog stay responsive. A
// quit request is not the update's to take: it is kept aside and posted
// again for the caller's loop once the work is done.
class CPendingMessages {
public:
    CPendingMessages() = default;
    ~CPendingMessages() { PostKeptQuit(); }
    CPendingMessages(const CPendingMessages&) = delete;
    CPendingMessages& operator=(const CPendingMessages&) = delete;

    // Translates and dispatches every message waiting now.
    void Dispatch();
    // Posts the quit request Dispatch kept, if any.
    void PostKeptQuit();

private:
    bool m_quitKept = false;
    int m_quitCode = 0;
};
