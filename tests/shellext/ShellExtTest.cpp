/*
 * Gives the shell extension tests their shared helpers: paths of the built and recording
 * extensions and of the overlay library kept beside each, writers of the per-user settings and
 * account values, and a wrapper that calls the library's own registration exports for a scope. It
 * can hold the local storage mutex from another thread, and it can run one test in a copied child
 * program and read the child's XML report for that test's outcome. The ShellExtTest fixture
 * registers the extension and starts COM in SetUp, then ends COM and unregisters in TearDown, in
 * that order. In between it creates handlers and reaches the loaded overlay library through its
 * exports to read the last recorded call, set the answer and release a stall.
 */
#include "ShellExtTest.h"

#include <shlwapi.h>

#include <iostream>

#include "BrelioServices/NamedMutex.h"
#include "BrelioServices/RegistryKey.h"
#include "BrelioServices/RegistryLayout.h"
#include "TempFolder.h"
#include "WaitReport.h"

namespace brelio::test {

namespace {

constexpr wchar_t kTestAccount[] = L"overlay@tenant";

using RegistrationEntry = HRESULT(WINAPI*)();

// Keeps the extension path up to and including its last backslash and appends the name, so
// "C:\out\ext.dll" with "x.dll" gives "C:\out\x.dll"; a path with no backslash gives npos + 1 = 0
// and so only the name.
std::wstring BesideExtension(const std::wstring& extension, const wchar_t* name) {
    std::wstring path = extension;
    path.resize(path.find_last_of(L'\\') + 1);
    return path + name;
}

// Loads the library and calls one parameterless export; a failed load gives the HRESULT of the
// last Win32 error, and a missing export gives E_NOINTERFACE without any call.
HRESULT CallEntry(const std::wstring& library, const char* name) {
    UniqueModule module(::LoadLibraryW(library.c_str()));
    if (!module) return HRESULT_FROM_WIN32(::GetLastError());
    auto entry = reinterpret_cast<RegistrationEntry>(reinterpret_cast<void*>(::GetProcAddress(module.Get(), name)));
    return entry ? entry() : E_NOINTERFACE;
}

std::wstring AccountKeyPath() { return std::wstring(kSettingsKeyPath) + L"\\" + kTestAccount; }

}  // namespace

std::wstring BuiltExtensionPath() { return BRELIO_BUILT_SHELLEXT; }
std::wstring BuiltOverlayLibraryPath() { return BesideExtension(BRELIO_BUILT_SHELLEXT, L"BrelioIconOverlay.dll"); }
std::wstring RecordingExtensionPath() { return BRELIO_RECORDING_SHELLEXT; }
std::wstring RecordingOverlayLibraryPath() {
    return BesideExtension(BRELIO_RECORDING_SHELLEXT, L"BrelioIconOverlay.dll");
}

// {674EE7F9-...}, {75EDD935-...}, {55A58614-...}: the extension's classes.
static const CLSID kClsid1 = {0x674EE7F9, 0x1DB7, 0x4F2D, {0x82, 0x97, 0x42, 0x2D, 0x14, 0x6A, 0x22, 0xB6}};
static const CLSID kClsid2 = {0x75EDD935, 0x8785, 0x4822, {0xA3, 0x14, 0xC2, 0x0A, 0x02, 0xAA, 0x67, 0x37}};
static const CLSID kClsid3 = {0x55A58614, 0xCA10, 0x444D, {0x92, 0x11, 0xC2, 0xB3, 0x02, 0x5E, 0x05, 0xDB}};

// One row per handler class: the class, its text form, its description, its overlay name and a
// number; the overlay names keep their leading blanks, because the registration test reads them
// back and compares them exactly.
const HandlerClass kHandlerClasses[3] = {
    {&kClsid1, L"{674EE7F9-1DB7-4F2D-8297-422D146A22B6}", L"IconOverlay1Handler Class", L"    BrelioDrive1", 1},
    {&kClsid2, L"{75EDD935-8785-4822-A314-C20A02AA6737}", L"IconOverlay2Handler Class", L"    BrelioDrive2", 3},
    {&kClsid3, L"{55A58614-CA10-444D-9211-C2B3025E05DB}", L"IconOverlay3Handler Class", L"    BrelioDrive3", 2},
};
const wchar_t kLibidText[] = L"{01412D4E-D113-4DAB-8B97-752D984ED095}";
const wchar_t kOverlayIdentifiersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";

// The account name goes to the settings key itself, while the root and local storage values go to
// the account's own subkey; any failing step ends the function through ASSERT, so later values
// stay unwritten.
void WriteAccountSettings(const std::wstring& root, const std::wstring& storage) {
    UniqueRegistryKey settings, account;
    ASSERT_EQ(CreateRegistryKey(HKEY_CURRENT_USER, kSettingsKeyPath, KEY_WRITE, settings), ERROR_SUCCESS);
    ASSERT_EQ(WriteRegistryString(settings.Get(), kAccountValue, kTestAccount), ERROR_SUCCESS);
    ASSERT_EQ(CreateRegistryKey(HKEY_CURRENT_USER, AccountKeyPath().c_str(), KEY_WRITE, account), ERROR_SUCCESS);
    ASSERT_EQ(WriteRegistryString(account.Get(), kRootDirValue, root), ERROR_SUCCESS);
    ASSERT_EQ(WriteRegistryString(account.Get(), kLocalStorageValue, storage), ERROR_SUCCESS);
}

// Writes raw bytes of any type, so tests can store values of a wrong type or size; only the
// account value itself goes to the settings key, and every other name goes to the account's
// subkey.
void WriteAccountValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    UniqueRegistryKey key;
    const bool account = wcscmp(name, kAccountValue) != 0;
    ASSERT_EQ(CreateRegistryKey(HKEY_CURRENT_USER, account ? AccountKeyPath().c_str() : kSettingsKeyPath, KEY_WRITE,
                                key),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
}

// Each call writes one more than the value read, so the watched default value changes on every
// call; a read failure is ignored and counts from the 0 that value starts at.
void TouchSettingsChange() {
    const std::wstring path = std::wstring(kSettingsKeyPath) + L"\\" + kSettingsChangeSubkey;
    UniqueRegistryKey key;
    ASSERT_EQ(CreateRegistryKey(HKEY_CURRENT_USER, path.c_str(), KEY_READ | KEY_WRITE, key), ERROR_SUCCESS);
    DWORD value = 0;
    (void)ReadRegistryDword(key.Get(), nullptr, value);
    ASSERT_EQ(WriteRegistryDword(key.Get(), nullptr, value + 1), ERROR_SUCCESS);
}

void SetLogging(bool on) {
    UniqueRegistryKey key;
    ASSERT_EQ(CreateRegistryKey(HKEY_CURRENT_USER, kSettingsKeyPath, KEY_WRITE, key), ERROR_SUCCESS);
    ASSERT_EQ(WriteRegistryDword(key.Get(), kEnableLoggingValue, on ? 1 : 0), ERROR_SUCCESS);
}

// GetTempPathW gives a path ending in a backslash, so the log's name is appended with no
// separator.
std::wstring LogFilePath() {
    wchar_t folder[MAX_PATH + 1] = L"";
    ::GetTempPathW(MAX_PATH + 1, folder);
    return std::wstring(folder) + L"BrelioDrive.log";
}

std::string ReadLogFile() { return ReadFileBytes(LogFilePath()); }

// Registration runs at construction and its HRESULT is kept; the destructor unregisters only after
// a successful registration and expects S_OK from that.
CRegisteredExtension::CRegisteredExtension(std::wstring extension)
    : m_extension(std::move(extension)), m_result(CallEntry(m_extension, "DllRegisterServer")) {}

CRegisteredExtension::~CRegisteredExtension() {
    if (SUCCEEDED(m_result)) EXPECT_EQ(CallEntry(m_extension, "DllUnregisterServer"), S_OK);
}

namespace {

constexpr DWORD kHolderWaitMs = 60000;

struct MutexHolderStart {
    HANDLE held;
    HANDLE release;
};

// The start struct is copied first because it lives on the constructor's stack, which only waits
// until `held` is set. A mutex can only be released by the thread that owns it, so this thread
// takes it, holds it until `release` and then lets it go. `held` is set even when the mutex was
// not taken, so the constructor never waits out its bound for that case.
DWORD WINAPI HoldStorageMutex(void* param) {
    const MutexHolderStart start = *static_cast<MutexHolderStart*>(param);
    UniqueKernelHandle mutex(::CreateMutexW(nullptr, FALSE, kLocalStorageMutexName));
    // Bounded like every wait of a test: the holder's owner sets `held`
    // and `release` within a test's time or the test has failed already.
    const bool owned = mutex && ::WaitForSingleObject(mutex.Get(), kHolderWaitMs) == WAIT_OBJECT_0;
    ::SetEvent(start.held);
    ::WaitForSingleObject(start.release, kHolderWaitMs);
    if (owned) ::ReleaseMutex(mutex.Get());
    return 0;
}

}  // namespace

// Both events are manual-reset and start unset; the constructor returns only after the holder
// thread has tried to take the mutex.
CStorageMutexHolder::CStorageMutexHolder()
    : m_held(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_release(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    MutexHolderStart start = {m_held.Get(), m_release.Get()};
    m_thread.Reset(::CreateThread(nullptr, 0, HoldStorageMutex, &start, 0, nullptr));
    if (m_thread && ::WaitForSingleObject(m_held.Get(), kHolderWaitMs) != WAIT_OBJECT_0)
        ReportWaitTimeout("the storage mutex to be held", kHolderWaitMs);
}

// Sets `release` and then waits for the thread to end, so the mutex is free again before the next
// step of the test.
CStorageMutexHolder::~CStorageMutexHolder() {
    ::SetEvent(m_release.Get());
    if (m_thread && ::WaitForSingleObject(m_thread.Get(), kHolderWaitMs) != WAIT_OBJECT_0)
        ReportWaitTimeout("the storage mutex holder's end", kHolderWaitMs);
}

namespace {

// A child that neither ends nor hangs up is given this long: less than the
// watchdog's bound for this program, so that the child is reported here.
constexpr DWORD kChildRunLimitMs = 240000;

// Widens byte by byte, which keeps ASCII test names as they are.
std::wstring Widened(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// What the child's XML report (GoogleTest's format) says of one test.
ChildTestOutcome OutcomeInReport(const std::string& report, const std::string& testName) {
    // With "Suite.Case" the suite is "Suite" and the searched start is `<testcase name="Case"`;
    // the closing quote keeps "Case2" from matching. A name without a dot is never found, and so
    // is reported as not run.
    const size_t dot = testName.find('.');
    if (dot == std::string::npos) return ChildTestOutcome::NotRun;
    const std::string suite = testName.substr(0, dot);
    const std::string start = "<testcase name=\"" + testName.substr(dot + 1) + "\"";
    // The same case name can appear in several suites, so each match is checked for its classname
    // before it is judged.
    for (size_t at = report.find(start); at != std::string::npos; at = report.find(start, at + 1)) {
        const size_t tagEnd = report.find('>', at);
        // A start tag cut off before its '>' means the report itself is incomplete.
        if (tagEnd == std::string::npos) return ChildTestOutcome::NoReport;
        const std::string tag = report.substr(at, tagEnd + 1 - at);
        if (tag.find(" classname=\"" + suite + "\"") == std::string::npos) continue;
        // A test listed but not run, such as a disabled one, counts as not run.
        if (tag.find(" status=\"run\"") == std::string::npos) return ChildTestOutcome::NotRun;
        std::string body;
        // A self-closing tag has no body and so no failure element; otherwise the body runs up to
        // the next closing testcase tag.
        if (tag.compare(tag.size() - 2, 2, "/>") != 0) {
            const size_t end = report.find("</testcase>", tagEnd);
            if (end == std::string::npos) return ChildTestOutcome::NoReport;
            body = report.substr(tagEnd, end - tagEnd);
        }
        if (body.find("<failure") != std::string::npos) return ChildTestOutcome::Failed;
        if (tag.find(" result=\"skipped\"") != std::string::npos) return ChildTestOutcome::Skipped;
        if (tag.find(" result=\"completed\"") != std::string::npos) return ChildTestOutcome::Passed;
        // A run test whose result is neither skipped nor completed is taken as failed.
        return ChildTestOutcome::Failed;
    }
    return ChildTestOutcome::NotRun;
}

// The child's output, for the parent's own output. ctest takes GoogleTest's
// skip mark anywhere in a test's output for that test's own skip, so the
// child's marks are shown in other letters.
std::string ChildOutputToShow(std::string output) {
    const std::string skipMark = "[  SKIPPED ]";
    // The replacement does not contain the mark, so searching again from the same place moves on
    // to the next mark.
    for (size_t at = output.find(skipMark); at != std::string::npos; at = output.find(skipMark, at))
        output.replace(at, skipMark.size(), "[  skipped ]");
    return "---- the child's output\n" + output + "\n---- end of the child's output";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, ChildTestOutcome outcome) {
    switch (outcome) {
    case ChildTestOutcome::Passed: return out << "passed";
    case ChildTestOutcome::Failed: return out << "failed";
    case ChildTestOutcome::Skipped: return out << "skipped";
    case ChildTestOutcome::NotRun: return out << "not run";
    case ChildTestOutcome::NoReport: return out << "no report";
    }
    return out << "unknown";
}

// Copies the running program under `programName` into a fresh temp folder and runs only `testName`
// there, with its XML report and its combined stdout and stderr written into that folder. The
// child's output is always echoed before the outcome is read.
ChildTestOutcome RunTestInCopy(const wchar_t* programName, const std::string& testName) {
    CTempFolder folder;
    if (!folder.Create()) return ChildTestOutcome::NoReport;
    wchar_t self[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring program = folder / programName;
    if (!::CopyFileW(self, program.c_str(), FALSE)) return ChildTestOutcome::NoReport;
    const std::wstring outputPath = folder / L"output.txt";
    const std::wstring reportPath = folder / L"report.xml";
    // The output file's handle is made inheritable, and the process is created with handle
    // inheritance on, so the child writes its stdout and stderr straight into it.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    UniqueKernelHandle output(::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) return ChildTestOutcome::NoReport;
    std::wstring commandLine = L"\"" + program + L"\" --gtest_filter=" + Widened(testName) +
                               L" --gtest_output=xml:" + reportPath;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.Get();
    startup.hStdError = output.Get();
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &info))
        return ChildTestOutcome::NoReport;
    UniqueKernelHandle process(info.hProcess), thread(info.hThread);
    // A child past its limit is reported with its process id and ended; the short wait afterwards
    // lets its exit code and files settle before they are read.
    if (::WaitForSingleObject(process.Get(), kChildRunLimitMs) != WAIT_OBJECT_0) {
        ReportWaitTimeout("the child test " + testName + " to end", kChildRunLimitMs, info.dwProcessId);
        ::TerminateProcess(process.Get(), 1);
        ::WaitForSingleObject(process.Get(), 10000);
    }
    // The code starts at 1, so a failed read of the exit code counts as a non-zero exit.
    DWORD code = 1;
    ::GetExitCodeProcess(process.Get(), &code);
    // The file was opened sharing reading only, so the parent's writing handle is closed before
    // the file is read back.
    output.Reset();
    std::cout << ChildOutputToShow(ReadFileBytes(outputPath)) << std::endl;
    // A child that ended without writing its report, for example one that was ended here, gives
    // NoReport.
    if (!FileExists(reportPath)) return ChildTestOutcome::NoReport;
    const ChildTestOutcome outcome = OutcomeInReport(ReadFileBytes(reportPath), testName);
    // A child that passed its test and then died on the way out has not passed.
    if (outcome == ChildTestOutcome::Passed && code != 0) return ChildTestOutcome::Failed;
    return outcome;
}

// The settings key is wiped so each test starts with no settings, and registration must succeed
// before anything else. COM is started apartment-threaded, and `m_comStarted` records success
// (S_FALSE included), so that TearDown uninitializes only what SetUp started.
void ShellExtTest::SetUp() {
    m_overlayLibrary = BesideExtension(m_extension, L"BrelioIconOverlay.dll");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
    m_registration = std::make_unique<CRegisteredExtension>(m_extension);
    ASSERT_EQ(m_registration->Result(), S_OK);
    m_comStarted = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

// COM is ended before the extension is unregistered, the reverse of SetUp's order.
void ShellExtTest::TearDown() {
    if (m_comStarted) ::CoUninitialize();
    m_registration.reset();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
}

// The failure is an EXPECT and not an ASSERT, so the returned pointer can be empty and callers
// must check it before use.
ComPtr<IShellIconOverlayIdentifier> ShellExtTest::CreateHandler(const CLSID& clsid) {
    ComPtr<IShellIconOverlayIdentifier> handler;
    EXPECT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellIconOverlayIdentifier,
                                 handler.PutVoid()),
              S_OK);
    return handler;
}

// Asks only an already loaded extension and never loads it, so E_UNEXPECTED means no handler has
// loaded it yet.
HRESULT ShellExtTest::CanUnloadNow() const {
    HMODULE module = ::GetModuleHandleW(m_extension.c_str());
    if (module == nullptr) return E_UNEXPECTED;
    auto entry = reinterpret_cast<RegistrationEntry>(reinterpret_cast<void*>(::GetProcAddress(module, "DllCanUnloadNow")));
    return entry ? entry() : E_NOINTERFACE;
}

bool ShellExtTest::IsExtensionLoaded() const { return ::GetModuleHandleW(m_extension.c_str()) != nullptr; }

bool ShellExtTest::IsOverlayLibraryLoaded() const { return ::GetModuleHandleW(m_overlayLibrary.c_str()) != nullptr; }

// Gives a zeroed call when the overlay library is not loaded or lacks the export.
RecordedOverlayCall ShellExtTest::LastCall() const {
    RecordedOverlayCall call = {};
    HMODULE module = ::GetModuleHandleW(m_overlayLibrary.c_str());
    if (module == nullptr) return call;
    auto get = reinterpret_cast<GetRecordedCallFunction>(
        reinterpret_cast<void*>(::GetProcAddress(module, "GetRecordedCall")));
    if (get != nullptr) get(&call);
    return call;
}

// Fails the test when the overlay library is not loaded yet, so a handler must have loaded it
// before this call.
void ShellExtTest::SetAnswer(HRESULT answer) const {
    HMODULE module = ::GetModuleHandleW(m_overlayLibrary.c_str());
    ASSERT_NE(module, nullptr) << "the overlay library is loaded";
    auto set = reinterpret_cast<SetOverlayAnswerFunction>(
        reinterpret_cast<void*>(::GetProcAddress(module, "SetOverlayAnswer")));
    ASSERT_NE(set, nullptr);
    set(answer);
}

void ShellExtTest::ReleaseStall() const {
    HMODULE module = ::GetModuleHandleW(m_overlayLibrary.c_str());
    ASSERT_NE(module, nullptr) << "the overlay library is loaded";
    auto release = reinterpret_cast<ReleaseStallFunction>(
        reinterpret_cast<void*>(::GetProcAddress(module, "ReleaseStall")));
    ASSERT_NE(release, nullptr);
    release();
}

}  // namespace brelio::test
