/*
 * Copies a window's client area into memory and measures it by colour. CopyClient forces a full
 * redraw and then blits the window's device context into a 32-bit top-down DIB section. Capture
 * keeps its own copy of those pixels; At reads one pixel as a COLORREF, and Count checks each
 * pixel of a clipped rectangle against a colour by its largest channel difference. PlaceIn maps a
 * child window to client coordinates for use as that rectangle, and SaveWindowShot writes the same
 * copy out as a PNG.
 */
#include "WindowPixels.h"

#include <algorithm>

#include "BrelioCore/UniqueHandle.h"
#include "ScreenShot.h"

namespace brelio::test {

namespace {

// A copy of the window's client area in a 32-bit top-down DIB section.
bool CopyClient(HWND window, UniqueBitmap& bitmap, int& width, int& height, DWORD*& bits) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client;
    if (!::GetClientRect(window, &client)) return false;
    // A window with no client area, such as a minimised one, gives zero here and nothing is
    // copied.
    width = client.right - client.left;
    height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return false;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, so row y starts at y * width, as At indexes
    // them.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* raw = nullptr;
    HDC screen = ::GetDC(window);
    // raw points into the DIB's memory and is valid only while bitmap lives, which is why the
    // caller owns bitmap.
    bitmap.Reset(::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &raw, nullptr, 0));
    UniqueMemoryDC memory(::CreateCompatibleDC(screen));
    bool copied = false;
    if (bitmap && memory) {
        // The old object is selected back before the memory DC is deleted, so the bitmap is not
        // left selected in it.
        const HGDIOBJ old = ::SelectObject(memory.Get(), bitmap.Get());
        copied = ::BitBlt(memory.Get(), 0, 0, width, height, screen, 0, 0, SRCCOPY) != FALSE;
        ::SelectObject(memory.Get(), old);
    }
    ::ReleaseDC(window, screen);
    // bits may be set even when the blit failed; callers must check the return value first.
    bits = static_cast<DWORD*>(raw);
    return copied;
}

}  // namespace

bool CWindowPixels::Capture(HWND window) {
    UniqueBitmap bitmap;
    DWORD* bits = nullptr;
    if (!CopyClient(window, bitmap, m_width, m_height, bits) || bits == nullptr) return false;
    // The pixels are copied out because the DIB section is freed when bitmap goes at the end of
    // this method.
    m_bits.assign(bits, bits + static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
    // The top byte of a 32-bit BI_RGB pixel is not a colour channel; clearing it keeps pixel
    // values comparable.
    for (DWORD& pixel : m_bits) pixel &= 0x00FFFFFF;
    return true;
}

COLORREF CWindowPixels::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
    const DWORD pixel = m_bits[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    // The DIB keeps blue in the low byte and COLORREF keeps red there, so the channels are
    // swapped: 0x00FF0000 (red) becomes RGB(255, 0, 0).
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

int CWindowPixels::Count(const RECT& area, COLORREF colour, int tolerance, Distance counted) const {
    const auto channelDistance = [](int a, int b) { return a > b ? a - b : b - a; };
    int count = 0;
    // The area is clipped to the capture, with right and bottom exclusive: left -5 and right 10 on
    // an 8-wide capture visits x from 0 to 7.
    for (int y = std::max(0, static_cast<int>(area.top)); y < std::min(m_height, static_cast<int>(area.bottom)); ++y) {
        for (int x = std::max(0, static_cast<int>(area.left)); x < std::min(m_width, static_cast<int>(area.right)); ++x) {
            const COLORREF pixel = At(x, y);
            // The distance is the largest single-channel difference: (100, 200, 50) against (110,
            // 190, 50) gives 10.
            const int distance = std::max({channelDistance(GetRValue(pixel), GetRValue(colour)),
                                           channelDistance(GetGValue(pixel), GetGValue(colour)),
                                           channelDistance(GetBValue(pixel), GetBValue(colour))});
            // kWithin counts pixels at or under the tolerance and kBeyond counts all the others,
            // so together the two counts cover the clipped area.
            if ((distance <= tolerance) == (counted == Distance::kWithin)) ++count;
        }
    }
    return count;
}

int CWindowPixels::CountNear(const RECT& area, COLORREF colour, int tolerance) const {
    return Count(area, colour, tolerance, Distance::kWithin);
}

// Counts pixels that differ from the background by more than the tolerance, which is anything
// drawn over it.
int CWindowPixels::CountDrawn(const RECT& area, COLORREF background, int tolerance) const {
    return Count(area, background, tolerance, Distance::kBeyond);
}

RECT PlaceIn(HWND window, HWND part) {
    RECT rect = {};
    ::GetWindowRect(part, &rect);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::wstring SaveWindowShot(HWND window, const std::wstring& name) {
    UniqueBitmap bitmap;
    int width = 0;
    int height = 0;
    DWORD* bits = nullptr;
    if (!CopyClient(window, bitmap, width, height, bits)) return std::wstring();
    // The DIB is saved directly; the pixel pointer is not needed here.
    return SavePng(bitmap.Get(), name);
}

}  // namespace brelio::test
