// Linked into every test program: a test that outlives its bound is ended
// here, well before ctest would kill the whole program in silence, with
// what it waited for, the windows of the process and a screenshot.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "WaitReport.h"

namespace brelio::test {
namespace {

// Half of ctest's bound for a test, so that the report always comes first.
constexpr DWORD kDefaultBoundSeconds = 300;
// The exit code of a program the watchdog ended.
constexpr UINT kWatchdogExitCode = 86;

DWORD BoundSeconds() {
    // Long seed runs started by hand raise it.
    const char* text = std::getenv("BRELIO_TEST_WATCHDOG_SECONDS");
    if (text == nullptr || *text == '\0') return kDefaultBoundSeconds;
    const long seconds = std::strtol(text, nullptr, 10);
    return seconds > 0 ? static_cast<DWORD>(seconds) : kDefaultBoundSeconds;
}

// The bound's state outlives the listener, which gtest deletes as the
// program ends while the watching thread may still be waiting.
class Bound {
public:
    void Start(std::string test) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_test = std::move(test);
        m_started = ::GetTickCount64();
        if (m_armed == nullptr) m_armed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (m_thread == nullptr) m_thread = ::CreateThread(nullptr, 0, &Bound::Watch, this, 0, nullptr);
        ::SetEvent(m_armed);
    }
    void Stop() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_test.clear();
        if (m_armed != nullptr) ::SetEvent(m_armed);
    }

private:
    static DWORD WINAPI Watch(void* param) {
        static_cast<Bound*>(param)->Run();
        return 0;
    }

    void Run() {
        const ULONGLONG bound = static_cast<ULONGLONG>(BoundSeconds()) * 1000;
        for (;;) {
            DWORD wait = INFINITE;
            std::string test;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (!m_test.empty()) {
                    const ULONGLONG elapsed = ::GetTickCount64() - m_started;
                    if (elapsed >= bound) {
                        test = m_test;
                    } else {
                        wait = static_cast<DWORD>(bound - elapsed);
                    }
                }
            }
            if (!test.empty()) End(test, static_cast<DWORD>(bound));
            ::WaitForSingleObject(m_armed, wait);
        }
    }

    [[noreturn]] static void End(const std::string& test, DWORD boundMs) {
        const std::string report = DescribeStuckWait("the test to end", boundMs, ::GetCurrentProcessId(), "watchdog");
        std::fprintf(stdout, "\n[ WATCHDOG ] %s ran past its bound of %lu s and is ended as failed\n%s[  FAILED  ] %s\n",
                     test.c_str(), static_cast<unsigned long>(boundMs / 1000), report.c_str(), test.c_str());
        std::fflush(stdout);
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), kWatchdogExitCode);
        for (;;) ::Sleep(1000);
    }

    std::mutex m_lock;
    std::string m_test;
    ULONGLONG m_started = 0;
    HANDLE m_armed = nullptr;
    HANDLE m_thread = nullptr;
};

class Watchdog : public testing::EmptyTestEventListener {
public:
    explicit Watchdog(Bound* bound) : m_bound(bound) {}
    void OnTestStart(const testing::TestInfo& test) override {
        m_bound->Start(std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestEnd(const testing::TestInfo&) override { m_bound->Stop(); }

private:
    Bound* m_bound;
};

[[maybe_unused]] const bool kRegistered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(new Bound));
    return true;
}();

}  // namespace
}  // namespace brelio::test
