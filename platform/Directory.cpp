/*
 * Holds a directory open by descriptor, builds the names shown in messages and flushes its entries
 * on request. Renames only set FChanged through NoteChange, so many share one fsync; a Flush meant
 * to cover queued saves comes after TCommitQueue::Wait.
 */
#include "platform/Directory.h"

#include "platform/Exception.h"
#include "platform/SaveSeam.h"
#include "platform/TemporaryFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

AnsiString DirectoryError(const char* what, const AnsiString& path, int error)
{
    return AnsiString(what) + " directory \"" + path + "\": " + std::strerror(error);
}

} // namespace

TDirectory::TDirectory(const AnsiString& path, bool showPath)
    : FFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), FPath(path)
{
    if (FFd.Get() < 0) throw Exception(DirectoryError("Cannot open", path, errno));
    struct stat st;
    if (::fstat(FFd.Get(), &st) != 0) throw Exception(DirectoryError("Cannot open", path, errno));
    FOwner = st.st_uid;
    // Both "a" and "a/" give the prefix "a/".
    if (showPath) FPrefix = path.ends_with('/') ? path : path + "/";
}

AnsiString TDirectory::Shown(const AnsiString& name) const { return FPrefix + name; }

void TDirectory::Flush() const
{
    if (!FChanged) return;
    FChanged = false;
    // EINVAL means that the file system cannot sync a directory, which is no failure here.
    if (::fsync(FFd.Get()) != 0 && errno != EINVAL) throw Exception(DirectoryError("Cannot write", FPath, errno));
    AtSaveStep(TSaveStep::DirectoryFlushed, FPath);
}

void TDirectory::RemoveStaleTemporaries() const { TTemporaryFile::RemoveStale(FFd.Get()); }
