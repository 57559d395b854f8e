#pragma once

#include "text/AnsiString.h"

#include <functional>

class QMessageBox;
class QWidget;

// The kinds of box and the answer that MessageBoxA knows.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a modal box with text (plain, never markup) and caption over owner
// (none: centred on the screen), with one OK button, or for MB_YESNO the
// buttons Yes and No (No for Escape or the close button), and for
// MB_ICONERROR or MB_ICONQUESTION their icon; returns IDOK, or IDYES or IDNO,
// once the user has closed it.
int MessageBoxA(QWidget* owner, const AnsiString& text, const AnsiString& caption, unsigned type);

// Called with each box as soon as it is up, while its modal loop runs; the box
// stays until the hook (or the user) closes it. What the hook throws closes
// the box and comes out of MessageBoxA.
using TMessageBoxHook = std::function<void(QMessageBox& box)>;

// Makes hook see every box from now on (an empty hook: none); for tests, which
// record the boxes and close them. Returns the hook that was set before.
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook);
