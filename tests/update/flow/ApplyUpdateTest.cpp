// Stage 2 in the new program of a work directory: the launcher's exit code
// through to the program's result, with a stand-in launcher that ends with
// a given code.
#include <windows.h>

#include <gtest/gtest.h>

#include "BoxAnswerer.h"
#include "BrelioCore/TextConvert.h"
#include "BrelioUpdate/ProgramStart.h"
#include "BrelioUpdate/UpdateIni.h"
#include "BrelioUpdate/UpdateResourceIds.h"
#include "UpdateFixtures.h"
#include "UpdateFlowTest.h"
#include "UpdateProcesses.h"

namespace brelio::test {
namespace {

using ApplyUpdateExport = UpdateFlowTest;

// The table gives the result expected for each launcher exit code: a small code such as "5"
// becomes 0x80070005, a code already of the 0x8000xxxx form such as "80004005" is returned as is,
// and with no launcher the result is 0x80070002.
TEST_F(ApplyUpdateExport, TheLaunchersExitCodeBecomesTheResult) {
    const struct {
        const char* exitCode;  // null: there is no launcher
        DWORD result;
    } cases[] = {
        {"0", 0},
        {"5", 0x80070005},
        {"4004", 0x80074004},
        {"80004005", 0x80004005},
        {nullptr, 0x80070002},
    };
    for (const auto& c : cases) {
        const std::string name = c.exitCode ? c.exitCode : "no launcher";
        SCOPED_TRACE(name);
        // Each case gets its own work and install folders, so no files from an earlier case
        // remain.
        const std::wstring work = m_scratch / (L"work-" + Utf8ToWide(name));
        // The install path holds characters outside ASCII, which must come back unchanged from the
        // ini.
        const std::wstring install = m_scratch / (L"\uC124\uCE58 " + Utf8ToWide(name));
        ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(install.c_str(), nullptr));
        for (const wchar_t* file : {L"BrelioDrive.exe", L"BrelioUpdate.dll"})
            ASSERT_TRUE(::CopyFileW(FixturePath(std::wstring(L"installed\\") + file).c_str(),
                                    (work + L"\\" + file).c_str(), FALSE));
        if (c.exitCode != nullptr) {
            ASSERT_TRUE(::CopyFileW(TestProgramPath(L"update_exit_with.exe").c_str(),
                                    (work + L"\\BrelioLauncher.exe").c_str(), FALSE));
            ASSERT_TRUE(WriteFileBytes(work + L"\\exit-code.txt", c.exitCode));
        }
        ASSERT_TRUE(::CopyFileW(FixturePath(L"installed\\BrelioDrive.exe").c_str(),
                                (install + L"\\BrelioDrive.exe").c_str(), FALSE));

        const CReport report(m_scratch / L"report.txt");
        bool startedBeforeTheBox = false;
        // When a box comes up, the callback checks the report without waiting for a "run" line,
        // recording whether the program restarted before the user saw the box.
        const CBoxAnswerer boxes({IDOK}, [&](size_t) { startedBeforeTheBox = !report.WaitForLine("run", 0).empty(); });
        // The work directory's copy runs stage 2 against the install folder, and its exit code is
        // the result checked here.
        EXPECT_EQ(RunProgram(work + L"\\BrelioDrive.exe", L"-ApplyUpdate " + QuotedArgument(install)), c.result);

        // The install folder is recorded in the work directory's ini whatever the launcher's
        // result.
        EXPECT_EQ(GetIniValue(work, L"InstallDir"), install);
        if (c.exitCode != nullptr) {
            EXPECT_EQ(report.WaitForLine("launcher", 0), "launcher BrelioUpdate.dll UpdateFile");
        }
        // On success no box is shown and the installed program starts normally.
        if (c.result == 0) {
            EXPECT_TRUE(boxes.Texts().empty());
            EXPECT_NE(report.WaitForLine("start"), "") << "the installed program starts again";
        } else {
            EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{UpdateString(IDS_UPDATE_FAILED)});
            // The old installation runs on, and does not offer the same
            // update again at once (that waits for the periodic check).
            EXPECT_NE(report.WaitForLine("run", 60000), "") << "the installed program starts again after a failure";
            EXPECT_FALSE(startedBeforeTheBox) << "the user is told first";
            // After a failure the restart is the "run" kind, never a plain "start".
            EXPECT_EQ(report.WaitForLine("start", 0), "");
        }
    }
}

TEST_F(ApplyUpdateExport, AfterAFailureNoSecondCopyStartsBesideARunningOne) {
    const std::wstring work = m_scratch / L"work";
    const std::wstring install = m_scratch / L"install";
    ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(install.c_str(), nullptr));
    for (const wchar_t* file : {L"BrelioDrive.exe", L"BrelioUpdate.dll"})
        ASSERT_TRUE(::CopyFileW(FixturePath(std::wstring(L"installed\\") + file).c_str(),
                                (work + L"\\" + file).c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(TestProgramPath(L"update_exit_with.exe").c_str(), (work + L"\\BrelioLauncher.exe").c_str(),
                            FALSE));
    // Exit code 5 makes the update fail, which would lead to a restart of the installed program.
    ASSERT_TRUE(WriteFileBytes(work + L"\\exit-code.txt", "5"));
    // A program still runs from the installation as BrelioDrive.exe.
    const std::wstring program = install + L"\\BrelioDrive.exe";
    ASSERT_TRUE(::CopyFileW(TestProgramPath(L"update_file_holder.exe").c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(WriteFileBytes(m_scratch / L"held.txt", "held"));
    CFileHolder running;
    ASSERT_TRUE(running.Hold(m_scratch / L"held.txt", program));

    const CReport report(m_scratch / L"report.txt");
    const CBoxAnswerer boxes({IDOK});
    const CLogWatch log;
    // The result is 0x80070005, the failure for launcher code 5.
    EXPECT_EQ(RunProgram(work + L"\\BrelioDrive.exe", L"-ApplyUpdate " + QuotedArgument(install)), 0x80070005u);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{UpdateString(IDS_UPDATE_FAILED)});
    // The log must contain no "Execute '" entry naming the installed program that is already
    // running; the log text is printed on failure.
    EXPECT_EQ(log.NewText().find(WideToAnsi(L"Execute '" + program)), std::string::npos) << log.NewText();
    EXPECT_TRUE(running.Release());
}

// Stage 2 installs into the folder it is given and starts the program
// there: one not named in full would be read against the work directory,
// whose own program would then start as a second copy. Such a folder is
// refused before the launcher, or anything else, starts.
TEST_F(ApplyUpdateExport, AnInstallFolderNotNamedInFullIsRefusedBeforeAnythingStarts) {
    const std::wstring work = m_scratch / L"work";
    ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
    for (const wchar_t* file : {L"BrelioDrive.exe", L"BrelioUpdate.dll"})
        ASSERT_TRUE(::CopyFileW(FixturePath(std::wstring(L"installed\\") + file).c_str(),
                                (work + L"\\" + file).c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(TestProgramPath(L"update_exit_with.exe").c_str(), (work + L"\\BrelioLauncher.exe").c_str(),
                            FALSE));
    ASSERT_TRUE(WriteFileBytes(work + L"\\exit-code.txt", "0"));
    // drive is the scratch path's first two characters, for example "C:" for "C:\t\s".
    const std::wstring drive = m_scratch.Path().substr(0, 2);
    for (const std::wstring& folder : {std::wstring(), std::wstring(L"install"), drive + L"install",
                                       L"\\" + m_scratch.Path().substr(3), m_scratch.Path() + L"\\..\\install"}) {
        // The folders are empty, relative, drive-relative ("C:install"), rooted without a drive
        // ("\t\s"), and containing "..", and each must be refused.
        SCOPED_TRACE(WideToUtf8(L"'" + folder + L"'"));
        const CReport report(m_scratch / L"report.txt");
        const CBoxAnswerer boxes({IDOK});
        // Each such folder ends stage 2 with E_INVALIDARG and a single failure box.
        EXPECT_EQ(RunProgram(work + L"\\BrelioDrive.exe", L"-ApplyUpdate " + QuotedArgument(folder)),
                  static_cast<DWORD>(E_INVALIDARG));
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{UpdateString(IDS_UPDATE_FAILED)});
        EXPECT_EQ(report.WaitForLine("launcher", 0), "") << "the launcher ran";
        EXPECT_EQ(report.WaitForLine("start", 0), "") << "a program started";
        EXPECT_EQ(report.WaitForLine("run", 0), "") << "a program started";
        // The refusal comes before the install folder is written to the ini, so InstallDir stays
        // empty.
        EXPECT_EQ(GetIniValue(work, L"InstallDir"), L"");
    }
}

}  // namespace
}  // namespace brelio::test
