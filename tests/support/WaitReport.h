#pragma once
#include <windows.h>

#include <string>

namespace brelio::test {

// The top-level windows of a process, one a line: class, title, whether
// it is visible and enabled, and its owner; a dialog's static texts too.
// Read without sending a message, so a window that no longer answers is
// described all the same.
std::string DescribeWindows(DWORD processId = ::GetCurrentProcessId());

// What a thread of the test waits for, for as long as it waits: named
// when the wait runs out, or when the watchdog ends a test that never did.
class CWaitNote {
public:
    explicit CWaitNote(std::string what);
    ~CWaitNote();
    CWaitNote(const CWaitNote&) = delete;
    CWaitNote& operator=(const CWaitNote&) = delete;

private:
    size_t m_id;
};
// Every wait noted now, one a line; empty when none.
std::string WaitNotes();

// The state of a wait that ran out, for a person: what was waited for and
// how long, the waits noted, the windows of `processId` (and of this
// process, when that is another), and a screenshot named after the test
// and `shotSuffix`.
std::string DescribeStuckWait(const std::string& what, DWORD waitedMs, DWORD processId, const char* shotSuffix);

// Fails the running test with DescribeStuckWait's report. Any thread may
// call it.
void ReportWaitTimeout(const std::string& what, DWORD waitedMs, DWORD processId = ::GetCurrentProcessId());

// Waits for a thread or process whose end cannot be given up on (a thread
// that uses the waiter's locals, say): past the bound, the test fails with
// the report and the program ends at once, rather than freeing what the
// thread still uses or waiting for ever.
void AwaitOrEnd(HANDLE handle, const std::string& what, DWORD boundMs = 60000);

}  // namespace brelio::test
