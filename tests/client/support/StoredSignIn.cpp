#include "StoredSignIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BrelioCore/TextConvert.h"
#include "BrelioCore/UniqueHandle.h"
#include "BrelioServices/GlobalSettings.h"
#include "BrelioServices/RegistryLayout.h"
#include "BrelioServices/Settings.h"
#include "TellUntilGone.h"
#include "WaitReport.h"

namespace brelio::test {

std::wstring StoredAccountName(const StandinAccount& account) { return L"tester@" + Utf8ToWide(account.tenant); }

void RemoveSettings() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath); }

void StoreSignIn(const StandinAccount& account, const std::wstring& syncFolder, const StoredSignIn& how) {
    RemoveSettings();
    CSettings settings;
    ASSERT_GE(settings.LoadGlobal(), 0);
    ASSERT_EQ(settings.SetAccount(Utf8ToWide(account.tenant).c_str(), L"tester"), ERROR_SUCCESS);
    ASSERT_EQ(settings.LoadAccount(), S_OK);
    ASSERT_EQ(settings.SetRootDir(syncFolder.c_str()), S_OK);
    if (how.withSession) ASSERT_EQ(settings.SetSessionId(Utf8ToWide(account.session).c_str()), ERROR_SUCCESS);
    ASSERT_EQ(settings.SetAutoLogin(how.autoLogin), ERROR_SUCCESS);
    ASSERT_EQ(SetFirstRun(how.firstRun), ERROR_SUCCESS);
}

std::wstring ReadSettingText(const std::wstring& subkey, const wchar_t* name) {
    std::wstring path = kSettingsKeyPath;
    if (!subkey.empty()) path += L"\\" + subkey;
    wchar_t value[1024] = L"";
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

long ReadSettingNumber(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKeyPath, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return -1;
    return static_cast<long>(value);
}

void WriteSettingNumber(const wchar_t* name, DWORD value) {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKeyPath, name, REG_DWORD, &value, sizeof(value)),
              ERROR_SUCCESS);
}

void EndLeftoverPrograms() {
    // Only processes that show the program's windows: a test program that
    // runs beside this one (an update test's launcher, say) is left alone.
    std::vector<DWORD> showing;
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            wchar_t name[64] = L"";
            ::GetClassNameW(window, name, 64);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            auto* ids = reinterpret_cast<std::vector<DWORD>*>(param);
            if (wcsncmp(name, L"BrelioDrive.", 12) == 0 && owner != ::GetCurrentProcessId() &&
                std::find(ids->begin(), ids->end(), owner) == ids->end())
                ids->push_back(owner);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&showing));
    for (const DWORD id : showing) {
        const UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (!process) continue;
        std::printf("[ note ] a program showing BrelioDrive windows (process %lu) was still running; ended\n",
                    static_cast<unsigned long>(id));
        ::TerminateProcess(process.Get(), 99);
        if (::WaitForSingleObject(process.Get(), 10000) != WAIT_OBJECT_0)
            ReportWaitTimeout("a program left running to end", 10000, id);
    }
}

HWND FindTopWindow(const wchar_t* className, DWORD processId, WindowVisibility visibility) {
    struct Search {
        const wchar_t* className;
        DWORD processId;
        WindowVisibility visibility;
        HWND found;
    } search{className, processId, visibility, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t name[64] = L"";
            ::GetClassNameW(window, name, 64);
            if (wcscmp(name, s->className) != 0) return TRUE;
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (s->processId != 0 && owner != s->processId) return TRUE;
            if (s->visibility == WindowVisibility::VisibleOnly && !::IsWindowVisible(window)) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

namespace {

// False when a quit message came; it is put back for the caller's own check.
bool PumpWaiting() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
}

}  // namespace

bool PumpUntil(const char* what, const std::function<bool()>& condition, DWORD milliseconds) {
    CWaitNote note(what);
    const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
    for (;;) {
        if (condition()) return true;
        if (::GetTickCount64() >= deadline) {
            ReportWaitTimeout(what, milliseconds);
            return false;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        if (!PumpWaiting()) {
            if (condition()) return true;
            ADD_FAILURE() << "a quit message came while waiting for " << what;
            return false;
        }
    }
}

void PumpFor(DWORD milliseconds) {
    const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
    while (::GetTickCount64() < deadline) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        if (!PumpWaiting()) return;
    }
}

CWindowCloser::CWindowCloser(const wchar_t* className, DWORD processId, How how, DWORD boundMs)
    : m_className(className), m_processId(processId), m_how(how), m_boundMs(boundMs) {
    m_thread = ::CreateThread(nullptr, 0, &CWindowCloser::Watch, this, 0, nullptr);
}

CWindowCloser::~CWindowCloser() {
    ::InterlockedExchange(&m_stop, 1);
    // The watch sleeps 50 ms between rounds; a report it is writing takes
    // a screenshot at most.
    if (::WaitForSingleObject(m_thread, 30000) != WAIT_OBJECT_0) ADD_FAILURE() << "the window closer's thread did not end";
    ::CloseHandle(m_thread);
}

DWORD WINAPI CWindowCloser::Watch(void* param) {
    auto* self = static_cast<CWindowCloser*>(param);
    CTellUntilGone tell("a " + WideToUtf8(self->m_className) + " window to close", self->m_boundMs);
    while (::InterlockedCompareExchange(&self->m_stop, 0, 0) == 0) {
        struct Round {
            CWindowCloser* self;
            CTellUntilGone* tell;
        } round{self, &tell};
        ::EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* r = reinterpret_cast<Round*>(param);
                wchar_t name[64] = L"";
                ::GetClassNameW(window, name, 64);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (r->self->m_className != name || owner != r->self->m_processId || !::IsWindowVisible(window))
                    return TRUE;
                const CTellUntilGone::Tell tell = r->tell->Seen(window);
                if (tell == CTellUntilGone::Tell::kNot) return TRUE;
                // Counted before it is told: the window's thread may close it
                // and read the count before this thread runs again.
                if (tell == CTellUntilGone::Tell::kFirst) ::InterlockedIncrement(&r->self->m_closed);
                if (r->self->m_how == How::kEscapeKey) {
                    ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
                } else {
                    ::PostMessageW(window, WM_CLOSE, 0, 0);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&round));
        tell.EndRound();
        ::Sleep(50);
    }
    return 0;
}

}  // namespace brelio::test
