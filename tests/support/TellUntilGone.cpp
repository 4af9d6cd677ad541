#include "TellUntilGone.h"

#include <algorithm>
#include <utility>

#include "WaitReport.h"

namespace brelio::test {
namespace {
// Often enough that a lost message costs little, seldom enough that a
// window busy with the first one is not flooded.
constexpr ULONGLONG kAgainMs = 1000;
}  // namespace

CTellUntilGone::CTellUntilGone(std::string what, DWORD boundMs) : m_what(std::move(what)), m_boundMs(boundMs) {}

CTellUntilGone::Tell CTellUntilGone::Seen(HWND window) {
    const ULONGLONG now = ::GetTickCount64();
    const auto told = std::find_if(m_told.begin(), m_told.end(), [&](const Told& t) { return t.window == window; });
    if (told == m_told.end()) {
        m_told.push_back({window, now, now, true, false});
        return Tell::kFirst;
    }
    told->seen = true;
    if (now - told->last < kAgainMs) return Tell::kNot;
    told->last = now;
    return Tell::kAgain;
}

void CTellUntilGone::EndRound() {
    // A closed window's handle may come back for a later one.
    std::erase_if(m_told, [](const Told& t) { return !::IsWindow(t.window); });
    const ULONGLONG now = ::GetTickCount64();
    for (Told& told : m_told) {
        const bool seen = std::exchange(told.seen, false);
        if (!seen || told.reported || now - told.first < m_boundMs) continue;
        told.reported = true;
        DWORD processId = 0;
        const DWORD thread = ::GetWindowThreadProcessId(told.window, &processId);
        ReportWaitTimeout(m_what, m_boundMs, processId);
        if (processId == ::GetCurrentProcessId()) ::PostThreadMessageW(thread, WM_QUIT, 0, 0);
    }
}

}  // namespace brelio::test
