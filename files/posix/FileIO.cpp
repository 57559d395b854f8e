/*
 * Reads or writes one whole file by path, by opening its directory and working on the name
 * relative to it. A write first looks at the name itself to choose between a new file and a
 * replacement, then commits the directory's saves and flushes it last.
 */
#include "files/FileIO.h"

#include "files/Directory.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "files/SourceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The directory part of path and the name in it.
std::pair<AnsiString, AnsiString> Split(const AnsiString& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == AnsiString::npos) return {".", path};
    // "a/b.txt" gives "a" and "b.txt"; "/b.txt" keeps "/" as its directory, where the plain
    // substring would be empty.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

AnsiString ReadWholeFile(const AnsiString& path)
{
    const auto [directoryPath, name] = Split(path);
    const TDirectory directory(directoryPath, directoryPath != "." || path.starts_with("./"));
    return TSourceFile(directory, name).ReadAll();
}

void WriteWholeFile(const AnsiString& path, std::string_view data)
{
    const auto [directoryPath, name] = Split(path);
    // The flag is false only for a path without a slash: "x" and "./x" both give ".", but only the
    // second sets it.
    const TDirectory directory(directoryPath, directoryPath != "." || path.starts_with("./"));
    struct stat st;
    if (::fstatat(directory.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) throw Exception(FileError("Cannot create", path, errno));
        TSourceFile::SaveNew(directory, name, data);
    } else {
        if (S_ISDIR(st.st_mode)) throw Exception(FileError("Cannot create", path, EISDIR));
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            throw Exception(FileError("Cannot create", path, "Not a regular file"));
        TSourceFile(directory, name).Replace(name, data);
    }
    const std::vector<TSaveFailure> failures = directory.Commit();
    // Only the first failure is thrown, and the directory is then not flushed.
    if (!failures.empty()) throw failures.front();
    directory.Flush();
}
