#pragma once
#include <windows.h>

// The bounds of the cabinet download. The cabinet comes while the user
// waits before a small window that cannot be closed: a host that stops
// sending, or sends too slowly to be done in reasonable time, ends it.
enum class DownloadPace { kOn, kStalled, kTooSlow, kTooLong };

class CDownloadPace {
public:
    // No byte for this long: the host has stopped sending.
    static constexpr ULONGLONG kStallLimitMs = 10000;
    // Fewer bytes than this within any window of the rate: at 16 KiB/s, a
    // cabinet of ours (some megabytes) takes minutes.
    static constexpr ULONGLONG kRateWindowMs = 20000;
    static constexpr ULONGLONG kMinBytesPerWindow = 320 << 10;
    // The whole download, however it goes.
    static constexpr ULONGLONG kTimeLimitMs = 30 * 60 * 1000;

    // The download begins at `now` (milliseconds of a steady clock).
    explicit CDownloadPace(ULONGLONG now) : m_start(now), m_lastByte(now), m_windowStart(now) {}

    // Whether a download that has `received` bytes at `now` may go on.
    DownloadPace Check(ULONGLONG now, ULONGLONG received);
    // What the verdict means, for the log.
    static const wchar_t* Describe(DownloadPace pace);

private:
    ULONGLONG m_start;
    ULONGLONG m_lastByte;
    ULONGLONG m_received = 0;
    ULONGLONG m_windowStart;
    ULONGLONG m_windowReceived = 0;
};
