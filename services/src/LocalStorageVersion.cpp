#include "BrelioServices/LocalStorageVersion.h"

#include <sqlite3.h>

#include "BrelioCore/UniqueHandle.h"
#include "BrelioServices/NamedMutex.h"
#include "BrelioServices/SQLiteConnection.h"

namespace {

// SQLite results that say the file could not be read this time, not what
// it holds. Read-only is among them: a journal that a writer killed in the
// middle of a write left behind must be rolled back before the file can be
// read, and that needs write access this time did not have.
bool IsPassingFailure(int code) {
    switch (code & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
        return true;
    default:
        return false;
    }
}

}  // namespace

HRESULT CheckLocalStorageWritable(const wchar_t* path) {
    const DWORD attributes = ::GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(error);
    }
    // SQLite falls back to reading a file it may not write: every write
    // of the engine would then fail, pass after pass. The read-only
    // attribute counts by itself, whether or not the file system refuses
    // this process a write for it.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return E_STORAGE_UNUSABLE;
    brelio::UniqueKernelHandle file(::CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return S_OK;
    const DWORD error = ::GetLastError();
    return error == ERROR_ACCESS_DENIED ? E_STORAGE_UNUSABLE : HRESULT_FROM_WIN32(error);
}

HRESULT ReadLocalStorageState(CNamedMutex& mutex, const wchar_t* path, StorageFileState& state) {
    CNamedMutexLock lock(&mutex);
    if (::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return HRESULT_FROM_WIN32(error);
        state = StorageFileState::Missing;
        return S_OK;
    }
    const HRESULT writable = CheckLocalStorageWritable(path);
    if (FAILED(writable)) return writable;
    try {
        // Opened for writing, so that SQLite rolls back a journal left by a
        // writer that was killed: the file is then what it held before that
        // write, and judged by that. Nothing else is written.
        CSQLiteConnection connection;
        connection.Open(path, OpenMode::ReadWrite);
        const bool current = connection.TableExists(CSQLiteConnection::TableName(0)) &&
                             connection.ReadSchemaVersion() == kLocalStorageSchemaVersion;
        state = current ? StorageFileState::Current : StorageFileState::Foreign;
        return S_OK;
    } catch (int code) {
        if (IsPassingFailure(code)) return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, code & 0xFFFF);
        state = StorageFileState::Foreign;
        return S_OK;
    }
}
