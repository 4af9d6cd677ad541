// A name that changed its kind on one side (a file made a folder, a folder
// made a file) while the other side still has, or changed, the item of the
// old kind. Two items of different kinds cannot share a name on either
// side: the side that changed the kind keeps the name, and the other
// side's item is kept beside it under the conflict-copy name, on both
// sides, so that nothing is lost and the next pass finds both in sync.
#include <shlwapi.h>

#include <cwchar>

#include "BrelioCore/WideFormat.h"
#include "BrelioServices/DriveApi.h"
#include "BrelioServices/FileOperations.h"
#include "BrelioServices/Log.h"
#include "BrelioSync/EngineStringIds.h"
#include "BrelioSync/FileSyncThread.h"
#include "BrelioSync/IgnoreScope.h"
#include "BrelioSync/ItemState.h"
#include "BrelioSync/LocalChangePlan.h"
#include "BrelioSync/RemoteLookups.h"
#include "BrelioSync/SyncManager.h"

namespace {
constexpr int kLocalRetries = 4;
}

HRESULT CFileSyncThread::ConflictCopyName(const wchar_t* path, std::wstring& copyPath) {
    copyPath.clear();
    const std::wstring extension = ::PathFindExtensionW(path);
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    std::wstring time;
    brelio::FormatWide(time, L"%04u-%02u-%02u %02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                       now.wMinute, now.wSecond);
    wchar_t computer[16] = L"";
    DWORD computerLength = ARRAYSIZE(computer);
    if (!::GetComputerNameW(computer, &computerLength)) computer[0] = L'\0';
    std::wstring base = path;
    base.resize(base.size() - extension.size());
    if (!brelio::FormatWide(copyPath, m_env.syncManager->GetHost().LoadText(IDS_CONFLICT_COPY_NAME).c_str(),
                            base.c_str(), computer, time.c_str(), extension.c_str()) ||
        copyPath.empty() || copyPath.size() >= MAX_PATH) {
        copyPath.clear();
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    return S_OK;
}

HRESULT CFileSyncThread::KeepDriveFileBeside(uint64_t fileId, const wchar_t* path) {
    // The local item of the other kind made here keeps the name; the
    // drive's file, edited there since, is what goes beside it.
    std::wstring beside;
    HRESULT hr = ConflictCopyName(path, beside);
    FileInfo renamed;
    if (SUCCEEDED(hr)) {
        RequestStatus status;
        hr = RenameFile(status, fileId, ::PathFindFileNameW(beside.c_str()), renamed);
    }
    if (FAILED(hr)) {
        Log(L"%s(remote) - failed to rename(0x%x).", Relative(path), static_cast<unsigned>(hr));
        NotifyResult(path, false, hr);
        return hr;
    }
    Log(L"%s(remote) - renamed.", Relative(beside.c_str()));
    // Its row, still under the old name, takes the new one with the content.
    return Download(renamed, beside.c_str(), RowWrite::Insert);
}

HRESULT CFileSyncThread::SettleFolderReplacedHere(const ChangeRecord& record, const wchar_t* path,
                                                  PassContext& pass) {
    RequestStatus status;
    ChangeInfo meta;
    HRESULT hr = GetFileMeta(status, record.file_id, meta);
    // Gone there too, not to be asked, or no longer at the name (set beside
    // it by a pass cut short, or moved there): the removal's own rule, at
    // the folder's row.
    if (FAILED(hr) || meta.changeType == "deleted" ||
        _wcsicmp(RemotePathToRowName(meta.file.path).c_str(), record.name.c_str()) != 0)
        return SettleLocalFolderRemoval(record, path, pass);
    // The local item of the other kind made here keeps the name; the
    // drive's folder is what goes beside it, there and in its rows.
    std::wstring beside;
    hr = ConflictCopyName(path, beside);
    FileInfo renamed;
    if (SUCCEEDED(hr)) hr = RenameFile(status, record.file_id, ::PathFindFileNameW(beside.c_str()), renamed);
    if (SUCCEEDED(hr)) hr = Storage().SetFileName(record.file_id, path, beside.c_str(), renamed.hash, renamed.revision);
    if (FAILED(hr)) {
        Log(L"%s(remote) - failed to rename(0x%x).", record.name.c_str(), static_cast<unsigned>(hr));
        NotifyResult(path, true, hr);
        return hr;
    }
    Log(L"%s(remote) - renamed.", Relative(beside.c_str()));
    // Then it is a folder removed here like any other: what changed in it on
    // the drive comes back under its new name, the rest goes to the trash.
    ChangeRecord moved = record;
    moved.name = Relative(beside.c_str());
    return SettleLocalFolderRemoval(moved, beside.c_str(), pass);
}

HRESULT CFileSyncThread::SetTrashedItemAside(const wchar_t* path, bool isFolder) {
    ItemState standing;
    if (!ReadItemState(path, standing) || !standing.exists || standing.isFolder != isFolder)
        return DeleteLocalChecked(path, isFolder);
    // The drive's item of the other kind takes the name here; the local
    // item, which the drive trashed, is what goes beside it, with its rows,
    // and is judged there as any item the drive trashed.
    std::wstring beside;
    HRESULT hr = ConflictCopyName(path, beside);
    if (FAILED(hr)) return ReportSkipped(path, isFolder, hr, L"no name to set it aside under");
    FileRecord row;
    const HRESULT rowFound = Storage().GetFile(path, row);
    if (FAILED(rowFound)) return ReportSkipped(path, isFolder, rowFound, L"its row could not be read");
    {
        CIgnoreScope scope(m_env.syncManager->GetIgnoreList(), m_env.syncRoot.c_str());
        scope.IgnorePair(path, beside.c_str());
        hr = MoveFileRetry(path, beside.c_str(), kLocalRetries);
        scope.ReleaseAfter(CIgnoreScope::kReleaseDelay);
    }
    if (SUCCEEDED(hr) && rowFound == S_OK) hr = Storage().SetFileName(row, path, beside.c_str(), row.hash, row.revision);
    if (FAILED(hr)) {
        Log(L"Failed to move file(0x%x).", static_cast<unsigned>(hr));
        NotifyResult(path, isFolder, hr);
        return hr;
    }
    Log(L"%s - set aside, the drive gave its name to an item of another kind.", beside.c_str());
    return DeleteLocalChecked(beside.c_str(), isFolder);
}
