/*
 * Reads or writes one file named by a path, for callers that have no directory open. The path is
 * split into a directory and a bare name, a TDirectory is opened for just this call, and
 * TSourceFile does the work. A write must also commit and flush before it returns, since the
 * directory goes away with the call.
 */
#include "files/FileIO.h"

#include "files/Directory.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "files/SourceFile.h"
#include "files/win32/FileState.h"
#include "files/win32/Handle.h"
#include "files/win32/SystemReason.h"

#include <windows.h>

namespace {

// The directory part of path and the name in it; both separators count.
std::pair<AnsiString, AnsiString> Split(const AnsiString& path)
{
    // "a/b.txt" gives "a" and "b.txt"; "b.txt" gives "." and "b.txt"; "a/" gives an empty name,
    // which PathOf refuses later.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == AnsiString::npos) return {".", path};
    AnsiString directory = path.substr(0, slash);
    // "C:\name" and "\name" are in a root, which keeps its separator.
    if (directory.empty() || (directory.size() == 2 && directory[1] == ':')) directory += path[slash];
    return {directory, path.substr(slash + 1)};
}

bool ShowsPath(const AnsiString& directory, const AnsiString& path)
{
    // Split yields "." both for "a.txt" and for "./a.txt"; only the second was written with a
    // directory, so only its messages show one.
    return directory != "." || path.starts_with("./") || path.starts_with(".\\");
}

} // namespace

AnsiString ReadWholeFile(const AnsiString& path)
{
    const auto [directoryPath, name] = Split(path);
    const TDirectory directory(directoryPath, ShowsPath(directoryPath, path));
    return TSourceFile(directory, name).ReadAll();
}

void WriteWholeFile(const AnsiString& path, std::string_view data)
{
    const auto [directoryPath, name] = Split(path);
    const TDirectory directory(directoryPath, ShowsPath(directoryPath, path));
    const std::wstring whole = PathOf(directory, name, "Cannot create");
    bool exists = false;
    {
        // Closed before the save: an open handle would keep the name from the new content.
        const THandle entry(
            ::CreateFileW(whole.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        TFileState state;
        if (entry.Valid()) {
            if (!StateOf(entry.Get(), state)) throw Exception(Win32FileError("Cannot create", path, ::GetLastError()));
            // A link to a directory passes here, as the entry is the link itself; TSourceFile
            // follows it and refuses it then.
            if (IsDirectory(state)) throw Exception(FileError("Cannot create", path, "Is a directory"));
            exists = true;
        } else if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND) {
            // Only a missing name means a new file. Anything else, such as denied access, must not
            // be taken for one.
            throw Exception(Win32FileError("Cannot create", path, error));
        }
    }
    // The temporary TSourceFile is gone at the end of this statement, before Commit moves the new
    // content over the name.
    if (exists) TSourceFile(directory, name).Replace(name, data);
    else TSourceFile::SaveNew(directory, name, data);
    const std::vector<TSaveFailure> failures = directory.Commit();
    // With a failure the flush is skipped and the first one is what the caller sees.
    if (!failures.empty()) throw failures.front();
    directory.Flush();
}
