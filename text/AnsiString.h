#pragma once

#include <string>

// Text in the system's ANSI code page (UTF-8 here): plain bytes, copied by
// value. File names and file contents use it too, so any byte survives.
using AnsiString = std::string;
