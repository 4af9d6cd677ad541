/*
 * Wraps the database connection so that each public method hands a lambda to Run. Run holds the
 * named mutex, opens the file read-only or read-write, runs writes inside a transaction, and turns
 * an int thrown from the connection into a logged, counted E_FAIL. Paths become row names through
 * RowName before the mutex is taken. RecordOf builds the FileRecord that the insert and update
 * methods write. Success lines that name revision and version are logged after Run returns, so
 * outside the lock.
 */
#include "BrelioServices/LocalStorage.h"

#include "BrelioServices/Log.h"
#include "BrelioServices/RelativePath.h"

CLocalStorage::CLocalStorage(CNamedMutex* mutex, const wchar_t* databasePath, const wchar_t* rootFolder,
                             unsigned* failures)
    : m_mutex(mutex), m_databasePath(databasePath), m_rootFolder(rootFolder), m_failures(failures) {}

// The work's own result, S_FALSE included, is returned as it is; only a thrown int or a failed
// lock turns into E_FAIL.
HRESULT CLocalStorage::Run(const wchar_t* operation, OpenMode mode, const Work& work) {
    int failure = 0;
    HRESULT result = E_FAIL;
    {
        // On a failed wait no file is opened; the wait result is logged and the failure counted
        // before returning.
        CNamedMutexLock lock(m_mutex);
        if (!lock.IsHeld()) {
            Log(L"%s Lock failed: %lu", operation, lock.WaitResult());
            CountFailure();
            return E_FAIL;
        }
        // The connection lives in the try block: it is closed, on every
        // path, before the lock releases the mutex.
        try {
            CSQLiteConnection connection;
            // Any int thrown here or by the work lands in the catch below, with the connection
            // still inside the mutex's hold.
            connection.OpenCurrent(m_databasePath, mode);
            if (mode == OpenMode::ReadOnly) {
                result = work(connection);
            } else {
                // An operation of several statements (a folder's rename
                // with its children, a read-and-clear) must never be left
                // half-written by a crash.
                CSQLiteTransaction transaction(connection);
                result = work(connection);
                // Commit is reached only after the work returned without throwing.
                transaction.Commit();
            }
        } catch (int code) {
            failure = code;
        }
    }
    // Logging waits for a busy log file (up to 3.2 s); nobody else should
    // wait for the storage mutex meanwhile.
    if (failure == 0) return result;
    Log(L"%s Exception: %d", operation, failure);
    CountFailure();
    return E_FAIL;
}

void CLocalStorage::CountFailure() {
    // Without a counter given, failures are only logged.
    if (m_failures != nullptr) ++*m_failures;
}

std::wstring CLocalStorage::RowName(const wchar_t* path) const {
    // When GetRelativePath gives null, the row name is the empty string rather than a null
    // pointer.
    const wchar_t* name = GetRelativePath(path, m_rootFolder);
    return name ? name : L"";
}

FileRecord CLocalStorage::RecordOf(const FileInfo& info, const wchar_t* path, uint64_t size, uint64_t lastWriteTime,
                                   int status) const {
    FileRecord record;
    record.file_id = info.id;
    record.name = RowName(path);
    // Any type IsFileType does not accept is recorded as a folder.
    record.is_folder = !IsFileType(info.type.c_str());
    record.size = size;
    record.last_write_time = lastWriteTime;
    record.hash = info.hash;
    record.revision = info.revision;
    record.version = info.version;
    record.status = status;
    return record;
}

HRESULT CLocalStorage::GetChanges(ChangeRecordList& changes, bool clear) {
    // A read alone takes no write transaction: the sync thread reads the
    // changes for every item it looks at.
    return Run(L"GetChanges", clear ? OpenMode::ReadWrite : OpenMode::ReadOnly, [&](CSQLiteConnection& db) {
        db.ReadChanges(changes);
        // Clearing happens only in read-write mode, in the same transaction as the read.
        if (clear) db.ClearChanges();
        return S_OK;
    });
}

HRESULT CLocalStorage::DeleteChanges(const std::vector<int64_t>& rowIds) {
    // An empty list returns S_OK without taking the mutex or opening the file, and counts no
    // failure.
    if (rowIds.empty()) return S_OK;
    return Run(L"DeleteChanges", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        db.DeleteChanges(rowIds);
        return S_OK;
    });
}

HRESULT CLocalStorage::GetFile(const wchar_t* path, FileRecord& record) {
    const std::wstring name = RowName(path);
    return Run(L"GetFile", OpenMode::ReadOnly,
               [&](CSQLiteConnection& db) { return db.GetFile(name, record) ? S_OK : S_FALSE; });
}

HRESULT CLocalStorage::GetFile(uint64_t fileId, FileRecord& record) {
    return Run(L"GetFile", OpenMode::ReadOnly,
               [&](CSQLiteConnection& db) { return db.GetFile(fileId, record) ? S_OK : S_FALSE; });
}

HRESULT CLocalStorage::GetFile(uint64_t fileId, const wchar_t* path, uint64_t& parentId, uint64_t& revision) {
    const std::wstring name = RowName(path);
    return Run(L"GetFile", OpenMode::ReadOnly, [&](CSQLiteConnection& db) {
        // S_FALSE still comes with parentId filled, since the connection looks the parent up
        // whether or not the row exists.
        return db.GetFileAndParent(fileId, name, parentId, revision) ? S_OK : S_FALSE;
    });
}

HRESULT CLocalStorage::GetFileStatus(const wchar_t* path, int& status) {
    const std::wstring name = RowName(path);
    return Run(L"GetFileStatus", OpenMode::ReadOnly, [&](CSQLiteConnection& db) {
        status = db.GetFileStatus(name);
        return S_OK;
    });
}

HRESULT CLocalStorage::GetFileStatus(uint64_t fileId, int& status) {
    return Run(L"GetFileStatus", OpenMode::ReadOnly, [&](CSQLiteConnection& db) {
        status = db.GetFileStatus(fileId);
        return S_OK;
    });
}

HRESULT CLocalStorage::GetFileStatus(uint64_t fileId, int& status, ChangeRecordList& changes) {
    return Run(L"GetFileStatus", OpenMode::ReadOnly, [&](CSQLiteConnection& db) {
        status = db.GetFileStatus(fileId);
        // The changes are read in the same hold of the mutex as the status, so no writer can slip
        // in between. A synced row leaves the list untouched.
        if (status != FILE_STATUS_SYNCED) db.ReadChanges(changes);
        return S_OK;
    });
}

HRESULT CLocalStorage::GetLatestRevision(uint64_t& revision) {
    return Run(L"GetLatestRevision", OpenMode::ReadOnly, [&](CSQLiteConnection& db) {
        revision = db.GetLatestRevision();
        return S_OK;
    });
}

HRESULT CLocalStorage::GetRevisions(const std::vector<uint64_t>& fileIds,
                                    std::unordered_map<uint64_t, uint64_t>& revisions) {
    // With no ids, revisions is left as it was.
    if (fileIds.empty()) return S_OK;
    return Run(L"GetRevisions", OpenMode::ReadOnly, [&](CSQLiteConnection& db) {
        db.GetRevisions(fileIds, revisions);
        return S_OK;
    });
}

HRESULT CLocalStorage::GetWalkRefused(bool& refused) {
    return Run(L"GetWalkRefused", OpenMode::ReadOnly, [&](CSQLiteConnection& db) {
        refused = db.IsWalkRefused();
        return S_OK;
    });
}

HRESULT CLocalStorage::SetWalkRefused(bool refused) {
    return Run(L"SetWalkRefused", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        db.SetWalkRefused(refused);
        return S_OK;
    });
}

HRESULT CLocalStorage::GetParentFileId(const wchar_t* path, uint64_t& parentId) {
    const std::wstring name = RowName(path);
    return Run(L"GetParentFileId", OpenMode::ReadOnly,
               [&](CSQLiteConnection& db) { return db.GetParentFileId(name, parentId) ? S_OK : S_FALSE; });
}

HRESULT CLocalStorage::InsertChanges(const ChangeRecordList& changes) {
    return Run(L"InsertChanges", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        db.InsertChanges(changes);
        return S_OK;
    });
}

HRESULT CLocalStorage::InsertFile(const FileInfo& info, const wchar_t* path, uint64_t size, uint64_t lastWriteTime,
                                  int status) {
    const FileRecord record = RecordOf(info, path, size, lastWriteTime, status);
    const HRESULT result = Run(L"InsertFile", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        // Find and write run in one transaction. For example, with id 42 and name "a/b.txt": a row
        // with id 42 is updated; otherwise a row named "a/b.txt" with id 7 is rewritten by name;
        // otherwise a new row is inserted.
        switch (db.FindFileRow(record.file_id, record.name)) {
        case CSQLiteConnection::RowMatch::kId: db.UpdateFile(record); break;
        case CSQLiteConnection::RowMatch::kName: db.UpdateFileByName(record); break;
        case CSQLiteConnection::RowMatch::kNone: db.InsertFile(record); break;
        }
        return S_OK;
    });
    // Logged after Run, once the mutex is released.
    if (SUCCEEDED(result)) Log(L"%s - inserted(%llu, %d).", path, record.revision, record.version);
    return result;
}

HRESULT CLocalStorage::InsertFile(const ChangeInfo& change, const wchar_t* path) {
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    // The two FILETIME halves join into one 64-bit count of 100-ns intervals since 1601.
    const uint64_t written = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return InsertFile(change.file, path, 0, written, FILE_STATUS_SYNCED);
}

HRESULT CLocalStorage::SetFileName(const FileRecord& record, const wchar_t* oldPath, const wchar_t* newPath,
                                   const std::string& hash, uint64_t revision) {
    const std::wstring oldName = RowName(oldPath);
    // The copy keeps the caller's id, status, size, time and folder flag; only name, hash and
    // revision change.
    FileRecord renamed = record;
    renamed.name = RowName(newPath);
    renamed.hash = hash;
    renamed.revision = revision;
    return Run(L"SetFileName", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        // The rows beneath are checked before the folder's row is written.
        CSQLiteConnection::ChildRenames children;
        // A file leaves children empty, so only its own row is rewritten.
        if (renamed.is_folder) children = db.PlanRenameChildren(oldName, renamed.name);
        db.UpdateFile(renamed);
        db.ApplyRenameChildren(children);
        return S_OK;
    });
}

HRESULT CLocalStorage::SetFileName(uint64_t fileId, const wchar_t* oldPath, const wchar_t* newPath,
                                   const std::string& hash, uint64_t revision) {
    const std::wstring oldName = RowName(oldPath);
    const std::wstring newName = RowName(newPath);
    return Run(L"SetFileName", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        FileRecord row;
        // A missing row is still S_OK, so the caller cannot tell it from a rename.
        if (!db.GetFile(fileId, row)) return S_OK;
        row.name = newName;
        row.hash = hash;
        row.revision = revision;
        row.status = FILE_STATUS_SYNCED;
        CSQLiteConnection::ChildRenames children;
        // The folder flag comes from the stored row, not from the caller.
        if (row.is_folder) children = db.PlanRenameChildren(oldName, newName);
        db.UpdateFile(row);
        db.ApplyRenameChildren(children);
        return S_OK;
    });
}

HRESULT CLocalStorage::SetFileRevision(uint64_t fileId, uint64_t revision, int version) {
    return Run(L"SetFileRevision", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        db.SetFileRevision(fileId, revision, version);
        return S_OK;
    });
}

HRESULT CLocalStorage::SetFileStatus(const wchar_t* path, bool isFolder, int status) {
    const std::wstring name = RowName(path);
    return Run(L"SetFileStatus", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        // Any status other than delete updates that single row, even for a folder.
        if (status != FILE_STATUS_DELETE) {
            db.SetFileStatus(name, status);
            return S_OK;
        }
        db.DeleteFile(name);
        // The name is known from the path, so the rows beneath need no lookup of the folder's row.
        if (isFolder) db.DeleteFilesUnder(name);
        return S_OK;
    });
}

HRESULT CLocalStorage::SetFileStatus(uint64_t fileId, bool isFolder, int status) {
    return Run(L"SetFileStatus", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        if (status != FILE_STATUS_DELETE) {
            db.SetFileStatus(fileId, status);
            return S_OK;
        }
        FileRecord folder;
        // The folder's name must be read before its row goes, since the id finds nothing
        // afterwards. A folder id with no row deletes nothing beneath.
        const bool hasBeneath = isFolder && db.GetFile(fileId, folder);
        db.DeleteFile(fileId);
        if (hasBeneath) db.DeleteFilesUnder(folder.name);
        return S_OK;
    });
}

HRESULT CLocalStorage::SetLatestRevision(uint64_t revision) {
    return Run(L"SetLatestRevision", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        db.SetLatestRevision(revision);
        return S_OK;
    });
}

HRESULT CLocalStorage::UpdateFile(const FileInfo& info, const wchar_t* path, uint64_t size, uint64_t lastWriteTime,
                                  bool byName) {
    // The row is always written as synced. byName picks the name match, which takes info's id;
    // otherwise the id match is used.
    const FileRecord record = RecordOf(info, path, size, lastWriteTime, FILE_STATUS_SYNCED);
    const HRESULT result = Run(L"UpdateFile", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        if (byName)
            db.UpdateFileByName(record);
        else
            db.UpdateFile(record);
        return S_OK;
    });
    if (SUCCEEDED(result)) Log(L"%s - updated(%llu, %d)", path, record.revision, record.version);
    return result;
}

HRESULT CLocalStorage::UpdateFile(const FileInfo& info, const wchar_t* path) {
    const std::wstring name = RowName(path);
    const HRESULT result = Run(L"UpdateFile", OpenMode::ReadWrite, [&](CSQLiteConnection& db) {
        // The name is derived from the path before the lock is taken, and the row is addressed by
        // info's id.
        db.UpdateFileMeta(info.id, name, info.hash, info.revision, info.version);
        return S_OK;
    });
    if (SUCCEEDED(result)) Log(L"%s - updated(%llu, %d)", path, info.revision, info.version);
    return result;
}
