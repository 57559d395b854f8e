#pragma once

#include "files/Directory.h"
#include "text/AnsiString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// The system's side of the undo store: where the user's state folder is and
// the few folder calls the store makes on it (files/posix/UndoFolder.cpp,
// files/win32/UndoFolder.cpp). The store is opened once and every folder and
// file in it is reached from what it is held open by.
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

// Makes folder where it is missing (the folders it is in as the user's
// umask has them, folder itself only the user may enter), then opens it,
// never through a link in its place, and checks what it opened: a folder of
// the user's own that nobody else may write to. Throws Exception naming it.
std::unique_ptr<TDirectory> OpenPrivate(const AnsiString& folder);

// The names of the folders in store, sorted. Throws Exception naming it.
std::vector<AnsiString> Folders(const TDirectory& store);

// Makes the new folder name in store, only the user may enter (its name
// reaches the disk with FlushNames). False where the name is taken. Throws
// Exception naming it.
bool MakeFolder(const TDirectory& store, const AnsiString& name);

// Puts the names made in folder on the disk. Throws Exception naming it.
void FlushNames(const TDirectory& folder);

// Removes the folder name of store and the files in it, as far as it can.
void Remove(const TDirectory& store, const AnsiString& name) noexcept;

// Removes the file name of folder, where it can.
void RemoveFile(const TDirectory& folder, const AnsiString& name) noexcept;

// The room of the file system that holds store: free for the user, in all,
// and the size of its blocks.
struct TRoom {
    std::uint64_t free = 0;
    std::uint64_t total = 0;
    std::uint64_t block = 4096;
};
TRoom Room(const TDirectory& store);

// Reads the file name of folder in pieces, in order, while piece says to go
// on; where modified is given, sets it first to when the file last changed
// (seconds since 1970), as what it is read through tells. Throws Exception
// naming it.
void ReadPieces(const TDirectory& folder, const AnsiString& name, const std::function<bool(std::string_view)>& piece,
                std::int64_t* modified = nullptr);

} // namespace UndoFolder
