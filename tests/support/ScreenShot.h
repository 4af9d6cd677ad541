#pragma once
#include <windows.h>

#include <string>

namespace brelio::test {

// The build folder's "screenshots" folder, where pictures for people go.
std::wstring ScreenShotFolder();

// Writes the bitmap as <name>.png into the screenshots folder; the full
// path, or empty when it failed. Starts GDI+ for itself, so that any test
// program (and a watchdog thread of one) can leave a picture.
std::wstring SavePng(HBITMAP bitmap, const std::wstring& name);

// A picture of the whole screen, for a test that gave up waiting: whatever
// window held it up is on it, whichever process owns it.
std::wstring SaveScreenShot(const std::wstring& name);

}  // namespace brelio::test
