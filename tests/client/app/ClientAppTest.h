#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "BrelioApp/DriveApp.h"
#include "BrelioApp/MainFrame.h"
#include "BrelioFramework/MessageLoop.h"
#include "PanelView.h"
#include "StandinTest.h"
#include "StoredSignIn.h"

namespace brelio::test {

// The application object of this test process, started as the program
// starts it, for the stand-in account signed in earlier: real registry,
// real database and folder, real windows under the test display.
class ClientAppTest : public StandinTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // What an earlier run left in the registry: by default a kept sign-in
    // of the stand-in account with the test's folder.
    virtual void StoreSettings() { StoreSignIn(m_account, m_folder.Path()); }
    // Signs in with the stored session and makes the main frame (hidden).
    void SignInWithFrame();
    HWND Frame() const { return CDriveApp::GetInstance()->GetMainFrameWindow(); }
    // The frame's tray icon is in the notification area.
    bool TrayIconPresent() const;
    // The exit code of the quit message, once the frame has gone.
    int PumpUntilQuit();
    // Runs the program's whole loop with `step` called on its thread every
    // 100 ms until it says it is done. A run that has not ended by the
    // bound (a window that never shows, a step that never holds) fails the
    // test with a report, and is ended by closing its windows and asking
    // the frame to exit, again and again, so that it never hangs.
    int RunWithSteps(const char* what, std::function<bool()> step, DWORD boundMs = 120000);
    static bool RunTimedOut() { return s_run.timedOut; }

    CDriveApp* m_app = nullptr;
    struct BoundedRun {
        std::function<bool()> step;
        std::string what;
        ULONGLONG started = 0;
        DWORD boundMs = 0;
        bool timedOut = false;
    };
    static void CALLBACK RunTick(HWND, UINT, UINT_PTR, DWORD);
    static BoundedRun s_run;

    WTL::CMessageLoop m_loop;
    CPanelView m_panel;
};

}  // namespace brelio::test
