/*
 * Stage 1's download: once the link passes the trusted-link check, a new work directory receives
 * the cabinet, bounded in size and pace, which is then unpacked there and must hold the three
 * programs that stage 2 starts. Success records the manifest's version in the work directory's
 * ini. The progress dialog is closed and any quit kept while messages were pumped is posted on
 * every path, and a failure removes the work directory.
 */
#include <shlwapi.h>

#include "BrelioCore/ErrorFlow.h"
#include "BrelioCore/UniqueHandle.h"
#include "BrelioServices/Log.h"
#include "BrelioServices/PathHelpers.h"
#include "BrelioUpdate/BoundedCabinetDownload.h"
#include "BrelioUpdate/CabinetExtractor.h"
#include "BrelioUpdate/UpdateIni.h"
#include "BrelioUpdate/UpdateLink.h"
#include "BrelioUpdate/UpdateManager.h"
#include "BrelioUpdate/UpdateMessages.h"
#include "BrelioUpdate/UpdatePaths.h"
#include "BrelioUpdate/UpdateResourceIds.h"
#include "BrelioUpdate/WorkDirRemoval.h"
#include "UpdateResults.h"

using brelio::UniqueKernelHandle;

namespace {

HRESULT DownloadCabinet(const CJXUri& link, const std::wstring& path, CPendingMessages& messages) {
    // Share mode 0 keeps other processes out of the cabinet while it is written; CREATE_ALWAYS
    // empties a file already there under the same name.
    UniqueKernelHandle file(
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr));
    if (!file) return LastErrorResult();
    return DownloadCabinetWithinBounds(link.Text(), file.Get(), messages);
}

// Stage 2 starts the new program and the launcher from the work directory,
// and that program loads the library beside it.
HRESULT CheckStageFiles(const std::wstring& workDir) {
    for (const wchar_t* name : {kDriveProgramName, kUpdateLibraryName, kLauncherProgramName}) {
        std::wstring path;
        if (!JoinPath(workDir.c_str(), name, path) || !::PathFileExistsW(path.c_str())) {
            Log(L"%s is missing from the update.", name);
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
    }
    return S_OK;
}

}  // namespace

HRESULT CUpdateManager::Download() {
    HRESULT result = S_OK;
    std::wstring cabinet;
    if (!IsTrustedUpdateLink(m_link.Text())) {
        result = E_ACCESSDENIED;
    } else {
        (void)m_progressDlg.Open(LoadUpdateString(IDS_UPDATE_DOWNLOADING));
        m_workDir = CreateUpdateWorkDir();
        if (m_workDir.empty() || !JoinPath(m_workDir.c_str(), kCabinetFileName, cabinet))
            result = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    if (SUCCEEDED(result)) result = DownloadCabinet(m_link, cabinet, m_messages);
    if (SUCCEEDED(result)) {
        m_progressDlg.SetStatus(L"");
        // This manager is passed as the extractor's callback, so its OnProgress shows each file's
        // name and keeps messages dispatched during extraction.
        CCabinetExtractor extractor(this, cabinet);
        result = extractor.Extract(m_workDir);
    }
    if (SUCCEEDED(result)) result = CheckStageFiles(m_workDir);
    // A failed write of the version is ignored and does not fail the download.
    if (SUCCEEDED(result)) (void)SetIniValue(kIniVersionKey, m_version);
    m_progressDlg.Close();
    m_messages.PostKeptQuit();

    // What did not become a whole update is of no use to the next attempt,
    // which starts in a new work directory.
    if (FAILED(result)) (void)RemoveWorkDir(m_workDir);
    BRELIO_RETURN_IF_FAILED(result, L"Download failed(0x%x).");
    Log(L"Download completed(%s).", m_workDir.c_str());
    return S_OK;
}
