#pragma once

#include "files/Directory.h"
#include "files/win32/FileState.h"
#include "files/win32/Handle.h"
#include "text/AnsiString.h"

#include <string>
#include <windows.h>

// What the Win32 TSourceFile's sources share: the reasons they give, and
// opening a name safely.
namespace SourceFileParts {

inline constexpr const char* ChangedSinceRead = "The file changed since it was read";
inline constexpr const char* ChangedWhileRead = "The file changed while it was read";
inline constexpr const char* IsADirectory = "Is a directory";
inline constexpr const char* NotRegular = "Not a regular file";
inline constexpr const char* LinkOutOfDirectory = "Not following a link of the host out of the directory";
inline constexpr const char* StrangersLink = "Not following a link owned by another user";
inline constexpr const char* TooLarge = "File too large";

inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Throw an Exception for what on shown, with the system's error or reason.
[[noreturn]] void Fail(const char* what, const AnsiString& shown, DWORD error);

[[noreturn]] void Fail(const char* what, const AnsiString& shown, const char* reason);

// The regular file that a name of the run's directory stands for: its state
// and its final path, which for a link is that of the file it leads to.
struct TResolved {
    TFileState state;
    std::wstring path;
};

// Opens path to look at what stands there (a link itself, not what it leads
// to), without reading or writing it and without blocking anyone.
THandle OpenEntry(const std::wstring& path);

// Refuses, with an Exception for what on shown, an entry opened by path
// that is another file found by its short name.
void CheckEntryName(HANDLE entry, const std::wstring& path, const char* what, const AnsiString& shown);

// The state of the file that handle is open on, which must be a file on a disk.
TFileState RegularState(HANDLE handle, const char* what, const AnsiString& shown);

// The file that name in directory stands for, a link followed where it may
// be; throws an Exception for what on shown where it is none to open.
TResolved Resolve(const TDirectory& directory, const AnsiString& name, const char* what, const AnsiString& shown);

// Whether the resolved file still stands at its path, unchanged since like.
bool StillHolds(const TResolved& file, const TFileState& like);

// How to open the content of the file like: not through a link planted in
// its place meanwhile, unless it is a reparse point of its own (a file that
// a filter serves, deduplicated or in the cloud), whose content only its
// filter gives. A link planted there instead is then found by its identity.
DWORD OwnContent(const TFileState& like);

} // namespace SourceFileParts
