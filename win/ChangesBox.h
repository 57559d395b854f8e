#pragma once

#include "commands/ShownPart.h"

#include <windows.h>

// The Preview window's box of a file's changes on Win32: a read-only rich
// edit box in a fixed-pitch font that draws each part as the preview means
// it (see TShownPart): the old text struck and red, the new underlined and
// green, the marks grey, headings bold, notes in italics. Tab, Escape and
// Enter go to the window, as from a box of a dialog.
class TChangesBox {
public:
    // Creates the box as the child id of parent.
    TChangesBox(HWND parent, int id);
    ~TChangesBox();
    TChangesBox(const TChangesBox&) = delete;
    TChangesBox& operator=(const TChangesBox&) = delete;

    HWND Handle() const { return FHandle; }

    // Shows parts in place of what the box showed, from its top.
    void Show(const TShownParts& parts);

private:
    static LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                    DWORD_PTR data);

    HWND FHandle = nullptr;
    HFONT FFont = nullptr;
};
