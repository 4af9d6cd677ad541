// The watchdog every test program carries: a test that outlives its bound
// is ended as failed with what it waited for, the windows of its process
// and a screenshot, rather than running on until ctest kills it in silence.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BrelioCore/TextConvert.h"
#include "BrelioCore/UniqueHandle.h"
#include "RunBound.h"
#include "TempFolder.h"
#include "TestWindows.h"
#include "WaitReport.h"

using namespace brelio::test;

namespace {

constexpr wchar_t kStuckClass[] = L"BrelioTest.Stuck";
constexpr char kStuckTest[] = "Watchdog.DISABLED_NeverEnds";

// Runs this program again for one disabled test with the watchdog's bound
// set, its output into `output`; the child's exit code.
DWORD RunStuckCopy(const char* test, const wchar_t* watchdogSeconds, const std::wstring& output) {
    wchar_t self[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                               brelio::Utf8ToWide(test);
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    brelio::UniqueKernelHandle file(::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 0xFFFFFFFF;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file.Get();
    startup.hStdError = file.Get();
    ::SetEnvironmentVariableW(L"BRELIO_TEST_WATCHDOG_SECONDS", watchdogSeconds);
    PROCESS_INFORMATION info = {};
    const BOOL started = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &info);
    ::SetEnvironmentVariableW(L"BRELIO_TEST_WATCHDOG_SECONDS", nullptr);
    if (!started) return 0xFFFFFFFF;
    brelio::UniqueKernelHandle process(info.hProcess), thread(info.hThread);
    constexpr DWORD kChildBound = 60000;
    if (::WaitForSingleObject(process.Get(), kChildBound) != WAIT_OBJECT_0) {
        ReportWaitTimeout("the stuck copy to be ended by its watchdog", kChildBound, info.dwProcessId);
        ::TerminateProcess(process.Get(), 1);
        return 0xFFFFFFFF;
    }
    DWORD code = 0xFFFFFFFF;
    ::GetExitCodeProcess(process.Get(), &code);
    return code;
}

std::string LineAfter(const std::string& text, const std::string& prefix) {
    const size_t at = text.find(prefix);
    if (at == std::string::npos) return {};
    const size_t start = at + prefix.size();
    const size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

TEST(Watchdog, EndsATestThatNeverEndsAndLeavesItsWindowsAndAScreenshot) {
    CTempFolder folder;
    ASSERT_TRUE(folder.Create());
    const std::wstring output = folder / L"stuck.txt";
    const DWORD code = RunStuckCopy(kStuckTest, L"2", output);
    const std::string text = ReadFileBytes(output);
    EXPECT_EQ(code, 86u) << text;
    EXPECT_NE(text.find(std::string("[ WATCHDOG ] ") + kStuckTest + " ran past its bound of 2 s"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  a step that never comes"), std::string::npos) << "the wait it was in\n" << text;
    EXPECT_NE(text.find("BrelioTest.Stuck \"a window left open\" visible"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("[  FAILED  ] ") + kStuckTest), std::string::npos) << text;
    const std::string shot = LineAfter(text, "screenshot: ");
    ASSERT_FALSE(shot.empty()) << text;
    EXPECT_NE(::GetFileAttributesW(brelio::Utf8ToWide(shot).c_str()), INVALID_FILE_ATTRIBUTES) << shot;
}

// Run only by the test above, in a copy of this program.
TEST(Watchdog, DISABLED_NeverEnds) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kStuckClass;
    ASSERT_NE(::RegisterClassExW(&wc), 0);
    const HWND window = ::CreateWindowExW(0, kStuckClass, L"a window left open", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                          100, 320, 200, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    CWaitNote note("a step that never comes");
    for (;;) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
}

// A modal run that nothing ends fails at its own bound, long before the
// watchdog's: the report names the run and the window, and the run is
// ended so that the test goes on to its end.
TEST(RunBound, EndsAModalRunNobodyEndsAndTheTestFailsWithItsReport) {
    CTempFolder folder;
    ASSERT_TRUE(folder.Create());
    const std::wstring output = folder / L"stuck-run.txt";
    const DWORD code = RunStuckCopy("RunBound.DISABLED_ModalRunNobodyEnds", L"30", output);
    const std::string text = ReadFileBytes(output);
    EXPECT_EQ(code, 1u) << "a failed test, not the watchdog's end\n" << text;
    EXPECT_NE(text.find("gave up waiting for the scripted window's run after 1 s"), std::string::npos) << text;
    EXPECT_NE(text.find("BrelioTest.ScriptedModal \"modal\" visible"), std::string::npos) << text;
    EXPECT_NE(text.find("after the run"), std::string::npos) << "the test went on\n" << text;
    EXPECT_EQ(text.find("[ WATCHDOG ]"), std::string::npos) << text;
}

// Run only by the test above, in a copy of this program.
TEST(RunBound, DISABLED_ModalRunNobodyEnds) {
    CScriptedModal modal;
    ASSERT_NE(modal.Create(nullptr), nullptr);
    {
        const CRunBound bound("the scripted window's run", 1000);
        (void)modal.DoModal(nullptr, ::GetDesktopWindow(), SW_SHOW);
    }
    std::printf("after the run\n");
    MSG quit;
    EXPECT_FALSE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the bound's quit message is taken back";
}
