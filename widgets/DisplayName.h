#pragma once

#include "platform/AnsiString.h"

#include <QString>

// The text that shows a name's bytes: decoded from the system's 8-bit
// encoding, a byte that does not decode shown as U+FFFD. The name itself keeps
// its bytes; only its display is decoded.
QString DisplayName(const AnsiString& bytes);
