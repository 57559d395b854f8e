#include "files/ListFiles.h"

#include "text/Exception.h"
#include "text/FileMask.h"
#include "files/Worker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <memory>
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

// True when an entry of type dType named name is of type (S_IFREG or
// S_IFDIR), following a link; only a link or a name of unknown type costs a
// stat.
bool IsOfType(int dirFd, const char* name, unsigned char dType, mode_t type)
{
    const unsigned char direct = type == S_IFDIR ? DT_DIR : DT_REG;
    if (dType == direct) return true;
    if (dType != DT_LNK && dType != DT_UNKNOWN) return false;
    struct stat st;
    return ::fstatat(dirFd, name, &st, 0) == 0 && (st.st_mode & S_IFMT) == type;
}

AnsiString ListError(const AnsiString& directory, int error)
{
    return "Cannot list directory \"" + directory + "\": " + std::strerror(error);
}

// Hands take each entry of the open directory stream dir, hidden (dot) ones
// left out, until take returns false.
template <typename Take>
void EachEntry(TDirectoryStream& dir, const AnsiString& directory, const Take& take)
{
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.Get());
        if (!entry) {
            if (errno != 0) throw Exception(ListError(directory, errno));
            break;
        }
        if (entry->d_name[0] == '.') continue;
        if (!take(*entry)) break;
    }
}

// Hands take the names in the open directory stream dir, hidden (dot) ones
// left out, that accept takes and that are of type, until take returns false.
template <typename Accept, typename Take>
void EachName(TDirectoryStream& dir, const AnsiString& directory, mode_t type, const Accept& accept, const Take& take)
{
    if (!dir.Get()) throw Exception(ListError(directory, errno));
    const int dirFd = ::dirfd(dir.Get());
    EachEntry(dir, directory, [&](const dirent& entry) {
        if (!accept(entry.d_name) || !IsOfType(dirFd, entry.d_name, entry.d_type, type)) return true;
        return take(entry.d_name);
    });
}

// A name as the directory listed it, and its type there.
struct TFound {
    AnsiString name;
    unsigned char type;
};

using TKeyed = std::vector<std::pair<std::string, AnsiString>>;

// Those of found that accept takes and that are of type, with their sort
// keys, sorted.
template <typename Accept>
TKeyed Sift(int dirFd, std::vector<TFound>::iterator from, std::vector<TFound>::iterator to, mode_t type,
            const Accept& accept)
{
    TKeyed keyed;
    keyed.reserve(static_cast<std::size_t>(to - from));
    for (auto it = from; it != to; ++it) {
        if (!accept(it->name.c_str()) || !IsOfType(dirFd, it->name.c_str(), it->type, type)) continue;
        std::string key = SortKey(it->name);
        keyed.emplace_back(std::move(key), std::move(it->name));
    }
    std::sort(keyed.begin(), keyed.end());
    return keyed;
}

// The sorted shares merged into one list of names.
std::vector<AnsiString> Merged(std::vector<TKeyed>& shares)
{
    std::size_t total = 0;
    for (const TKeyed& share : shares) total += share.size();
    std::vector<AnsiString> names;
    names.reserve(total);
    std::vector<std::size_t> at(shares.size(), 0);
    // A heap of the shares by their next name, the least on top.
    std::vector<std::size_t> heap;
    const auto later = [&](std::size_t a, std::size_t b) { return shares[b][at[b]] < shares[a][at[a]]; };
    for (std::size_t k = 0; k < shares.size(); ++k)
        if (!shares[k].empty()) heap.push_back(k);
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const std::size_t k = heap.back();
        names.push_back(std::move(shares[k][at[k]].second));
        if (++at[k] < shares[k].size()) std::push_heap(heap.begin(), heap.end(), later);
        else heap.pop_back();
    }
    return names;
}

// The names in the open directory stream dir, hidden (dot) ones left out,
// that accept takes and that are of type, sorted by name without regard to
// case. A long list is matched, keyed and sorted in shares on a thread for
// each core, and the shares merged.
template <typename Accept>
std::vector<AnsiString> ListNames(TDirectoryStream& dir, const AnsiString& directory, mode_t type, const Accept& accept)
{
    if (!dir.Get()) throw Exception(ListError(directory, errno));
    const int dirFd = ::dirfd(dir.Get());

    std::vector<TFound> found;
    EachEntry(dir, directory, [&found](const dirent& entry) {
        found.push_back({entry.d_name, entry.d_type});
        return true;
    });

    constexpr std::size_t ShareAtLeast = 16384;
    const std::size_t count =
        std::max<std::size_t>(1, std::min<std::size_t>({8, TWorker::Cores(), found.size() / ShareAtLeast}));
    std::vector<TKeyed> shares(count);
    std::vector<std::exception_ptr> failures(count);
    std::vector<std::unique_ptr<TWorker>> workers;
    const auto share = [&](std::size_t k) {
        try {
            shares[k] = Sift(dirFd, found.begin() + static_cast<std::ptrdiff_t>(found.size() * k / count),
                             found.begin() + static_cast<std::ptrdiff_t>(found.size() * (k + 1) / count), type, accept);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    for (std::size_t k = 1; k < count; ++k) {
        workers.push_back(std::make_unique<TWorker>());
        // Without a thread, the share is sifted here.
        if (!workers.back()->Start([&share, k] { share(k); })) share(k);
    }
    share(0);
    workers.clear();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return Merged(shares);
}

// A stream of its own on directory; it shares the position of the run's
// descriptor, which no *at call depends on.
DIR* OpenStream(const TDirectory& directory)
{
    const int fd = ::dup(directory.Descriptor());
    if (fd < 0) throw Exception(ListError(directory.Path(), errno));
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        const int error = errno;
        ::close(fd);
        throw Exception(ListError(directory.Path(), error));
    }
    ::rewinddir(stream);
    return stream;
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
    TDirectoryStream dir(OpenStream(directory));
    return ListNames(dir, directory.Path(), S_IFREG, [&fileMask](const char* name) { return fileMask.Matches(name); });
}

void EachFile(const TDirectory& directory, const AnsiString& mask, const std::function<bool(std::string_view)>& take)
{
    const TFileMask fileMask(mask);
    TDirectoryStream dir(OpenStream(directory));
    EachName(
        dir, directory.Path(), S_IFREG, [&fileMask](const char* name) { return fileMask.Matches(name); },
        [&take](const char* name) { return take(name); });
}

std::vector<AnsiString> ListSubdirectories(const AnsiString& directory)
{
    TDirectoryStream dir(::opendir(directory.c_str()));
    return ListNames(dir, directory, S_IFDIR, [](const char*) { return true; });
}

std::vector<TSubdirectory> ListSubdirectories(const TDirectory& directory)
{
    TDirectoryStream dir(OpenStream(directory));
    const int dirFd = ::dirfd(dir.Get());
    std::vector<std::pair<std::string, TSubdirectory>> found;
    EachEntry(dir, directory.Path(), [&](const dirent& entry) {
        if (entry.d_type != DT_DIR && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return true;
        struct stat st;
        // The entry itself: a mount point gives the mounted directory's identity.
        if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
        TSubdirectory sub{entry.d_name, {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
        if (S_ISLNK(st.st_mode)) {
            struct stat target;
            if (::fstatat(dirFd, entry.d_name, &target, 0) != 0 || !S_ISDIR(target.st_mode)) return true;
            sub.link = true;
        } else if (!S_ISDIR(st.st_mode)) {
            return true;
        }
        found.emplace_back(SortKey(sub.name), std::move(sub));
        return true;
    });
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TSubdirectory> sorted;
    sorted.reserve(found.size());
    for (auto& item : found) sorted.push_back(std::move(item.second));
    return sorted;
}
