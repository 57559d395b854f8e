#pragma once

#include "text/AnsiString.h"
#include "files/Directory.h"
#include "files/FileKey.h"

#include <functional>
#include <string_view>
#include <vector>

// The bare names of the files in directory that match mask (see TFileMask),
// sorted by name without regard to case. Only regular files and links to
// regular files are listed: no directories, no hidden (dot) files, no FIFOs,
// sockets, devices or dangling links. Throws Exception naming the directory
// when it cannot be read.
std::vector<AnsiString> ListFiles(const AnsiString& directory, const AnsiString& mask);

// The same for a directory held open for a run, so that the run lists the
// very directory it then works in.
std::vector<AnsiString> ListFiles(const TDirectory& directory, const AnsiString& mask);

// Hands take, one at a time and in the directory's own order, each name that
// ListFiles(directory, mask) would list, until take returns false. Throws
// Exception naming the directory when it cannot be read.
void EachFile(const TDirectory& directory, const AnsiString& mask, const std::function<bool(std::string_view)>& take);

// The bare names of the subdirectories of directory and of the links to
// directories in it, hidden (dot) ones left out, sorted by name without regard
// to case. Throws Exception naming the directory when it cannot be read.
std::vector<AnsiString> ListSubdirectories(const AnsiString& directory);

// A directory entry that a walk of the tree may enter: a directory, or a link
// (a junction on Windows) that leads to one, which a walk names and never
// enters. key is the entry's own identity as listed (not followed), to be
// checked against what opening it gives; zero where the system tells none
// without opening it.
struct TSubdirectory {
    AnsiString name;
    TFileKey key;
    bool link = false;
};

// The subdirectories of the open directory and the links to directories in
// it, hidden (dot) ones left out, sorted by name without regard to case.
// Throws Exception naming the directory when it cannot be read.
std::vector<TSubdirectory> ListSubdirectories(const TDirectory& directory);
