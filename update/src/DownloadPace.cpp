/*
 * Judges a download's progress from repeated samples of the clock and the byte count; the checks
 * run in the order total time, stall, rate, and the first that fails names the verdict.
 */
#include "BrelioUpdate/DownloadPace.h"

DownloadPace CDownloadPace::Check(ULONGLONG now, ULONGLONG received) {
    if (received != m_received) {
        m_received = received;
        m_lastByte = now;
    }
    if (now - m_start >= kTimeLimitMs) return DownloadPace::kTooLong;
    if (now - m_lastByte >= kStallLimitMs) return DownloadPace::kStalled;
    // The rate is judged once per window, against the bytes received since the window began; a
    // window that passes starts the next.
    if (now - m_windowStart >= kRateWindowMs) {
        if (received - m_windowReceived < kMinBytesPerWindow) return DownloadPace::kTooSlow;
        m_windowStart = now;
        m_windowReceived = received;
    }
    return DownloadPace::kOn;
}

const wchar_t* CDownloadPace::Describe(DownloadPace pace) {
    switch (pace) {
        case DownloadPace::kStalled: return L"no data for too long";
        case DownloadPace::kTooSlow: return L"too slow";
        case DownloadPace::kTooLong: return L"out of time";
        default: return L"on";
    }
}
