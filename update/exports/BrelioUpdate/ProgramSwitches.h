#pragma once

// The switches the update library starts BrelioDrive with: the library
// writes them, the program reads them.

// Stage 2 of an update, followed by the installation folder.
inline constexpr wchar_t kApplyUpdateSwitch[] = L"-ApplyUpdate";
// The start after a failed update: the program runs as after a start
// without arguments, but without the update check, so that it does not
// offer the update that just failed at once (the periodic check offers it
// later).
inline constexpr wchar_t kAfterFailedUpdateSwitch[] = L"-UpdateFailed";
