/*
 * Draws a preview's parts as formatted text in a rich edit control. The constructor loads the
 * control's library, creates the window and its font, and subclasses the window; Show then
 * rebuilds the whole text, giving each part the format of its kind and CR LF line breaks. The
 * subclass procedure changes how the box answers the dialog keyboard handling, and uses no
 * TChangesBox object.
 */
#include "win/ChangesBox.h"

#include "text/Exception.h"
#include "files/win32/SystemReason.h"
#include "win/WideText.h"

#include <commctrl.h>
#include <richedit.h>

#include <string>

namespace {

// How each kind of part is drawn: the old text struck and red, the new
// underlined and green on a light ground; the marks around them say the
// same without colour.
CHARFORMAT2W FormatOf(TShownPart::TKind kind)
{
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    // The mask names every attribute set here, so a part's format also switches off what the part
    // before it had, such as the strikeout of old text.
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_STRIKEOUT | CFM_UNDERLINE | CFM_COLOR | CFM_BACKCOLOR;
    format.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
    switch (kind) {
    case TShownPart::TKind::Heading:
        format.dwEffects |= CFE_BOLD;
        break;
    case TShownPart::TKind::Old:
        // Assigned, not added: the automatic colour flags must go, or the control would ignore the
        // two colours below.
        format.dwEffects = CFE_STRIKEOUT;
        format.crTextColor = RGB(0xB0, 0x00, 0x00);
        format.crBackColor = RGB(0xFF, 0xE8, 0xE8);
        break;
    case TShownPart::TKind::New:
        format.dwEffects = CFE_UNDERLINE;
        format.crTextColor = RGB(0x00, 0x70, 0x00);
        format.crBackColor = RGB(0xE4, 0xFF, 0xE4);
        break;
    case TShownPart::TKind::Mark:
        format.dwEffects = CFE_AUTOBACKCOLOR;
        format.crTextColor = RGB(0x60, 0x60, 0x60);
        break;
    case TShownPart::TKind::Note:
        format.dwEffects |= CFE_ITALIC;
        break;
    case TShownPart::TKind::Same:
        break;
    }
    return format;
}

// text with each "\n" as CR LF, as the system's boxes take it.
std::wstring Lines(const AnsiString& text)
{
    std::wstring wide;
    for (const wchar_t c : Widen(text)) {
        // Expects bare line feeds: "a\nb" becomes "a\r\nb", but a carriage return already there is
        // kept and a second one added.
        if (c == L'\n') wide += L'\r';
        wide += c;
    }
    return wide;
}

} // namespace

TChangesBox::TChangesBox(HWND parent, int id)
{
    // Loading the library registers the class RICHEDIT_CLASSW, so it must come before the window
    // is created. The static does it once per process, and the library stays loaded for later
    // boxes.
    static const bool loaded = ::LoadLibraryW(L"riched20.dll") != nullptr;
    if (!loaded) throw Exception("Cannot create the window: " + SystemReason(::GetLastError()));
    FHandle = ::CreateWindowExW(WS_EX_CLIENTEDGE, RICHEDIT_CLASSW, L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                    ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                                0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                ::GetModuleHandleW(nullptr), nullptr);
    // A throw here skips the destructor, which is why the font is made only after this check.
    if (!FHandle) throw Exception("Cannot create the window: " + SystemReason(::GetLastError()));
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // A negative height asks for the height of the characters without the internal leading: 13
    // pixels at 96 dpi, 26 at 192.
    FFont = ::CreateFontW(-::MulDiv(13, dpi > 0 ? dpi : 96, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH | FF_MODERN, L"Courier New");
    ::SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    ::SetWindowSubclass(FHandle, BoxProc, 0, 0);
}

TChangesBox::~TChangesBox()
{
    // The parent may have destroyed the box already, along with its other children. The font goes
    // last, since the window uses it while it lives.
    if (FHandle && ::IsWindow(FHandle)) ::DestroyWindow(FHandle);
    if (FFont) ::DeleteObject(FFont);
}

void TChangesBox::Show(const TShownParts& parts)
{
    ::SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
    ::SetWindowTextW(FHandle, L"");
    for (const TShownPart& part : parts) {
        // Set on the empty selection at the end of the text, the format applies to what is
        // inserted there next, so it must come before the text.
        CHARFORMAT2W format = FormatOf(part.kind);
        ::SendMessageW(FHandle, EM_SETSEL, static_cast<WPARAM>(-1), -1);
        ::SendMessageW(FHandle, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        const std::wstring text = Lines(part.text);
        ::SendMessageW(FHandle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    }
    ::SendMessageW(FHandle, EM_SETSEL, 0, 0);
    ::SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(FHandle, nullptr, TRUE);
}

LRESULT CALLBACK TChangesBox::BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    switch (message) {
    case WM_GETDLGCODE: {
        LRESULT code = ::DefSubclassProc(window, message, wParam, lParam);
        // Null when the system asks in general and not about one key; the control's own answer
        // then stands.
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // Tab, Escape and Enter go to the window, as in a dialog box.
        if (msg && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN))
            code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
        return code;
    }
    // The last message the window gets: the subclass must come off before the window is gone, and
    // the message still goes on to the control below.
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, BoxProc, id);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}
