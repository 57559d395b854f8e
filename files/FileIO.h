#pragma once

#include "text/AnsiString.h"

#include <string_view>

// The whole content of the regular file at path, read as a run reads a file
// (see TSourceFile). Throws Exception naming the path and the reason.
AnsiString ReadWholeFile(const AnsiString& path);

// Makes data the content of the file at path, saved as a run saves a file
// (see TSourceFile::Replace): it holds its old or its new bytes at every
// moment, keeps its permissions, owner, group and attributes, and a link to
// it stays a link. A file that does not exist yet is made with the mode that
// the umask gives. Throws Exception naming the path and the reason.
void WriteWholeFile(const AnsiString& path, std::string_view data);
