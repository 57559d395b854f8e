#pragma once

#include <QKeyEvent>

// True when the text that event carries is to be typed into a text box. A key
// pressed with Alt, Ctrl or Meta held types nothing, so that Alt and a letter
// without a binding cannot slip that letter into the text; AltGr still types
// its characters, and so does Ctrl+Alt where the system means AltGr by it
// (Windows), and Option on macOS.
bool TypesText(const QKeyEvent& event);

// The same key as event, without its text: a text box still takes it as an
// editing key (Ctrl+A, Alt+Backspace) but types nothing for it.
QKeyEvent WithoutText(const QKeyEvent& event);
