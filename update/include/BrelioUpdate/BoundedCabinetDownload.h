#pragma once
#include <windows.h>

#include <string>

#include "BrelioUpdate/PendingMessages.h"

// The cabinet at `link` into `file` (DownloadCabinetFile), on a thread of
// its own, while the calling thread handles its messages through
// `messages` all the while. A download that leaves the bounds of
// CDownloadPace is stopped and fails with HRESULT_FROM_WIN32(ERROR_TIMEOUT).
[[nodiscard]] HRESULT DownloadCabinetWithinBounds(const std::wstring& link, HANDLE file, CPendingMessages& messages);
