/*
 * Helpers for MonitorTest, which does file-system steps under a Sync folder and reads the
 * monitor's queue of changes as paths relative to that folder. Waits rely on probes: files written
 * until the monitor reports them, then added to the ignore list and left out of results.
 * StartMonitor must come before Run for Run to wait on new folders, since it clears the queue and
 * sets m_watching only after its root probe is seen. Changes drained while waiting go into
 * m_taken, and StopAndTake returns them with the rest of the queue, probes removed.
 */
#include "MonitorFixture.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "BrelioServices/RelativePath.h"

namespace brelio::test {

namespace {

// Upper bound, in milliseconds, for each probe wait and each wait for a folder report.
constexpr DWORD kWatchWait = 10000;

}  // namespace

void PrintTo(const Queued& change, std::ostream* out) {
    std::string name(change.name.begin(), change.name.end());
    *out << "{" << change.action << ", \"" << name << "\"" << (change.isFolder ? ", folder" : "") << "}";
}

// Pops until the queue is empty, turning each full path into one relative to `root`.
std::vector<Queued> TakeQueued(CFileChangeQueue& queue, const std::wstring& root) {
    std::vector<Queued> taken;
    std::unique_ptr<CFileChange> change;
    while (queue.Pop(change))
        taken.push_back({change->action, GetRelativePath(change->path.c_str(), root.c_str()), change->isFolder});
    return taken;
}

void MonitorTest::SetUp() {
    ASSERT_TRUE(m_folder.Create());
    m_root = m_folder / L"Sync";
    ASSERT_TRUE(::CreateDirectoryW(m_root.c_str(), nullptr));
}

void MonitorTest::TearDown() { EXPECT_EQ(m_monitor.Stop(4000), S_OK); }

void MonitorTest::Write(const std::wstring& relative, const std::string& bytes) {
    ASSERT_TRUE(WriteFileBytes(Local(relative), bytes)) << ::GetLastError();
}

void MonitorTest::MakeFolder(const std::wstring& relative) {
    ASSERT_TRUE(::CreateDirectoryW(Local(relative).c_str(), nullptr)) << ::GetLastError();
}

void MonitorTest::Rename(const std::wstring& from, const std::wstring& to) {
    ASSERT_TRUE(::MoveFileExW(Local(from).c_str(), Local(to).c_str(), MOVEFILE_REPLACE_EXISTING)) << ::GetLastError();
}

void MonitorTest::Remove(const std::wstring& relative) {
    const std::wstring path = Local(relative);
    const bool removed = (::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? ::RemoveDirectoryW(path.c_str())
                             : ::DeleteFileW(path.c_str());
    ASSERT_TRUE(removed) << ::GetLastError();
}

namespace {

// True when `path` lies inside folder `folder` (both relative, letter case
// aside, as the file system compares them).
bool IsInside(const wchar_t* path, const std::wstring& folder) {
    // Example: "New\\in.txt" in "New" has 10 > 3 characters and a backslash at index 3, so it is
    // inside; "Newer.txt" fails the backslash check, and "New" itself fails on length.
    return path != nullptr && ::wcslen(path) > folder.size() && path[folder.size()] == L'\\' &&
           ::_wcsnicmp(path, folder.c_str(), folder.size()) == 0;
}

}  // namespace

// Before any step that touches something inside a folder made earlier in these steps, waits until
// that folder was reported and a probe inside it was seen.
void MonitorTest::Run(const std::vector<Step>& steps) {
    // The folders these steps made that the monitor has not reported yet.
    std::vector<std::wstring> unreported;
    for (const Step& step : steps) {
        for (auto folder = unreported.begin(); folder != unreported.end();) {
            if (!IsInside(step.a, *folder) && !IsInside(step.b, *folder)) {
                ++folder;
                continue;
            }
            ASSERT_TRUE(WaitUntilFolderReported(*folder))
                << "the monitor never reported " << std::string(folder->begin(), folder->end()) << " made";
            // The report leaves before the monitor asks for the next events,
            // and a loaded Wine may take the new folder into the watch only
            // then: what is made inside it in between goes unseen. A probe
            // of its own tells when the watch covers it.
            ASSERT_TRUE(WaitUntilWatched(*folder, m_taken))
                << "the monitor never reported a file made in " << std::string(folder->begin(), folder->end());
            // A folder is waited on once; later steps inside it go ahead without waiting.
            folder = unreported.erase(folder);
        }
        // Folders are tracked only while watching, so steps run before StartMonitor never wait.
        if (step.op == 'd' && m_watching) unreported.push_back(step.a);
        switch (step.op) {
            case 'w': {
                // A write with no content writes "x"; given content is narrowed one character at a
                // time.
                const std::wstring bytes = step.b != nullptr ? step.b : L"x";
                Write(step.a, std::string(bytes.begin(), bytes.end()));
                break;
            }
            case 'd': MakeFolder(step.a); break;
            case 'r': Rename(step.a, step.b); break;
            case 'x': Remove(step.a); break;
            // FAIL returns from Run, so the steps after an unknown one are not done.
            default: FAIL() << "unknown step " << step.op;
        }
    }
}

void MonitorTest::StartMonitor() {
    ASSERT_EQ(m_monitor.Start(&m_queue, &m_ignoreList, &m_fullSync, m_root), S_OK);
    std::vector<Queued> others;
    // The root probe shows the watch is live before the queue is cleared and recording begins.
    ASSERT_TRUE(WaitUntilWatched(L"", others)) << "the monitor never reported its probe";
    ::Sleep(100);
    m_queue.Clear();
    m_taken.clear();
    m_watching = true;
}

bool MonitorTest::WaitUntilWatched(const std::wstring& folder, std::vector<Queued>& others) {
    // Written until the monitor reports it, then ignored; a name of its own
    // for every probe.
    static int probes = 0;
    // The static counter gives every probe a new name across all calls, so one probe's late report
    // is never taken for another's.
    const std::wstring name = L"watch-probe-" + std::to_wstring(++probes) + L".tmp";
    const std::wstring probe = folder.empty() ? name : folder + L"\\" + name;
    const ULONGLONG start = ::GetTickCount64();
    bool seen = false;
    // Each round writes fresh text (the tick count), so each write is a new change to report.
    while (!seen && ::GetTickCount64() - start < kWatchWait) {
        if (!WriteFileBytes(Local(probe), std::to_string(::GetTickCount64()))) return false;
        seen = WaitForReportOf(probe, others);
    }
    // The monitor may have read the probe's last events before it is
    // ignored: they are left out wherever they come.
    m_ignoreList.Add(probe.c_str());
    m_probes.push_back(probe);
    return seen;
}

bool MonitorTest::WaitForReportOf(const std::wstring& relative, std::vector<Queued>& others) {
    // Waits up to 100 ms, then drains the queue entirely; changes that are not probes go to
    // `others`, so nothing drained is lost.
    m_queue.Wait(100);
    bool seen = false;
    for (Queued& change : TakeQueued(m_queue, m_root)) {
        if (change.name == relative)
            seen = true;
        else if (!IsProbe(change.name))
            others.push_back(std::move(change));
    }
    return seen;
}

bool MonitorTest::IsProbe(const std::wstring& relative) const {
    return std::find(m_probes.begin(), m_probes.end(), relative) != m_probes.end();
}

void MonitorTest::StopMonitor() {
    m_watching = false;
    ASSERT_EQ(m_monitor.Stop(4000), S_OK);
}

std::vector<Queued> MonitorTest::StopAndTake() {
    StopMonitor();
    // m_taken is cleared after the move so it is surely empty for the next run.
    std::vector<Queued> taken = std::move(m_taken);
    m_taken.clear();
    for (Queued& change : TakeQueued(m_queue, m_root)) taken.push_back(std::move(change));
    // Probe reports are dropped from both m_taken's changes and the queue's remainder.
    std::erase_if(taken, [&](const Queued& change) { return IsProbe(change.name); });
    return taken;
}

bool MonitorTest::WaitUntilFolderReported(const std::wstring& relative) {
    // Only an added-folder report with this exact relative name counts.
    const Queued made{FILE_ACTION_ADDED, relative, true};
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        // Everything drained is kept in m_taken, so StopAndTake still returns it.
        for (Queued& change : TakeQueued(m_queue, m_root)) m_taken.push_back(std::move(change));
        if (std::find(m_taken.begin(), m_taken.end(), made) != m_taken.end()) return true;
        if (::GetTickCount64() - start >= kWatchWait) return false;
        m_queue.Wait(100);
    }
}

}  // namespace brelio::test
