#pragma once

#include <windows.h>

// The screen's pixels per inch (96 where it does not say), by which the
// window's design at 96 pixels per inch is scaled.
int ScreenDpi();

// True when the system has a font of the face face.
bool FontPresent(const wchar_t* face);

// The window's font: "MS Sans Serif", 11 pixels high at 96 pixels per inch
// and scaled to dpi; where it is missing, the system's font of message boxes
// at that height. The caller deletes it.
HFONT CreateDesignFont(int dpi);
