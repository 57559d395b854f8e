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

bool IsRegularFile(int dirFd, const dirent& entry)
{
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st;
    return ::fstatat(dirFd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::vector<AnsiString> ListFiles(const AnsiString& directory, const AnsiString& mask)
{
    TDirectoryStream dir(::opendir(directory.c_str()));
    if (!dir.Get())
        throw Exception("Cannot list directory \"" + directory + "\": " + std::strerror(errno));
    const TFileMask fileMask(mask);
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
        if (!fileMask.Matches(entry->d_name) || !IsRegularFile(dirFd, *entry)) continue;
        found.emplace_back(FoldCase(entry->d_name), entry->d_name);
    }
    std::sort(found.begin(), found.end());

    std::vector<AnsiString> names;
    names.reserve(found.size());
    for (auto& item : found) names.push_back(std::move(item.second));
    return names;
}
