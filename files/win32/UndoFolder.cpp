/*
 * Answers for an undo store that does not exist: queries give false, empty or zero, path helpers
 * work on text alone, and what would need a real folder throws NotKept.
 */
#include "files/UndoFolder.h"

#include "text/Exception.h"

// Windows keeps no undo records yet: the store is never opened there.
namespace UndoFolder {

bool Kept() { return false; }

const char* const NotKept = "Undo records are not kept on Windows yet";

AnsiString Default() { throw Exception(NotKept); }

AnsiString Absolute(const AnsiString& path) { return path; }

AnsiString Join(const AnsiString& folder, const AnsiString& name) { return folder + "\\" + name; }

void MakePrivate(const AnsiString&) { throw Exception(NotKept); }

std::vector<AnsiString> Folders(const AnsiString&) { return {}; }

// Does nothing instead of throwing NotKept: an exception leaving a noexcept function would end the
// program.
void Remove(const AnsiString&) noexcept {}

std::uint64_t FreeSpace(const AnsiString&) { return 0; }

AnsiString NewName(std::int64_t time) { return std::to_string(time); }

void ReadPieces(const AnsiString&, const std::function<bool(std::string_view)>&) { throw Exception(NotKept); }

} // namespace UndoFolder
