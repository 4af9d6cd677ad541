/*
 * Carries out the local side of sync actions: it makes and deletes folders and files under the
 * sync root, moves an item to where the drive says it now is, and keeps conflict copies. Each
 * change on disk runs inside a CIgnoreScope on the sync manager's ignore list, which keeps the
 * touched paths ignored until a release delay after the change. The storage row is written only
 * after the disk operation succeeded, and the outcome is logged and reported through NotifyResult.
 */
#include <shlwapi.h>

#include "BrelioCore/UniqueHandle.h"
#include "BrelioCore/WideFormat.h"
#include "BrelioServices/FileOperations.h"
#include "BrelioServices/Log.h"
#include "BrelioSync/EngineStringIds.h"
#include "BrelioSync/FileSyncThread.h"
#include "BrelioSync/FileTimes.h"
#include "BrelioSync/IgnoreScope.h"
#include "BrelioSync/LocalFileState.h"
#include "BrelioSync/LocalName.h"
#include "BrelioSync/RemoteLookups.h"
#include "BrelioSync/SyncManager.h"

namespace {
// The number of attempts passed to the retrying file helpers.
constexpr int kLocalRetries = 4;
}

// The row is inserted only when the folder was made. It is stamped with the current system time,
// not a time taken from the drive.
HRESULT CFileSyncThread::MakeLocalFolder(const FileInfo& info, const wchar_t* path) {
    HRESULT hr;
    {
        CIgnoreScope scope(m_env.syncManager->GetIgnoreList(), m_env.syncRoot.c_str());
        scope.Ignore(path);
        hr = CreateDirectoryRetry(path, kLocalRetries);
        // The path stays on the ignore list for kReleaseDelay after the change instead of being
        // released at once.
        scope.ReleaseAfter(CIgnoreScope::kReleaseDelay);
    }
    if (FAILED(hr)) return hr;
    return Storage().InsertFile(info, path, 0, SystemTimeTicks(), FILE_STATUS_SYNCED);
}

// Logs and reports the outcome as a folder, then returns hr unchanged so callers can pass it
// straight through.
HRESULT CFileSyncThread::ReportLocalFolder(const wchar_t* path, HRESULT hr) {
    if (FAILED(hr))
        Log(L"%s - failed to downloaded(0x%x).", path, static_cast<unsigned>(hr));
    else
        Log(L"%s - downloaded.", path);
    NotifyResult(path, true, hr);
    return hr;
}

HRESULT CFileSyncThread::CreateLocalFolder(const FileInfo& info, const wchar_t* path) {
    return ReportLocalFolder(path, MakeLocalFolder(info, path));
}

// If the folder is made but the walk fails, the walk's error is what gets logged and reported.
HRESULT CFileSyncThread::CreateLocalFolderAndWalk(const FileInfo& info, const wchar_t* path) {
    HRESULT hr = MakeLocalFolder(info, path);
    // The folder is told about once what it holds came too: its item says
    // whether all of it arrived.
    if (SUCCEEDED(hr)) hr = FullSyncFolder(path, info.id);
    return ReportLocalFolder(path, hr);
}

// The row is marked deleted only after the folder was recycled. A failed recycle leaves the row as
// it was.
HRESULT CFileSyncThread::DeleteLocalFolder(const wchar_t* path) {
    HRESULT hr;
    {
        CIgnoreScope scope(m_env.syncManager->GetIgnoreList(), m_env.syncRoot.c_str());
        scope.Ignore(path);
        hr = RecycleDirectory(path);
        scope.ReleaseAfter(CIgnoreScope::kReleaseDelay);
    }
    if (SUCCEEDED(hr)) hr = Storage().SetFileStatus(path, true, FILE_STATUS_DELETE);
    if (FAILED(hr))
        Log(L"%s - failed to delete(0x%x).", path, static_cast<unsigned>(hr));
    else
        Log(L"%s - deleted.", path);
    NotifyResult(path, true, hr);
    return hr;
}

HRESULT CFileSyncThread::DeleteLocalFile(const wchar_t* path) {
    HRESULT hr;
    {
        CIgnoreScope scope(m_env.syncManager->GetIgnoreList(), m_env.syncRoot.c_str());
        scope.Ignore(path);
        hr = RecycleFile(path, kLocalRetries);
        scope.ReleaseAfter(CIgnoreScope::kReleaseDelay);
    }
    if (SUCCEEDED(hr)) hr = Storage().SetFileStatus(path, false, FILE_STATUS_DELETE);
    if (FAILED(hr))
        Log(L"%s - failed to delete(0x%x).", path, static_cast<unsigned>(hr));
    else
        Log(L"%s - deleted.", path);
    NotifyResult(path, false, hr);
    return hr;
}

// S_FALSE (no row for the id) is returned as is, which is a success code. An empty joined path is
// reported as too long.
HRESULT CFileSyncThread::DeleteLocalById(uint64_t fileId) {
    FileRecord row;
    const HRESULT found = Storage().GetFile(fileId, row);
    if (found != S_OK) return found;
    const std::wstring path = RootJoin(row.name);
    if (path.empty()) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return DeleteLocalFile(path.c_str());
}

HRESULT CFileSyncThread::MoveLocal(uint64_t fileId, const wchar_t* newRelativePath, const std::string& hash,
                                   uint64_t revision) {
    FileRecord row;
    HRESULT hr = Storage().GetFile(fileId, row);
    if (hr != S_OK) {
        // S_FALSE (no row) becomes ERROR_NOT_FOUND, so callers see a failure rather than a success
        // code.
        if (hr == S_FALSE) hr = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        Log(L"Failed to get storage file(0x%x).", static_cast<unsigned>(hr));
        return hr;
    }
    const std::wstring oldPath = RootJoin(row.name);
    std::wstring newPath;
    hr = JoinRemoteRelativePath(m_env.syncRoot.c_str(), newRelativePath, newPath);
    if (FAILED(hr) || oldPath.empty()) {
        // A target outside the folder, or one Windows would read otherwise:
        // the local item stays where it is.
        if (SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        return ReportSkipped(newRelativePath, row.is_folder, hr, L"unusable remote path");
    }
    // A new name that differs only in letter case may have to go through
    // another name (under Wine); that one is masked as well.
    std::wstring between;
    // The in-between name is the new path plus a dot and the tick count in hex. For example,
    // "C:\S\A.txt" becomes "C:\S\A.txt.1f4a". It is used only when shorter than MAX_PATH;
    // otherwise the plain retrying move runs.
    if (DiffersOnlyInLetterCase(oldPath, newPath))
        brelio::FormatWide(between, L"%s.%llx", newPath.c_str(), static_cast<unsigned long long>(::GetTickCount64()));
    {
        CIgnoreScope scope(m_env.syncManager->GetIgnoreList(), m_env.syncRoot.c_str());
        CIgnoreScope betweenScope(m_env.syncManager->GetIgnoreList(), m_env.syncRoot.c_str());
        scope.IgnorePair(oldPath.c_str(), newPath.c_str());
        if (!between.empty() && between.size() < MAX_PATH) {
            betweenScope.Ignore(between.c_str());
            hr = RenameLetterCaseRetry(oldPath.c_str(), newPath.c_str(), between.c_str(), kLocalRetries);
        } else {
            hr = MoveFileRetry(oldPath.c_str(), newPath.c_str(), kLocalRetries);
        }
        betweenScope.ReleaseAfter(CIgnoreScope::kReleaseDelay);
        scope.ReleaseAfter(CIgnoreScope::kReleaseDelay);
    }
    if (FAILED(hr)) {
        // The failed move is what is reported and returned; the mark only
        // helps the next pass, which finds the item unmoved either way.
        (void)Storage().SetFileStatus(fileId, row.is_folder, FILE_STATUS_LOCAL_FAILED);
        Log(L"Failed to move file(0x%x).", static_cast<unsigned>(hr));
    } else {
        // On success the row takes the new name, along with the hash and revision the caller
        // passed.
        hr = Storage().SetFileName(row, oldPath.c_str(), newPath.c_str(), hash, revision);
    }
    // Reported at the new path whether or not the move worked.
    NotifyResult(newPath.c_str(), row.is_folder, hr);
    return hr;
}

HRESULT CFileSyncThread::MakeConflictCopy(const wchar_t* path, std::wstring& copyPath) {
    copyPath.clear();
    std::wstring copy;
    HRESULT hr = ConflictCopyName(path, copy);
    if (FAILED(hr)) return hr;
    {
        CIgnoreScope scope(m_env.syncManager->GetIgnoreList(), m_env.syncRoot.c_str());
        scope.Ignore(copy.c_str());
        // The copy is made with bFailIfExists set, so an existing file at the copy name makes the
        // copy fail instead of being overwritten.
        if (!::CopyFileW(path, copy.c_str(), TRUE)) hr = HRESULT_FROM_WIN32(::GetLastError());
        scope.ReleaseAfter(CIgnoreScope::kReleaseDelay);
    }
    if (SUCCEEDED(hr)) copyPath = std::move(copy);
    return hr;
}

HRESULT CFileSyncThread::KeepConflictCopy(const wchar_t* path, std::wstring& copyPath) {
    // A conflict whose download failed is met again at the next pass: the
    // copy made then still holds this content and serves again, so that a
    // conflict makes one copy however many passes it takes.
    const std::wstring extension = ::PathFindExtensionW(path);
    std::wstring base = path;
    // Splits off the extension so the conflict name template can be filled with "*" wildcards in
    // its two middle fields. For example, "C:\f\a.txt" gives the base "C:\f\a" and the extension
    // ".txt".
    base.resize(base.size() - extension.size());
    std::wstring pattern;
    if (brelio::FormatWide(pattern, m_env.syncManager->GetHost().LoadText(IDS_CONFLICT_COPY_NAME).c_str(), base.c_str(), L"*", L"*",
                           extension.c_str()) &&
        pattern.size() < MAX_PATH) {
        // cFileName holds only a bare name, so each match is joined to the folder part of the
        // path.
        const std::wstring folder(path, static_cast<size_t>(::PathFindFileNameW(path) - path));
        WIN32_FIND_DATAW data = {};
        const brelio::UniqueFindHandle find(::FindFirstFileW(pattern.c_str(), &data));
        if (find) {
            do {
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
                const std::wstring candidate = folder + data.cFileName;
                // The first non-folder match with the same content is reused.
                if (HaveSameContent(path, candidate.c_str())) {
                    copyPath = candidate;
                    break;
                }
            } while (::FindNextFileW(find.Get(), &data));
            if (!copyPath.empty()) return S_OK;
        }
    }
    // Reached when the pattern cannot be formed or is too long, when nothing matches, or when no
    // match holds the same content.
    return MakeConflictCopy(path, copyPath);
}
