/*
 * Hosts the real application object inside a test. SetUp ends leftover programs, stores the
 * settings, registers a message loop, initialises the app and sends sync notifications to a panel.
 * TearDown undoes this in order: it destroys the frame and stops the sync threads before Term,
 * then empties the panel and the queue, and finally deletes the database and settings.
 * RunWithSteps runs the app's own loop while a thread timer drives RunTick through the shared
 * s_run. PumpUntilQuit instead pumps its own loop until WM_QUIT arrives or 60 seconds pass.
 */
#include "ClientAppTest.h"

#include <shellapi.h>

#include "BrelioApp/ResourceIds.h"
#include "BrelioFramework/AppModule.h"
#include "BrelioSync/SyncManager.h"
#include "WaitReport.h"

namespace brelio::test {

// Static because a thread-timer callback gets no object pointer. It is the only state that
// RunWithSteps and RunTick share.
ClientAppTest::BoundedRun ClientAppTest::s_run;

void ClientAppTest::SetUp() {
    StandinTest::SetUp();
    EndLeftoverPrograms();
    StoreSettings();
    WTL::GetAppModule().AddMessageLoop(&m_loop);
    m_app = CDriveApp::GetInstance();
    // Init's result is tested as an HRESULT, so any non-negative value counts as success.
    ASSERT_GE(m_app->Init(::GetModuleHandleW(nullptr)), 0);
    m_app->GetSyncManager()->SetNotifyView(&m_panel);
}

void ClientAppTest::TearDown() {
    if (const HWND frame = Frame()) ::DestroyWindow(frame);
    m_app->StopSyncThreads();
    // The path is read now because the app is terminated and destroyed before the file is deleted.
    const std::wstring database = m_app->GetSettings().GetLocalStoragePath();
    m_app->Term();
    CDriveApp::DestroyInstance();
    m_panel.Drain();
    MSG msg;
    // Drops messages left over from this test so that none reach the next test's loop.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    WTL::GetAppModule().RemoveMessageLoop();
    if (!database.empty()) ::DeleteFileW(database.c_str());
    RemoveSettings();
    StandinTest::TearDown();
}

void ClientAppTest::SignInWithFrame() {
    ASSERT_TRUE(m_app->Login(nullptr));
    ASSERT_NE(m_app->CreateMainFrame(SW_HIDE), nullptr);
}

bool ClientAppTest::TrayIconPresent() const {
    // Changing the tip of an icon that is not there fails.
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = Frame();
    data.uID = 1;
    data.uFlags = NIF_GUID | NIF_TIP;
    data.guidItem = CMainFrame::kTrayIconId;
    ::lstrcpynW(data.szTip, L"Brelio! Drive", 64);
    return data.hWnd != nullptr && ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

int ClientAppTest::PumpUntilQuit() {
    constexpr DWORD kBound = 60000;
    CWaitNote note("the program's quit message");
    const ULONGLONG deadline = ::GetTickCount64() + kBound;
    MSG msg;
    while (::GetTickCount64() < deadline) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    ReportWaitTimeout("the program's quit message", kBound);
    // Returned only after the timeout has been reported.
    return -1000;
}

int ClientAppTest::RunWithSteps(const char* what, std::function<bool()> step, DWORD boundMs) {
    // Resets timedOut and the start time so that an earlier run's timeout does not carry over.
    s_run = {std::move(step), what, ::GetTickCount64(), boundMs, false};
    CWaitNote note(what);
    // A timer with no window fires through the thread's message loop, here the one inside Run,
    // every 100 ms.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, &ClientAppTest::RunTick);
    const int code = m_app->Run(&m_loop, SW_HIDE);
    ::KillTimer(nullptr, timer);
    // Cleared so that no later tick calls a step whose captured locals are gone.
    s_run.step = nullptr;
    return code;
}

void CALLBACK ClientAppTest::RunTick(HWND, UINT, UINT_PTR, DWORD) {
    // Once the step returns true it is dropped, and later ticks only check the bound.
    if (s_run.step && s_run.step()) s_run.step = nullptr;
    // Also after the last step: the run must still end by itself.
    if (::GetTickCount64() - s_run.started < s_run.boundMs) return;
    // Ticks keep coming after the bound is passed, so the timeout is reported only once.
    if (!s_run.timedOut) {
        s_run.timedOut = true;
        ReportWaitTimeout(s_run.what, s_run.boundMs);
    }
    // Posted on every tick past the bound until Run returns, which covers a window that ignores
    // one request or shows up late.
    for (const wchar_t* className : {L"BrelioDrive.OptionsWnd", L"BrelioDrive.LoginWnd", L"BrelioDrive.TenantWnd"}) {
        if (const HWND window = FindTopWindow(className, ::GetCurrentProcessId(), WindowVisibility::VisibleOnly))
            ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (const HWND frame = CDriveApp::GetInstance()->GetMainFrameWindow())
        ::PostMessageW(frame, WM_COMMAND, ID_APP_EXIT, 0);
}

}  // namespace brelio::test
