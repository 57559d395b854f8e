/*
 * Builds the window's font from the design face or, failing that, the system's message font, then
 * forces size and style so that both cases fit the same layout.
 */
#include "win/DesignFont.h"

namespace {

const wchar_t DesignFace[] = L"MS Sans Serif";
constexpr int FontPixels = 11;

// Called for a match; found carries the address of the caller's bool. Returning 0 ends the
// enumeration, as one match is enough.
int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

} // namespace

int ScreenDpi()
{
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

bool FontPresent(const wchar_t* face)
{
    LOGFONTW wanted = {};
    // With this character set, fonts of the face match whatever character set they have.
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    const HDC screen = ::GetDC(nullptr);
    ::EnumFontFamiliesExW(screen, &wanted, FontFound, reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, screen);
    return found;
}

HFONT CreateDesignFont(int dpi)
{
    LOGFONTW font = {};
    if (FontPresent(DesignFace)) {
        lstrcpynW(font.lfFaceName, DesignFace, LF_FACESIZE);
    } else {
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof metrics;
        if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) font = metrics.lfMessageFont;
    }
    // A negative height asks for the height of the characters without the internal leading. At 120
    // pixels per inch, 11 * 120 / 96 is 13.75, which MulDiv rounds to 14.
    font.lfHeight = -::MulDiv(FontPixels, dpi, 96);
    // Width 0 lets the system choose one in proportion; the message font's own width and style
    // must not carry over.
    font.lfWidth = 0;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = font.lfUnderline = font.lfStrikeOut = FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    return ::CreateFontIndirectW(&font);
}
