/*
 * Keeps a process-wide list of the waits now open and writes the report shown when one of them
 * runs out. A CWaitNote adds its text to the shared list when built and takes it out when
 * destroyed; a mutex guards the list, so notes from any thread may overlap. DescribeStuckWait
 * gathers the open waits, the top-level windows of this process and of a second one, and a
 * screenshot named after the running test. ReportWaitTimeout turns that report into a non-fatal
 * test failure. AwaitOrEnd waits on a handle and, past its bound, reports and ends the whole
 * process.
 */
#include "WaitReport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "BrelioCore/TextConvert.h"
#include "ScreenShot.h"

namespace brelio::test {
namespace {

// Ids come from a counter that starts at 1 and is never reused, so a note's destructor removes
// only its own entry even when two notes hold the same text; open keeps the notes in the order
// they were made.
struct Notes {
    std::mutex lock;
    size_t next = 0;
    std::vector<std::pair<size_t, std::string>> open;
};

Notes& TheNotes() {
    static Notes notes;
    return notes;
}

std::string ClassOf(HWND window) {
    // The zeroed buffer makes a failed call give an empty name; longer class names are cut to 127
    // characters.
    wchar_t name[128] = L"";
    ::GetClassNameW(window, name, 128);
    return WideToUtf8(name);
}

// InternalGetWindowText reads the text Windows keeps for the window; unlike
// GetWindowText it sends nothing to a window of another thread.
std::string TextOf(HWND window) {
    wchar_t text[512] = L"";
    ::InternalGetWindowText(window, text, 512);
    return WideToUtf8(text);
}

std::string StaticTexts(HWND dialog) {
    std::string texts;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM param) -> BOOL {
            // Only children of the Static class, in any letter case, add text, and returning TRUE
            // keeps the enumeration going. Two labels "A" and "B" give ` "A" "B"`.
            if (_stricmp(ClassOf(child).c_str(), "Static") != 0) return TRUE;
            const std::string text = TextOf(child);
            if (!text.empty()) *reinterpret_cast<std::string*>(param) += " \"" + text + "\"";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

std::string TestName() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) return "no-test";
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterised names hold slashes; the name becomes a file name.
    for (char& c : name) {
        // The cast keeps bytes of UTF-8 text, which are negative as char, valid for isalnum. For
        // example "Suite/P.Case/0" becomes "Suite_P.Case_0".
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    }
    return name;
}

}  // namespace

std::string DescribeWindows(DWORD processId) {
    // The lambda passed to EnumWindows captures nothing, so its state travels through the LPARAM;
    // count tells "no window" apart from an empty description.
    struct Search {
        DWORD processId;
        std::ostringstream out;
        int count = 0;
    } search{processId, {}, 0};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // EnumWindows lists the top-level windows of every process; those of other processes
            // are skipped.
            if (owner != s->processId) return TRUE;
            ++s->count;
            const std::string className = ClassOf(window);
            s->out << "  " << className << " \"" << TextOf(window) << "\""
                   << (::IsWindowVisible(window) ? " visible" : " hidden")
                   << (::IsWindowEnabled(window) ? "" : " disabled");
            if (const HWND ownerWindow = ::GetWindow(window, GW_OWNER))
                s->out << ", owned by " << ClassOf(ownerWindow) << " \"" << TextOf(ownerWindow) << "\"";
            // #32770 is the dialog class, so a message box or dialog also shows what its labels
            // say.
            if (className == "#32770") s->out << ", says" << StaticTexts(window);
            s->out << "\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.count == 0) return "  (no top-level window)\n";
    return search.out.str();
}

CWaitNote::CWaitNote(std::string what) {
    Notes& notes = TheNotes();
    std::lock_guard<std::mutex> guard(notes.lock);
    m_id = ++notes.next;
    notes.open.emplace_back(m_id, std::move(what));
}

CWaitNote::~CWaitNote() {
    Notes& notes = TheNotes();
    std::lock_guard<std::mutex> guard(notes.lock);
    std::erase_if(notes.open, [this](const auto& note) { return note.first == m_id; });
}

std::string WaitNotes() {
    Notes& notes = TheNotes();
    std::lock_guard<std::mutex> guard(notes.lock);
    std::string text;
    for (const auto& note : notes.open) text += "  " + note.second + "\n";
    return text;
}

std::string DescribeStuckWait(const std::string& what, DWORD waitedMs, DWORD processId, const char* shotSuffix) {
    std::ostringstream out;
    // Milliseconds are shown as seconds, for example 2500 as "2.5 s".
    out << "gave up waiting for " << what << " after " << waitedMs / 1000.0 << " s\n";
    const std::string notes = WaitNotes();
    if (!notes.empty()) out << "waits open:\n" << notes;
    const DWORD self = ::GetCurrentProcessId();
    out << "windows of this process (" << self << "):\n" << DescribeWindows(self);
    // The second process is listed only when it differs, so this process never appears twice.
    if (processId != self) out << "windows of process " << processId << ":\n" << DescribeWindows(processId);
    // The screenshot is named "<test>-<suffix>", for example "Suite.Case-gave-up".
    const std::wstring shot = SaveScreenShot(Utf8ToWide(TestName() + "-" + shotSuffix));
    out << "screenshot: " << (shot.empty() ? "could not be taken" : WideToUtf8(shot)) << "\n";
    return out.str();
}

void ReportWaitTimeout(const std::string& what, DWORD waitedMs, DWORD processId) {
    // ADD_FAILURE does not return from the caller, so the code that waited carries on after the
    // report.
    ADD_FAILURE() << DescribeStuckWait(what, waitedMs, processId, "gave-up");
}

void AwaitOrEnd(HANDLE handle, const std::string& what, DWORD boundMs) {
    // Any result other than the handle being signalled, whether a time-out or a failed wait, leads
    // to the report.
    if (::WaitForSingleObject(handle, boundMs) == WAIT_OBJECT_0) return;
    ReportWaitTimeout(what, boundMs);
    // TerminateProcess runs no cleanup, so output still buffered in stdout is written out first.
    std::fflush(stdout);
    ::TerminateProcess(::GetCurrentProcess(), 87);
}

}  // namespace brelio::test
