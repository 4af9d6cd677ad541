#pragma once
#include <windows.h>

// Reads the process's own command line. False when this process is not to
// run the client: "-TEST"; "-ApplyUpdate" (the update's second stage runs
// here instead); "-cleanup" (the Explorer entry is removed instead); any
// other start while another copy's main frame exists (that one is brought
// to the front) or when the update check has started an update. The start
// after a failed update ("-UpdateFailed") makes no update check.
[[nodiscard]] bool CheckCommandLine();
