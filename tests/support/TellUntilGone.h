#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace brelio::test {

// For a thread that watches for windows a test does not drive itself (a
// sign-in window to close, a box to answer): tells each window again until
// it is gone, since one message can reach a window before its loop takes
// it, or be eaten by a loop nested in it. A window still there after the
// bound fails the test with a report (what it waited for, the windows,
// a screenshot); a window of this process is then sent a quit message,
// which ends the modal loop it runs, so the test fails instead of hanging.
class CTellUntilGone {
public:
    enum class Tell { kNot, kFirst, kAgain };

    CTellUntilGone(std::string what, DWORD boundMs);

    // For every matching window of one round of the watch: whether to tell
    // it now, and whether for the first time.
    Tell Seen(HWND window);
    // After a round: forgets the windows that are gone and reports those
    // past the bound.
    void EndRound();

private:
    struct Told {
        HWND window;
        ULONGLONG first;
        ULONGLONG last;
        bool seen;
        bool reported;
    };

    std::string m_what;
    DWORD m_boundMs;
    std::vector<Told> m_told;
};

}  // namespace brelio::test
