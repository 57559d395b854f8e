#pragma once

#include "text/AnsiString.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// The system's side of the undo store: where the user's state folder is and
// the few folder calls the store makes on it (files/posix/UndoFolder.cpp,
// files/win32/UndoFolder.cpp).
namespace UndoFolder {

// Whether this system keeps undo records; where not, a run keeps none
// without a word, and the reason for it is NotKept.
bool Kept();
extern const char* const NotKept;

// The user's undo folder: $XDG_STATE_HOME/swapster/undo (by default
// ~/.local/state/swapster/undo) or %LOCALAPPDATA%\Swapster\undo. Throws
// Exception where the system names no such folder.
AnsiString Default();

// path made absolute, its links resolved, as the system names it now; path
// itself where that fails.
AnsiString Absolute(const AnsiString& path);

// folder/name as the system writes it.
AnsiString Join(const AnsiString& folder, const AnsiString& name);

// Makes folder, and the folders it is in where they are missing; folder
// itself only the user may enter (0700). Throws Exception naming it.
void MakePrivate(const AnsiString& folder);

// The names of the folders in folder, sorted. Throws Exception naming it.
std::vector<AnsiString> Folders(const AnsiString& folder);

// Removes folder and the files in it, as far as it can.
void Remove(const AnsiString& folder) noexcept;

// The free bytes of the file system that holds folder.
std::uint64_t FreeSpace(const AnsiString& folder);

// A new name for a record made at time, sorting after those made earlier.
AnsiString NewName(std::int64_t time);

// Reads the file at path in pieces, in order, while piece says to go on.
// Throws Exception naming it.
void ReadPieces(const AnsiString& path, const std::function<bool(std::string_view)>& piece);

} // namespace UndoFolder
