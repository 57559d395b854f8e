#pragma once

#include "text/AnsiString.h"
#include "text/Unicode.h"

#include <cstddef>
#include <string>
#include <string_view>

// The rules on the bytes of names, in one place: names are bytes, shown as
// UTF-8 where they are valid UTF-8. The window shows them through
// ShownCharacters (see DisplayName), the batch driver and the messages on a
// terminal through EscapeUnprintable.

// The characters that text's bytes show: each valid UTF-8 sequence decoded,
// each byte that is not part of one as U+FFFD. NUL and controls stay.
std::u32string ShownCharacters(std::string_view text);

// text as it may go to a terminal: printable ASCII and valid UTF-8 characters
// stay as they are; control characters (C0, DEL, C1), the characters that
// reorder text (bidirectional overrides and isolates) and bytes that are not
// valid UTF-8 are written as \xHH, one per byte, so that a file name can
// neither send escape sequences nor pass for another name. On POSIX systems
// a backslash is written as \\, since a name may hold one; on Windows it is
// left as it is, since there a name cannot hold one and it only separates
// the parts of a path.
AnsiString EscapeUnprintable(std::string_view text);
