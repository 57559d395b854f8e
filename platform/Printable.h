#pragma once

#include "platform/AnsiString.h"

#include <string_view>

// text as it may go to a terminal: printable ASCII and valid UTF-8 characters
// stay as they are; control characters (C0, DEL, C1), the characters that
// reorder text (bidirectional overrides and isolates), bytes that are not
// valid UTF-8 and the backslash itself are written as \xHH, one per byte
// (the backslash as \\), so that a file name can neither send escape
// sequences nor pass for another name.
AnsiString EscapeUnprintable(std::string_view text);
