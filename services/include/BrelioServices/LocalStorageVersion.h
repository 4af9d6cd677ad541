#pragma once
#include <windows.h>

#include <string>

class CNamedMutex;

// What a look at the sync folder's database file found.
enum class StorageFileState {
    Missing,  // no file: a new one is to be made
    Current,  // a database of this program's schema version
    Foreign,  // readable, but not a database of our version (or none)
};

// A database path that can never hold the sync state: a folder stands
// there, or a file this program may not write. Nothing there is ours to
// replace, and the engine must not run on it.
inline constexpr HRESULT E_STORAGE_UNUSABLE = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);

// S_OK when the path holds a file this program may write, or nothing;
// E_STORAGE_UNUSABLE for a folder or a file it may not write; another
// failure when the file cannot be looked at for now (held by another
// program without sharing), which is no verdict on it.
[[nodiscard]] HRESULT CheckLocalStorageWritable(const wchar_t* path);

// Reads the file's schema version under the storage mutex, after rolling
// back a journal that a writer killed in the middle of a write left. A
// file that cannot be read for now (held by another program, locked by a
// writer, a journal that cannot be rolled back without write access, out
// of memory or disk) is a failure, never taken for a foreign file: the
// caller must not replace what it could not read. A path that cannot be
// used at all is E_STORAGE_UNUSABLE.
[[nodiscard]] HRESULT ReadLocalStorageState(CNamedMutex& mutex, const wchar_t* path, StorageFileState& state);

// A new, empty database in place of the file at the path: the old file and
// a journal left beside it (which would be played into the new one) go to
// the recycle bin first. On failure (logged) what could not be moved stays
// where it is; a folder at the path is never moved (E_STORAGE_UNUSABLE).
[[nodiscard]] HRESULT ReplaceLocalStorageFile(CNamedMutex& mutex, const std::wstring& path);

// The start-up look at the sync folder's database. S_OK: the file is of our
// version and kept, or it cannot be read for now (busy, locked; logged) and
// is kept as it is. S_FALSE: it was made anew, or, missing on a first run,
// it is left for the folder the first-run options choose. A failed
// replacement is the result, and so is E_STORAGE_UNUSABLE (logged): the
// engine is not to start on the file.
[[nodiscard]] HRESULT CheckLocalStorageFile(CNamedMutex& mutex, const std::wstring& path, bool firstRun);
