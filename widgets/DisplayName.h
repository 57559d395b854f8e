#pragma once

#include "text/AnsiString.h"

#include <QString>

// The text that shows a name's bytes: decoded as UTF-8, a byte that does not
// decode shown as U+FFFD (see ShownCharacters). The name itself keeps its
// bytes; only its display is decoded.
QString DisplayName(const AnsiString& bytes);
