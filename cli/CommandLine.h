#pragma once

#include "text/AnsiString.h"

#include <cstdio>
#include <string_view>
#include <vector>

// The program's arguments in UTF-8, as main was given them on Linux; on
// Windows taken from the UTF-16 command line, since argv there holds them in
// the ANSI code page, which cannot carry every name.
std::vector<AnsiString> CommandLine(int argc, char** argv);

// Writes text (UTF-8) to stream (standard output or error) and flushes it:
// on a Windows console as UTF-16, which shows every character whatever the
// console's code page; as bytes everywhere else.
void WriteText(std::FILE* stream, std::string_view text);
