#include "files/ListFiles.h"

#include "text/Exception.h"
#include "text/FileMask.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Closes a directory stream when it goes out of scope.
class TDirectoryStream {
public:
    explicit TDirectoryStream(DIR* dir) : FDir(dir) {}
    TDirectoryStream(const TDirectoryStream&) = delete;
    TDirectoryStream& operator=(const TDirectoryStream&) = delete;
    ~TDirectoryStream()
    {
        if (FDir) ::closedir(FDir);
    }
    DIR* Get() const { return FDir; }

private:
    DIR* FDir;
};

// True when entry is of type (S_IFREG or S_IFDIR), following a link; only a
// link or a name of unknown type costs a stat.
bool IsOfType(int dirFd, const dirent& entry, mode_t type)
{
    const unsigned char direct = type == S_IFDIR ? DT_DIR : DT_REG;
    if (entry.d_type == direct) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st;
    return ::fstatat(dirFd, entry.d_name, &st, 0) == 0 && (st.st_mode & S_IFMT) == type;
}

AnsiString ListError(const AnsiString& directory, int error)
{
    return "Cannot list directory \"" + directory + "\": " + std::strerror(error);
}

// The names in the open directory stream dir, hidden (dot) ones left out,
// that accept takes and that are of type, sorted by name without regard to case.
template <typename Accept>
std::vector<AnsiString> ListNames(TDirectoryStream& dir, const AnsiString& directory, mode_t type, const Accept& accept)
{
    if (!dir.Get()) throw Exception(ListError(directory, errno));
    const int dirFd = ::dirfd(dir.Get());

    std::vector<std::pair<std::string, AnsiString>> found;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.Get());
        if (!entry) {
            if (errno != 0) throw Exception(ListError(directory, errno));
            break;
        }
        if (entry->d_name[0] == '.') continue;
        if (!accept(entry->d_name) || !IsOfType(dirFd, *entry, type)) continue;
        found.emplace_back(SortKey(entry->d_name), entry->d_name);
    }
    std::sort(found.begin(), found.end());

    std::vector<AnsiString> names;
    names.reserve(found.size());
    for (auto& item : found) names.push_back(std::move(item.second));
    return names;
}

} // namespace

std::vector<AnsiString> ListFiles(const AnsiString& directory, const AnsiString& mask)
{
    const TFileMask fileMask(mask);
    TDirectoryStream dir(::opendir(directory.c_str()));
    return ListNames(dir, directory, S_IFREG, [&fileMask](const char* name) { return fileMask.Matches(name); });
}

std::vector<AnsiString> ListFiles(const TDirectory& directory, const AnsiString& mask)
{
    const TFileMask fileMask(mask);
    // A stream of its own on the same directory; it shares the position of
    // the run's descriptor, which no *at call depends on.
    const int fd = ::dup(directory.Descriptor());
    if (fd < 0) throw Exception(ListError(directory.Path(), errno));
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        const int error = errno;
        ::close(fd);
        throw Exception(ListError(directory.Path(), error));
    }
    TDirectoryStream dir(stream);
    ::rewinddir(stream);
    return ListNames(dir, directory.Path(), S_IFREG, [&fileMask](const char* name) { return fileMask.Matches(name); });
}

std::vector<AnsiString> ListSubdirectories(const AnsiString& directory)
{
    TDirectoryStream dir(::opendir(directory.c_str()));
    return ListNames(dir, directory, S_IFDIR, [](const char*) { return true; });
}
