// Stage 1's export inside a running program, up to where it would start
// the next stage: what the user is shown and what is left behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BoxAnswerer.h"
#include "BrelioCore/TextConvert.h"
#include "BrelioUpdate/CheckUpdateModes.h"
#include "BrelioUpdate/UpdateResourceIds.h"
#include "StandinRelease.h"
#include "UpdateFixtures.h"
#include "UpdateFlowTest.h"
#include "UpdateProcesses.h"
#include "WaitReport.h"

namespace brelio::test {
namespace {

class CheckUpdateExport : public UpdateFlowTest {
protected:
    void SetUp() override {
        UpdateFlowTest::SetUp();
        m_library = ::LoadLibraryW(FixturePath(L"installed\\BrelioUpdate.dll").c_str());
        ASSERT_NE(m_library, nullptr);
        m_checkUpdate = reinterpret_cast<int (*)(int)>(reinterpret_cast<void*>(::GetProcAddress(m_library, "CheckUpdate")));
        ASSERT_NE(m_checkUpdate, nullptr);
    }
    void TearDown() override {
        if (m_library) ::FreeLibrary(m_library);
        UpdateFlowTest::TearDown();
    }

    // Requests the update host saw, by path.
    static std::vector<std::string> RequestedPaths() {
        std::vector<std::string> paths;
        for (const Json::Value& entry : UpdateHostRequests()) paths.push_back(entry["path"].asString());
        return paths;
    }

    HMODULE m_library = nullptr;
    int (*m_checkUpdate)(int) = nullptr;
};

const std::vector<std::string> kManifestOnly = {"/release/drive/win"};

TEST_F(CheckUpdateExport, NoUpdateReturnsOneAndShowsNothing) {
    OfferUpdate(RunningVersionRaised(-1));
    const CBoxAnswerer boxes;
    EXPECT_EQ(m_checkUpdate(kCheckUpdateAtStart), 1);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_TRUE(NewWorkDirs().empty());
}

TEST_F(CheckUpdateExport, DecliningTheQuestionAbortsAndLeavesNoWorkDirectory) {
    const std::string version = RunningVersionRaised(3);
    OfferUpdate(version);
    const CBoxAnswerer boxes({IDNO});
    EXPECT_EQ(m_checkUpdate(kCheckUpdateAtStart), E_ABORT);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{UpdateStringWith(IDS_UPDATE_MINOR, Utf8ToWide(version))});
    EXPECT_TRUE(NewWorkDirs().empty());
    EXPECT_EQ(RequestedPaths(), kManifestOnly);
}

TEST_F(CheckUpdateExport, APeriodicCheckAsksEvenForAMajorUpdate) {
    const std::string version = RunningVersionRaised(1);
    OfferUpdate(version);
    const CBoxAnswerer boxes({IDNO});
    EXPECT_EQ(m_checkUpdate(kCheckUpdatePeriodic), E_ABORT);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{UpdateStringWith(IDS_UPDATE_MINOR, Utf8ToWide(version))});
}

TEST_F(CheckUpdateExport, AFailedCheckShowsNothing) {
    const CBoxAnswerer boxes;
    EXPECT_EQ(m_checkUpdate(kCheckUpdateAtStart), E_FAIL);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(CheckUpdateExport, ACabinetFromOutsideTheServiceIsNeitherOfferedNorFetched) {
    AddReleaseFile("update.cab", FixtureUnixPath("update.cab"));
    SetRelease(RunningVersionRaised(1), ForeignFileLink("update.cab"), "true");
    const CBoxAnswerer boxes;
    EXPECT_EQ(m_checkUpdate(kCheckUpdateAtStart), E_FAIL);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_TRUE(NewWorkDirs().empty());
    EXPECT_EQ(RequestedPaths(), kManifestOnly);
}

TEST_F(CheckUpdateExport, AFailedDownloadIsReported) {
    const std::string version = RunningVersionRaised(3);
    SetRelease(version, ReleaseFileLink("missing.cab"));
    const CBoxAnswerer boxes({IDYES, IDOK});
    EXPECT_EQ(m_checkUpdate(kCheckUpdateAtStart), static_cast<int>(0x80190194)) << "the host's 404";
    EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{UpdateStringWith(IDS_UPDATE_MINOR, Utf8ToWide(version)),
                                                        UpdateString(IDS_UPDATE_FAILED)}));
}

// Asks the update's progress dialog, whenever it is up, to answer a
// message, as the system does to tell whether a window hangs; counts the
// answers and the asks left unanswered.
class CProgressWindowProbe {
public:
    CProgressWindowProbe() : m_thread([this] { Probe(); }) {}
    ~CProgressWindowProbe() {
        m_stop = true;
        m_thread.join();
    }
    CProgressWindowProbe(const CProgressWindowProbe&) = delete;
    CProgressWindowProbe& operator=(const CProgressWindowProbe&) = delete;

    int Answered() const { return m_answered; }
    int Unanswered() const { return m_unanswered; }

private:
    // A hung window's own limit is 5 s; a window that answers within a
    // second is no hung one.
    static constexpr UINT kAnswerWaitMs = 1000;
    static constexpr DWORD kPauseMs = 500;

    // Message boxes have the same caption: the dialog is the one with the
    // marquee.
    static HWND FindProgressDialog() {
        for (HWND window = ::FindWindowExW(nullptr, nullptr, L"#32770", L"Brelio! Update"); window != nullptr;
             window = ::FindWindowExW(nullptr, window, L"#32770", L"Brelio! Update")) {
            if (::GetDlgItem(window, IDC_UPDATE_PROGRESS) != nullptr) return window;
        }
        return nullptr;
    }

    void Probe() {
        while (!m_stop) {
            if (const HWND dialog = FindProgressDialog()) {
                DWORD_PTR ignored = 0;
                if (::SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerWaitMs, &ignored))
                    ++m_answered;
                else if (::IsWindow(dialog))
                    ++m_unanswered;
            }
            ::Sleep(kPauseMs);
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_unanswered{0};
    std::thread m_thread;
};

Json::Value Trickle(int milliseconds) {
    Json::Value fault;
    fault["trickleMs"] = milliseconds;
    return fault;
}

// A host that stops sending, or sends too slowly for any cabinet to arrive
// in reasonable time, ends the download with a time-out that the user is
// told of; the progress window answers all the while, and no part of the
// attempt stays in the temporary folder. The small body would take a
// minute at the trickle's pace.
TEST_F(CheckUpdateExport, AStalledOrTrickledCabinetEndsWithinItsBoundsAndTheWindowAnswersMeanwhile) {
    const struct {
        const char* what;
        Json::Value fault;
    } cases[] = {
        {"headers and a byte, then nothing for a minute", Trickle(60000)},
        {"64 bytes a second", Trickle(16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string version = RunningVersionRaised(3);
        AddReleaseFile("small.bin", FixtureUnixPath("bodies/small.bin"));
        SetRelease(version, ReleaseFileLink("small.bin"));
        AddUpdateHostFault("^/release/drive/files/small.bin$", c.fault);
        const CBoxAnswerer boxes({IDYES, IDOK});
        const CLogWatch log;
        int result = 0;
        int answered = 0;
        int unanswered = 0;
        {
            const CProgressWindowProbe probe;
            const CWaitNote note("the update check to stop the download");
            result = m_checkUpdate(kCheckUpdateAtStart);
            answered = probe.Answered();
            unanswered = probe.Unanswered();
        }
        EXPECT_EQ(result, static_cast<int>(HRESULT_FROM_WIN32(ERROR_TIMEOUT))) << log.NewText();
        EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{UpdateStringWith(IDS_UPDATE_MINOR, Utf8ToWide(version)),
                                                            UpdateString(IDS_UPDATE_FAILED)}));
        EXPECT_GE(answered, 3) << "the window was asked while the download lasted";
        EXPECT_EQ(unanswered, 0);
        EXPECT_TRUE(NewWorkDirs().empty());
        ClearUpdateHostFaults();
    }
}

// An answer longer than any cabinet is not read past that length, told or
// not; what was written of it goes with its work directory.
TEST_F(CheckUpdateExport, ACabinetOverTheSizeLimitIsNotReadAndNothingOfItStays) {
    Json::Value unframed;
    unframed["unframed"] = true;
    const struct {
        const char* what;
        Json::Value fault;  // null: none
    } cases[] = {{"with its length", Json::Value()}, {"without length", unframed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string version = RunningVersionRaised(3);
        AddReleaseFile("oversized.bin", FixtureUnixPath("bodies/oversized.bin"));
        SetRelease(version, ReleaseFileLink("oversized.bin"));
        if (!c.fault.isNull()) AddUpdateHostFault("^/release/drive/files/oversized.bin$", c.fault);
        const CBoxAnswerer boxes({IDYES, IDOK});
        EXPECT_EQ(m_checkUpdate(kCheckUpdateAtStart), static_cast<int>(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)));
        EXPECT_EQ(boxes.Texts().size(), 2u);
        EXPECT_TRUE(NewWorkDirs().empty());
        ClearUpdateHostFaults();
    }
}

// What earlier updates left in the temporary folder goes at the next
// check, whether or not that check finds an update; a folder an update
// still runs from stays, as does a folder that is not the update's.
TEST_F(CheckUpdateExport, ACheckRemovesTheWorkDirectoriesOfEarlierUpdates) {
    const std::wstring temp = WorkDirsFolder();
    const std::wstring left = temp + L"BrelioUpdate-0F2C1B7A-3D4E-4A5B-9C6D-7E8F9A0B1C2D";
    const std::wstring running = temp + L"BrelioUpdate-1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D";
    const std::wstring foreign = temp + L"BrelioUpdate-notes";
    for (const std::wstring& folder : {left, running, foreign}) ASSERT_TRUE(CopyTree(FixturePath(L"payload"), folder));
    ASSERT_TRUE(::SetFileAttributesW((left + L"\\notes.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // The new program of an update, still running from its folder.
    const std::wstring program = running + L"\\BrelioDrive.exe";
    ASSERT_TRUE(::CopyFileW(TestProgramPath(L"update_file_holder.exe").c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(WriteFileBytes(m_scratch / L"held.txt", "held"));
    CFileHolder update;
    ASSERT_TRUE(update.Hold(m_scratch / L"held.txt", program));

    OfferUpdate(RunningVersionRaised(-1));
    const CBoxAnswerer boxes;
    EXPECT_EQ(m_checkUpdate(kCheckUpdateAtStart), 1);
    EXPECT_FALSE(FileExists(left)) << "left by an earlier update";
    EXPECT_TRUE(FileExists(running + L"\\notes.txt")) << "an update runs from it";
    EXPECT_TRUE(AreSameTrees(FixturePath(L"payload"), foreign)) << "not the update's";

    EXPECT_TRUE(update.Release());
}

}  // namespace
}  // namespace brelio::test
