/*
 * Saves bitmaps as PNG through the flat GDI+ API, starting GDI+ only for the length of each save,
 * and captures the whole virtual screen into a bitmap that SaveScreenShot passes on to SavePng. A
 * failure at any step gives back an empty path rather than an error.
 */
#include "ScreenShot.h"

#include <objidl.h>

#include <gdiplus.h>

#include <vector>

#include "BrelioCore/UniqueHandle.h"

namespace flat = Gdiplus::DllExports;

namespace brelio::test {
namespace {

bool FindPngEncoder(CLSID& encoder) {
    UINT count = 0;
    UINT size = 0;
    // The encoder list takes two calls: the first gets the count and the byte size, and the second
    // fills a byte buffer of that size. The buffer is larger than the count of entries because
    // each entry's strings are stored in the same buffer.
    if (flat::GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (flat::GdipGetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        // The MIME type is compared without regard to case.
        if (codecs[i].MimeType != nullptr && ::lstrcmpiW(codecs[i].MimeType, L"image/png") == 0) {
            encoder = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// GDI+ for the length of one save; startups are counted, so this nests
// inside the program's own.
class GdiplusScope {
public:
    GdiplusScope() {
        Gdiplus::GdiplusStartupInput input;
        m_started = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusScope() {
        if (m_started) Gdiplus::GdiplusShutdown(m_token);
    }
    GdiplusScope(const GdiplusScope&) = delete;
    GdiplusScope& operator=(const GdiplusScope&) = delete;
    bool Started() const { return m_started; }

private:
    ULONG_PTR m_token = 0;
    bool m_started = false;
};

}  // namespace

std::wstring ScreenShotFolder() { return BRELIO_SCREENSHOT_DIR; }

std::wstring SavePng(HBITMAP bitmap, const std::wstring& name) {
    const std::wstring folder = ScreenShotFolder();
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\" + name + L".png";
    GdiplusScope gdiplus;
    CLSID encoder;
    if (!gdiplus.Started() || !FindPngEncoder(encoder)) return std::wstring();
    Gdiplus::GpBitmap* image = nullptr;
    if (flat::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) != Gdiplus::Ok) return std::wstring();
    // From here on the image is disposed on every return path.
    UniqueGdiplusImage owned(image);
    if (flat::GdipSaveImageToFile(image, path.c_str(), &encoder, nullptr) != Gdiplus::Ok) return std::wstring();
    return path;
}

std::wstring SaveScreenShot(const std::wstring& name) {
    // The virtual screen covers all monitors, and its left and top can be negative when a monitor
    // sits left of or above the primary one; that is why BitBlt reads from left and top rather
    // than from 0, 0.
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) return std::wstring();
    // Reads the screen only: no message goes to any window, so a process
    // whose windows have stopped answering is pictured all the same.
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) return std::wstring();
    UniqueBitmap bitmap(::CreateCompatibleBitmap(screen, width, height));
    UniqueMemoryDC memory(::CreateCompatibleDC(screen));
    bool copied = false;
    if (bitmap && memory) {
        // The bitmap is selected into the memory DC only for the copy, and the original object is
        // put back before the DCs are released.
        const HGDIOBJ old = ::SelectObject(memory.Get(), bitmap.Get());
        copied = ::BitBlt(memory.Get(), 0, 0, width, height, screen, left, top, SRCCOPY) != FALSE;
        ::SelectObject(memory.Get(), old);
    }
    ::ReleaseDC(nullptr, screen);
    return copied ? SavePng(bitmap.Get(), name) : std::wstring();
}

}  // namespace brelio::test
