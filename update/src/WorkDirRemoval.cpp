/*
 * Removes update work folders, either one named folder or every earlier one left in the update
 * temp folder. RemoveEarlierWorkDirs lists temp entries that start with the work-folder prefix and
 * keeps only directories whose full name passes IsWorkDirName. It skips any folder whose drive
 * program or launcher may still be running, and hands the rest to RemoveWorkDir. RemoveWorkDir
 * deletes the tree depth first through RemoveTree and logs when anything was left behind.
 */
#include "BrelioUpdate/WorkDirRemoval.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwctype>

#include "BrelioCore/UniqueHandle.h"
#include "BrelioServices/Log.h"
#include "BrelioServices/PathHelpers.h"
#include "BrelioUpdate/ProgramExitWait.h"
#include "BrelioUpdate/UpdatePaths.h"

namespace {

// How long the program of the install that ended just before this check
// is waited for.
constexpr DWORD kEndingProgramWaitMs = 5000;

bool IsDotEntry(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

// Empties the folder and then removes it, carrying on past failures so as much as possible goes,
// and returns false if any step failed.
bool RemoveTree(const std::wstring& folder) {
    std::wstring pattern;
    if (!JoinPath(folder.c_str(), L"*", pattern)) return false;
    bool removed = true;
    WIN32_FIND_DATAW found = {};
    {
        // Scoped so the search handle is closed before RemoveDirectoryW runs on the folder itself.
        const brelio::UniqueFindHandle find(::FindFirstFileW(pattern.c_str(), &found));
        if (find) {
            do {
                if (IsDotEntry(found.cFileName)) continue;
                std::wstring path;
                if (!JoinPath(folder.c_str(), found.cFileName, path)) {
                    removed = false;
                    continue;
                }
                const DWORD attributes = found.dwFileAttributes;
                if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    // The recursion comes before "&& removed", so it still runs after an earlier
                    // failure.
                    removed = RemoveTree(path) && removed;
                } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                    removed = ::RemoveDirectoryW(path.c_str()) && removed;
                } else {
                    // DeleteFileW fails on read-only files, so the flag is cleared first.
                    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    removed = ::DeleteFileW(path.c_str()) && removed;
                }
            } while (::FindNextFileW(find.Get(), &found));
        }
    }
    return ::RemoveDirectoryW(folder.c_str()) && removed;
}

// "BrelioUpdate-" with a GUID text (or nothing, when no GUID was had), as
// CreateUpdateWorkDir names them: a folder of another name is not ours.
bool IsWorkDirName(const std::wstring& name) {
    const size_t prefix = wcslen(kWorkDirPrefix);
    if (name.size() < prefix || ::CompareStringOrdinal(name.c_str(), static_cast<int>(prefix), kWorkDirPrefix,
                                                       static_cast<int>(prefix), TRUE) != CSTR_EQUAL)
        return false;
    const std::wstring guid = name.substr(prefix);
    if (guid.empty()) return true;
    // The text must be 8-4-4-4-12 hex digits, 36 characters in all, with hyphens at positions 8,
    // 13, 18 and 23.
    if (guid.size() != 36) return false;
    for (size_t i = 0; i < guid.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? guid[i] != L'-' : !std::iswxdigit(guid[i])) return false;
    }
    return true;
}

// An update runs its new program from the folder, which runs the
// launcher from there in turn.
bool RunsAProgram(const std::wstring& folder) {
    std::wstring program;
    std::wstring launcher;
    // If either path cannot be built, the folder counts as in use and is kept.
    if (!JoinPath(folder.c_str(), kDriveProgramName, program) ||
        !JoinPath(folder.c_str(), kLauncherProgramName, launcher))
        return true;
    // Waits up to five seconds for the drive program but only checks the launcher. A failed first
    // wait short-circuits, so the launcher is not checked.
    return FAILED(WaitForProgramExit(program, kEndingProgramWaitMs)) || FAILED(WaitForProgramExit(launcher, 0));
}

}  // namespace

bool RemoveWorkDir(const std::wstring& folder) {
    // An empty path or a folder that is already gone counts as removed.
    if (folder.empty() || !::PathIsDirectoryW(folder.c_str())) return true;
    if (RemoveTree(folder)) return true;
    Log(L"%s could not be removed whole.", folder.c_str());
    return false;
}

void RemoveEarlierWorkDirs() {
    const std::wstring temp = GetUpdateTempFolder();
    std::wstring pattern;
    if (temp.empty() || !JoinPath(temp.c_str(), (std::wstring(kWorkDirPrefix) + L"*").c_str(), pattern)) return;
    WIN32_FIND_DATAW found = {};
    const brelio::UniqueFindHandle find(::FindFirstFileW(pattern.c_str(), &found));
    if (!find) return;
    do {
        // The search pattern only matches the prefix, so the whole name is checked again here.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsWorkDirName(found.cFileName)) continue;
        std::wstring folder;
        if (!JoinPath(temp.c_str(), found.cFileName, folder) || RunsAProgram(folder)) continue;
        if (RemoveWorkDir(folder)) Log(L"Removed %s.", folder.c_str());
    } while (::FindNextFileW(find.Get(), &found));
}
