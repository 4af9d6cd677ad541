#pragma once
#include <string>

// The update's work directories are its own: what a download, an
// extraction or an install leaves in the temporary folder is removed.

// Removes the work directory `folder` with everything in it; a folder link
// inside is removed, not followed. False, and logged, when something stays.
bool RemoveWorkDir(const std::wstring& folder);

// Removes the work directories in the temporary folder that earlier
// updates left, each once no program runs from it any more: the new
// program of an install that has just ended may still be on its way out,
// and is given a moment; an update still running keeps its folder.
void RemoveEarlierWorkDirs();
