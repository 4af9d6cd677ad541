// When the cabinet download is stopped, from the bytes it has at each look.
#include <gtest/gtest.h>

#include <functional>

#include "BrelioUpdate/DownloadPace.h"

namespace {

constexpr ULONGLONG kLookMs = 250;  // as often as the download looks
constexpr ULONGLONG kKiB = 1024;

struct Outcome {
    DownloadPace pace = DownloadPace::kOn;
    ULONGLONG atMs = 0;  // when it was stopped, or when the body was whole
};

// Looks at a download whose byte count at each moment `bytesAt` gives,
// until it is stopped or all `size` bytes are there.
Outcome Follow(const std::function<ULONGLONG(ULONGLONG)>& bytesAt, ULONGLONG size) {
    CDownloadPace pace(0);
    for (ULONGLONG now = kLookMs;; now += kLookMs) {
        const ULONGLONG received = bytesAt(now) < size ? bytesAt(now) : size;
        const DownloadPace verdict = pace.Check(now, received);
        if (verdict != DownloadPace::kOn || received == size) return {verdict, now};
    }
}

TEST(DownloadPace, AStallASlowPaceOrTheWholeTimeStopsTheDownload) {
    const auto steady = [](ULONGLONG bytesPerSecond) {
        return [bytesPerSecond](ULONGLONG ms) { return ms * bytesPerSecond / 1000; };
    };
    const auto fastThen = [](ULONGLONG untilMs, std::function<ULONGLONG(ULONGLONG)> after) {
        return [untilMs, after](ULONGLONG ms) {
            const ULONGLONG fast = (ms < untilMs ? ms : untilMs) * 1024 * kKiB / 1000;
            return ms < untilMs ? fast : fast + after(ms - untilMs);
        };
    };
    const struct {
        const char* what;
        std::function<ULONGLONG(ULONGLONG)> bytesAt;
        ULONGLONG size;
        DownloadPace pace;
        ULONGLONG fromMs;
        ULONGLONG toMs;
    } cases[] = {
        {"20 MiB at 64 KiB/s arrives whole", steady(64 * kKiB), 20 << 20, DownloadPace::kOn, 320000, 320250},
        {"nothing at all", steady(0), 1 << 20, DownloadPace::kStalled, 10000, 10000},
        {"a fast start, then nothing", fastThen(5000, steady(0)), 20 << 20, DownloadPace::kStalled, 15000, 15000},
        {"64 bytes a second", steady(64), 20 << 20, DownloadPace::kTooSlow, 20000, 20000},
        {"a fast start, then 64 bytes a second", fastThen(10000, steady(64)), 64 << 20, DownloadPace::kTooSlow,
         40000, 40000},
        {"just over the slowest pace, for ever", steady(17 * kKiB), 256 << 20, DownloadPace::kTooLong, 1800000,
         1800000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Follow(c.bytesAt, c.size);
        EXPECT_EQ(outcome.pace, c.pace) << CDownloadPace::Describe(outcome.pace);
        EXPECT_GE(outcome.atMs, c.fromMs);
        EXPECT_LE(outcome.atMs, c.toMs);
    }
}

}  // namespace
