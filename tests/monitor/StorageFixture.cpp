/*
 * Builds the storage-update fixture on top of the monitor fixture. SetUp clears the settings key
 * and opens a test database guarded by a mutex whose name is new for each test. TearDown runs the
 * monitor's teardown first, then stops the storage thread if it still runs, then removes the
 * database and the key. While the storage thread runs, it drains the queue, so the two wait
 * overrides look for reports in the change table instead of the queue. Changes opens a fresh
 * CLocalStorage on the database for each read.
 */
#include "StorageFixture.h"

#include <algorithm>

#include "BrelioServices/LocalStorage.h"
#include "BrelioServices/RegistryLayout.h"

namespace brelio::test {

namespace {

// The result is not checked, so a key that is already gone does not fail SetUp or TearDown.
void DeleteSettingsKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath); }

// Copies each wchar_t into a char, so only ASCII names print as written; it is used only in
// failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

// The old name is printed only for rows that have one, as a rename does: {"b.txt", action 4, id 7,
// from "a.txt"}.
void PrintTo(const ChangeRow& row, std::ostream* out) {
    *out << "{\"" << Narrow(row.name) << "\", action " << row.action << ", id " << row.fileId;
    if (!row.oldName.empty()) *out << ", from \"" << Narrow(row.oldName) << "\"";
    *out << "}";
}

void StorageUpdateTest::SetUp() {
    MonitorTest::SetUp();
    DeleteSettingsKey();
    // The counter carries across the tests of the process, so each SetUp gets a new name, e.g.
    // BrelioMonitorTestMutex-1234-1, then -2. The process id keeps test processes that run side by
    // side apart.
    static int mutexes = 0;
    const std::wstring mutexName = L"BrelioMonitorTestMutex-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(++mutexes);
    ASSERT_NO_FATAL_FAILURE(SetUpDatabase(m_folder.Path(), mutexName.c_str()));
}

void StorageUpdateTest::TearDown() {
    // The storage thread is stopped only when a test left it running, because StopStorage asserts
    // that Close succeeds.
    MonitorTest::TearDown();
    if (m_storage.IsRunning()) StopStorage();
    TearDownDatabase();
    DeleteSettingsKey();
}

void StorageUpdateTest::SetSyncIdleTime(DWORD milliseconds) {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKeyPath, kSyncIdleTimeValue, REG_DWORD, &milliseconds,
                                sizeof(milliseconds)),
              ERROR_SUCCESS);
}

StorageUpdateSettings StorageUpdateTest::Settings(const CSyncFolderList* selection) const {
    StorageUpdateSettings settings;
    settings.syncRoot = m_root;
    settings.databasePath = m_database;
    // Settings is const but the settings take a non-const pointer. The mutex is the fixture's own
    // and lives as long as the test.
    settings.storageMutex = const_cast<CNamedMutex*>(&m_mutex);
    settings.selectedFolders = selection;
    return settings;
}

void StorageUpdateTest::StartStorage(const CSyncFolderList* selection) {
    ASSERT_EQ(m_storage.Start(&m_queue, &m_ignoreList, &m_partialSync, &m_fullSync, Settings(selection)), S_OK);
}

void StorageUpdateTest::StartStorageWaiting() {
    ASSERT_NO_FATAL_FAILURE(StartStorage());
    // The thread logs its start and goes straight into its first wait.
    ASSERT_TRUE(WaitFor([&] { return LogText().find("StorageUpdateThread started") != std::string::npos; }));
}

void StorageUpdateTest::Queue(const std::wstring& relative, int action, bool isFolder) {
    m_queue.Enqueue(Local(relative).c_str(), action, isFolder);
}

void StorageUpdateTest::StopStorage() {
    // An empty path with FILE_CHANGE_STOP is the stop request. Signal wakes the thread so it
    // drains up to that request, and Close then waits at most 4000 ms.
    m_queue.Enqueue(L"", FILE_CHANGE_STOP, false);
    m_queue.Signal();
    ASSERT_EQ(m_storage.Close(4000), S_OK);
}

void StorageUpdateTest::StartThreads() {
    StartMonitor();
    StartStorage();
}

void StorageUpdateTest::StopThreads() {
    StopMonitor();
    StopStorage();
}

bool StorageUpdateTest::WaitUntilFolderReported(const std::wstring& relative) {
    // Without the storage thread, the monitor's changes stay on the queue, so the base class waits
    // there. With the thread running, the folder counts as reported once a row with its name and
    // the added action appears.
    if (!m_storage.IsRunning()) return MonitorTest::WaitUntilFolderReported(relative);
    return WaitFor([&] {
        for (const ChangeRow& change : Changes())
            if (change.name == relative && change.action == CHANGE_ACTION_ADDED) return true;
        return false;
    });
}

bool StorageUpdateTest::WaitForReportOf(const std::wstring& relative, std::vector<Queued>& others) {
    if (!m_storage.IsRunning()) return MonitorTest::WaitForReportOf(relative, others);
    // The storage thread takes the monitor's changes off the queue: a
    // report is a row of the change table. A probe is waited for before it
    // counts as one, so its rows are still read here.
    return WaitFor(
        [&] {
            const std::vector<ChangeRow> changes = Changes();
            // Any row with the name counts, whatever its action. The 100 ms bound keeps this to a
            // moment, as the base class's wait is meant to.
            return std::any_of(changes.begin(), changes.end(),
                               [&](const ChangeRow& change) { return change.name == relative; });
        },
        100);
}

std::vector<ChangeRow> StorageUpdateTest::Changes() {
    ChangeRecordList records;
    CLocalStorage storage(&m_mutex, m_database.c_str(), m_root.c_str());
    // EXPECT rather than ASSERT, because the method returns a value: a failed read is reported and
    // the method goes on with whatever records holds.
    EXPECT_EQ(storage.GetChanges(records, false), S_OK);
    std::vector<ChangeRow> rows;
    // A probe's rows are the fixture's own, recorded before it was ignored.
    for (const ChangeRecord& record : records)
        if (!IsProbe(record.name)) rows.push_back({record.name, record.action, record.file_id, record.old_name});
    return rows;
}

bool StorageUpdateTest::WaitFor(const std::function<bool()>& condition, DWORD milliseconds) {
    // The condition is tested before the clock, so a condition that already holds returns true
    // even with a 0 ms bound. Polling every 20 ms can overrun the bound by about one sleep plus
    // one test of the condition.
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        if (condition()) return true;
        if (::GetTickCount64() - start >= milliseconds) return false;
        ::Sleep(20);
    }
}

}  // namespace brelio::test
