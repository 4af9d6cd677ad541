/*
 * Tests the event and thread wrappers: an event's waits and resets, a thread object's handle while
 * its thread runs and after, and its destructor waiting for the thread. Each thread runs
 * WaitForEvent, which blocks until the test sets its event. It then returns 7, so the exit code
 * shows the function ran to its end.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "BrelioCore/JXEvent.h"
#include "BrelioCore/JXThread.h"
#include "BrelioCore/UniqueHandle.h"

namespace {

// Thread body shared by the thread tests: the event passed in is its only way to end, so a test
// controls exactly when the thread may finish.
DWORD WINAPI WaitForEvent(void* param) {
    // Set by the test long before this bound.
    static_cast<CJXEvent*>(param)->Wait(60000);
    return 7;
}

TEST(JXEvent, WaitGivesZeroWhenSetAndTimeoutWhenNot) {
    // The first argument makes the event manual-reset and the second makes it start set, as the
    // two Wait(0) calls returning 0 show.
    CJXEvent event(true, true, nullptr);
    EXPECT_EQ(event.Wait(0), 0u);
    EXPECT_EQ(event.Wait(0), 0u) << "a manual-reset event stays set";
    ASSERT_TRUE(event.ResetEvent());
    // 258 is WAIT_TIMEOUT: after the reset, a zero wait finds the event unset.
    EXPECT_EQ(event.Wait(0), 258u);
    ASSERT_TRUE(event.SetEvent());
    EXPECT_EQ(::WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "usable as a plain handle";
}

TEST(JXEvent, AutoResetEventIsConsumedByOneWait) {
    // Auto-reset and starting set: the first zero wait takes the signal, so the second times out.
    CJXEvent event(false, true, nullptr);
    EXPECT_EQ(event.Wait(0), 0u);
    EXPECT_EQ(event.Wait(0), 258u);
}

TEST(JXThread, CloseKeepsTheHandleOfAThreadStillRunning) {
    // Manual-reset and unset, so the thread blocks until the test sets it.
    CJXEvent release(true, false, nullptr);
    CJXThread thread;
    EXPECT_EQ(thread.GetThreadHandle(), nullptr);
    ASSERT_EQ(thread.Create(WaitForEvent, &release, 0), S_OK);
    EXPECT_NE(thread.GetThreadHandle(), nullptr);
    // The event is not set yet, so the 20 ms wait runs out and Close reports the timeout as an
    // HRESULT.
    EXPECT_EQ(thread.Close(20), HRESULT_FROM_WIN32(WAIT_TIMEOUT));
    EXPECT_NE(thread.GetThreadHandle(), nullptr) << "the live thread's handle is kept";
    // Create refuses with ERROR_BUSY while the thread it holds still runs.
    EXPECT_EQ(thread.Create(WaitForEvent, &release, 0), HRESULT_FROM_WIN32(ERROR_BUSY))
        << "no second thread on an object whose thread still runs";
    release.SetEvent();
    EXPECT_EQ(thread.Close(5000), S_OK);
    EXPECT_EQ(thread.GetThreadHandle(), nullptr);
    EXPECT_EQ(thread.Create(WaitForEvent, &release, 0), S_OK) << "the object can run again once its thread ended";
    EXPECT_EQ(thread.Close(5000), S_OK);
}

TEST(JXThread, DestructorWaitsForItsThread) {
    CJXEvent release(true, false, nullptr);
    brelio::UniqueKernelHandle copy;
    {
        auto* thread = new CJXThread();
        ASSERT_EQ(thread->Create(WaitForEvent, &release, 0), S_OK);
        // A duplicate of the thread's handle outlives the object, so the thread's state and exit
        // code can be read after the delete.
        ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), thread->GetThreadHandle(), ::GetCurrentProcess(),
                                      copy.Put(), 0, FALSE, DUPLICATE_SAME_ACCESS));
        // Let the thread go a little later, from another thread, so that the
        // destructor below has to wait for it.
        CJXThread releaser;
        ASSERT_EQ(releaser.Create(
                      [](void* param) -> DWORD {
                          ::Sleep(100);
                          static_cast<CJXEvent*>(param)->SetEvent();
                          return 0;
                      },
                      &release, 0),
                  S_OK);
        // The releaser sets the event about 100 ms later, so this delete has to block until the
        // thread returns.
        delete thread;
        EXPECT_EQ(::WaitForSingleObject(copy.Get(), 0), WAIT_OBJECT_0) << "the thread had ended when its object went";
    }
    DWORD code = 0;
    ::GetExitCodeThread(copy.Get(), &code);
    // Exit code 7 shows that WaitForEvent returned normally.
    EXPECT_EQ(code, 7u);
}

}  // namespace
