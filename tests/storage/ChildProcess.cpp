/*
 * Starts this same test program again as a child, passing "--child" and the given arguments, and
 * keeps only the child's process handle for waiting on or killing it. It also makes names unique
 * per process and per call for kernel objects shared with children, such as the manual-reset event
 * that CNamedEvent creates.
 */
#include "ChildProcess.h"

#include <atomic>

#include "WaitReport.h"

namespace brelio::test {

std::wstring UniqueName(const wchar_t* prefix) {
    // The process id keeps names apart between test programs running at the same time, and the
    // atomic counter keeps them apart between calls, even from different threads; for example,
    // "Prefix-1234-0".
    static std::atomic<unsigned> counter{0};
    return std::wstring(prefix) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++);
}

bool CChildProcess::Start(const std::vector<std::wstring>& arguments) {
    wchar_t self[MAX_PATH + 1] = {};
    if (::GetModuleFileNameW(nullptr, self, MAX_PATH + 1) == 0) return false;
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --child";
    // Each argument is wrapped in quotes so that its spaces survive the command line.
    for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    // The thread handle is wrapped only so that it is closed on return.
    UniqueKernelHandle thread(process.hThread);
    m_process.Reset(process.hProcess);
    return true;
}

int CChildProcess::Wait(DWORD milliseconds) {
    // -1 means there is no child, the wait timed out, or the wait failed.
    if (!m_process || ::WaitForSingleObject(m_process.Get(), milliseconds) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.Get(), &code);
    return static_cast<int>(code);
}

void CChildProcess::Kill() {
    if (!m_process) return;
    ::TerminateProcess(m_process.Get(), 99);
    // TerminateProcess does not wait for the child, so this waits up to 30 seconds for it to end.
    AwaitOrEnd(m_process.Get(), "a killed child process to end", 30000);
}

CNamedEvent::CNamedEvent() : m_name(UniqueName(L"BrelioStorageTestEvent")) {
    m_event.Reset(::CreateEventW(nullptr, TRUE, FALSE, m_name.c_str()));
}

bool CNamedEvent::Wait(DWORD milliseconds) const {
    return ::WaitForSingleObject(m_event.Get(), milliseconds) == WAIT_OBJECT_0;
}

void CNamedEvent::Set() const { ::SetEvent(m_event.Get()); }

}  // namespace brelio::test
