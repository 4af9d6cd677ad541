/*
 * Calls a given look function on its own thread every 5 ms until Finish is called; the destructor
 * also calls Finish, which sets the stop flag and waits for the thread to end. The constructor
 * returns only after the first look has completed, so the caller knows watching has begun.
 */
#include "PollingWatch.h"

#include "WaitReport.h"

namespace brelio::test {

CPollingWatch::CPollingWatch(std::function<void()> look) : m_look(std::move(look)) {
    const HRESULT started = m_thread.Create(
        [](void* param) -> DWORD {
            auto* self = static_cast<CPollingWatch*>(param);
            while (!self->m_done) {
                self->m_look();
                self->m_looked = true;
                ::Sleep(5);
            }
            return 0;
        },
        this, 0);
    while (SUCCEEDED(started) && !m_looked) ::Sleep(1);
}

CPollingWatch::~CPollingWatch() { Finish(); }

void CPollingWatch::Finish() {
    m_done = true;
    if (const HANDLE thread = m_thread.GetThreadHandle()) AwaitOrEnd(thread, "the polling watch's thread to end");
    (void)m_thread.Close(0);
}

}  // namespace brelio::test
