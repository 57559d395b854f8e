/*
 * Opens a directory on Windows and keeps its handle for the life of the object, so that the name
 * the files are reached by goes on meaning the same directory. The constructor either settles the
 * handle, the final path and the prefix for messages, or throws. Paths for file work are then
 * built on the final path, while messages show names behind the prefix made from the path as the
 * caller gave it.
 */
#include "platform/Directory.h"

#include "platform/FileError.h"
#include "platform/SaveSeam.h"
#include "platform/win32/FileState.h"
#include "platform/win32/LongPath.h"
#include "platform/win32/SystemReason.h"
#include "platform/win32/TemporaryFile.h"
#include "platform/win32/Utf16.h"

#include <windows.h>

namespace {

AnsiString DirectoryError(const char* what, const AnsiString& path, DWORD error)
{
    return AnsiString(what) + " directory \"" + path + "\": " + SystemReason(error);
}

// Keeps a name inside the directory: a separator or ".." would lead out of it, and a colon would
// name a drive or a stream, as in "a.txt:b". Control characters include NUL, which would cut the
// path short in a call that takes a C string.
bool IsBareName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..") return false;
    for (const wchar_t c : name)
        if (c < 0x20 || c == L'\\' || c == L'/' || c == L':') return false;
    return true;
}

} // namespace

TDirectory::TDirectory(const AnsiString& path, bool showPath) : FPath(path)
{
    std::wstring whole;
    if (!LongPath(path, whole)) throw Exception(DirectoryError("Cannot open", path, ::GetLastError()));
    // Not shared for deletion: nobody renames or removes it while the run holds it.
    FHandle = THandle(::CreateFileW(whole.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!FHandle.Valid()) throw Exception(DirectoryError("Cannot open", path, ::GetLastError()));
    TFileState state;
    // The open also succeeds on things that are not on a disk, such as a device. No call has
    // failed here, so the error code is supplied by hand.
    if (::GetFileType(FHandle.Get()) != FILE_TYPE_DISK)
        throw Exception(DirectoryError("Cannot open", path, ERROR_DIRECTORY));
    if (!StateOf(FHandle.Get(), state)) throw Exception(DirectoryError("Cannot open", path, ::GetLastError()));
    if (!::FinalPath(FHandle.Get(), FFinal)) {
        // Wine tells no final path beyond MAX_PATH; the whole path the handle
        // was opened by names the same directory while the handle holds it.
        if (::GetLastError() != ERROR_MORE_DATA) throw Exception(DirectoryError("Cannot open", path, ::GetLastError()));
        FFinal = whole;
    }
    // Opening with backup semantics permits a directory but does not demand one: an ordinary file
    // opens too and is turned away here.
    if (!(state.attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw Exception(DirectoryError("Cannot open", path, ERROR_DIRECTORY));
    if (showPath) {
        const std::size_t separator = path.find_last_of("/\\");
        // The added slash follows the last separator in the path: "src/lib" gives "src/lib/",
        // while "src", which has none, gives "src\".
        const char slash = separator != AnsiString::npos && path[separator] == '/' ? '/' : '\\';
        FPrefix = path.ends_with('/') || path.ends_with('\\') ? path : path + slash;
    }
}

TDirectory::~TDirectory() = default;

AnsiString TDirectory::Shown(const AnsiString& name) const { return FPrefix + name; }

std::wstring TDirectory::PathOf(const AnsiString& name, const char* what) const
{
    std::wstring wide;
    // A name that does not convert and one that is not bare fail alike, before any path is built
    // from them.
    if (!ToUtf16(name, wide) || !IsBareName(wide))
        throw Exception(Win32FileError(what, Shown(name), ERROR_INVALID_NAME));
    // The root of a drive already ends in a backslash; other directories need one added.
    return FFinal.ends_with(L'\\') ? FFinal + wide : FFinal + L'\\' + wide;
}

// Renames are on the disk once made, so nothing is left to commit here and the list of failures is
// empty.
std::vector<Exception> TDirectory::Commit() const { return {}; }

std::vector<Exception> TDirectory::TakeFailures() const { return {}; }

void TDirectory::Flush() const
{
    // Each rename went through to the disk as it was made (MOVEFILE_WRITE_THROUGH).
    if (!FChanged.exchange(false)) return;
    AtSaveStep(TSaveStep::DirectoryFlushed, FPath);
}

void TDirectory::RemoveStaleTemporaries() const { TTemporaryFile::RemoveStale(FFinal); }
