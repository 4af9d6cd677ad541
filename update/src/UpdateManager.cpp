/*
 * Holds one stage's update state: the manifest's version, link and force flag, the work directory,
 * the progress dialog and the message pump. CheckVersion fetches and parses the manifest, refuses
 * an untrusted link and compares versions. Execute starts programs either from the work directory
 * or from their own folder, the ini helpers read and write in the work directory, and OnProgress
 * serves the extractor.
 */
#include "BrelioUpdate/UpdateManager.h"

#include <shlwapi.h>

#include "BrelioCore/WideFormat.h"
#include "BrelioServices/Log.h"
#include "BrelioServices/PathHelpers.h"
#include "BrelioUpdate/ProgramStart.h"
#include "BrelioUpdate/UpdateIni.h"
#include "BrelioUpdate/UpdateLink.h"
#include "BrelioUpdate/UpdateManifest.h"
#include "BrelioUpdate/UpdateMessages.h"
#include "BrelioUpdate/UpdatePaths.h"
#include "BrelioUpdate/UpdateRequest.h"
#include "BrelioUpdate/UpdateResourceIds.h"

CUpdateManager::CUpdateManager() = default;

CUpdateManager::CUpdateManager(std::wstring workDir) : CUpdateManager() { m_workDir = std::move(workDir); }

CUpdateManager::~CUpdateManager() = default;

// The fields change only when the whole manifest parses; a failed parse leaves the earlier values.
bool CUpdateManager::ParseManifest(const CJXMemoryStream& body) {
    UpdateManifest manifest;
    const auto* bytes = reinterpret_cast<const char*>(body.GetData());
    if (!ParseUpdateManifest(std::string_view(bytes, body.GetSize()), manifest)) return false;
    m_version = std::move(manifest.version);
    m_link = manifest.link;
    m_force = manifest.force;
    return true;
}

UpdateCheck CUpdateManager::CheckVersion() {
    CJXMemoryStream body(4096);
    const HRESULT result = FetchManifest(UpdateManifestUri(), body);
    // When only the parse fails, the logged code is the fetch's success value.
    if (FAILED(result) || !ParseManifest(body)) {
        Log(L"Checking update - error(0x%x).", result);
        return UpdateCheck::kError;
    }
    // Only code from the service may run: a cabinet from anywhere else is
    // not even offered to the user.
    if (!IsTrustedUpdateLink(m_link.Text())) {
        Log(L"Update link refused: %s", m_link.c_str());
        Log(L"Checking update - error(0x%x).", E_ACCESSDENIED);
        return UpdateCheck::kError;
    }

    // The force flag and both versions decide between major, minor or no update; the running
    // executable's product version is all zero when it has none.
    const UpdateCheck answer = DecideUpdate(m_force, GetRunningVersion(), CJXVersion(m_version.c_str()));
    switch (answer) {
        case UpdateCheck::kMajor: Log(L"Checking update - major update(v%s).", m_version.c_str()); break;
        case UpdateCheck::kMinor: Log(L"Checking update - minor update(v%s).", m_version.c_str()); break;
        default: Log(L"Checking update - no update."); break;
    }
    return answer;
}

HRESULT CUpdateManager::Execute(const std::wstring& program, bool absolute, bool wait, const std::wstring& parameters) {
    if (absolute) {
        // A program from elsewhere runs in its own folder: one that ran in
        // the work directory would hold it, and it could not be removed.
        std::wstring folder = program;
        ::PathRemoveFileSpecW(folder.data());
        // PathRemoveFileSpecW writes a terminator inside the buffer; resizing to it drops the file
        // name's leftover characters from the string.
        folder.resize(wcslen(folder.c_str()));
        return StartProgram(program, parameters, folder, wait);
    }
    std::wstring file;
    // A relative name is joined to the work directory, which also becomes the new process's
    // current folder.
    if (!JoinPath(m_workDir.c_str(), program.c_str(), file)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return StartProgram(file, parameters, m_workDir, wait);
}

bool CUpdateManager::SetIniValue(const wchar_t* key, const std::wstring& value) {
    return ::SetIniValue(m_workDir, key, value);
}

std::wstring CUpdateManager::GetInstallDir() const { return GetIniValue(m_workDir, kIniInstallDirKey); }

int CUpdateManager::OnProgress(ULONGLONG done, ULONGLONG total, const wchar_t* name) {
    // The extractor names each file as it starts.
    if (done == 0 && total == 0 && name != nullptr) {
        std::wstring status;
        // A failed format leaves the previous status showing.
        if (brelio::FormatWide(status, LoadUpdateString(IDS_UPDATE_FILE).c_str(), name)) m_progressDlg.SetStatus(status);
    }
    // The caller's windows stay responsive while the cabinet unpacks.
    m_messages.Dispatch();
    return 0;
}
