#include "platform/ListFiles.h"

#include "platform/Exception.h"
#include "platform/FileMask.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// The names in directory, hidden (dot) ones left out, that accept takes and
// that are of type, sorted by name without regard to case.
template <typename Accept>
std::vector<AnsiString> ListNames(const AnsiString& directory, mode_t type, const Accept& accept)
{
    TDirectoryStream dir(::opendir(directory.c_str()));
    if (!dir.Get())
        throw Exception("Cannot list directory \"" + directory + "\": " + std::strerror(errno));
    const int dirFd = ::dirfd(dir.Get());

    std::vector<std::pair<std::u32string, AnsiString>> found;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.Get());
        if (!entry) {
            if (errno != 0)
                throw Exception("Cannot list directory \"" + directory + "\": " + std::strerror(errno));
            break;
        }
        if (entry->d_name[0] == '.') continue;
        if (!accept(entry->d_name) || !IsOfType(dirFd, *entry, type)) continue;
        found.emplace_back(FoldCase(entry->d_name), entry->d_name);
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
    return ListNames(directory, S_IFREG, [&fileMask](const char* name) { return fileMask.Matches(name); });
}

std::vector<AnsiString> ListSubdirectories(const AnsiString& directory)
{
    return ListNames(directory, S_IFDIR, [](const char*) { return true; });
}
