#include "platform/FileIO.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const ChangedWhileRead = "The file changed while it was read";

AnsiString FileError(const char* what, const AnsiString& fileName, int error)
{
    return AnsiString(what) + " file \"" + fileName + "\": " + std::strerror(error);
}

AnsiString FileError(const char* what, const AnsiString& fileName, const char* reason)
{
    return AnsiString(what) + " file \"" + fileName + "\": " + reason;
}

// Closes a descriptor when it goes out of scope.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : FFd(fd) {}
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    ~TDescriptor()
    {
        if (FFd >= 0) ::close(FFd);
    }
    int Get() const { return FFd; }
    // Closes now and tells the error, 0 on success.
    int Close()
    {
        const int result = ::close(FFd) == 0 ? 0 : errno;
        FFd = -1;
        return result;
    }

private:
    int FFd;
};

void WriteAll(int fd, std::string_view data, const AnsiString& fileName)
{
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception(FileError("Cannot write", fileName, errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Reads what is there up to size bytes; 0 at the end of the file.
std::size_t ReadSome(int fd, char* buffer, std::size_t size, const AnsiString& fileName)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw Exception(FileError("Cannot read", fileName, errno));
    }
}

// Flushes the data to the disk, so that a power cut after the rename cannot
// leave the name pointing at a file whose content was never written.
void Sync(int fd, const AnsiString& fileName)
{
    if (::fdatasync(fd) != 0 && errno != EINVAL) throw Exception(FileError("Cannot write", fileName, errno));
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

AnsiString DirectoryOf(const AnsiString& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == AnsiString::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Rewrites an existing writable file whose directory refuses new files.
// Reserving the space first means a full disk is found before any old byte is
// overwritten. The file is opened without creating or waiting, and must still
// be a regular file, since its name may have changed hands since it was looked at.
void WriteInPlace(const AnsiString& path, const AnsiString& fileName, std::string_view data, const mode_t* mode)
{
    TDescriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) throw Exception(FileError("Cannot create", fileName, errno));
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) throw Exception(FileError("Cannot write", fileName, errno));
    if (!S_ISREG(st.st_mode)) throw Exception(FileError("Cannot create", fileName, "Not a regular file"));
    if (!data.empty()) {
        const int reserved = ::posix_fallocate(fd.Get(), 0, static_cast<off_t>(data.size()));
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
            throw Exception(FileError("Cannot write", fileName, reserved));
    }
    WriteAll(fd.Get(), data, fileName);
    if (::ftruncate(fd.Get(), static_cast<off_t>(data.size())) != 0)
        throw Exception(FileError("Cannot write", fileName, errno));
    if (mode) (void)::fchmod(fd.Get(), *mode);
    Sync(fd.Get(), fileName);
    if (const int error = fd.Close()) throw Exception(FileError("Cannot write", fileName, error));
}

} // namespace

AnsiString ReadWholeFile(const AnsiString& fileName)
{
    TDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) throw Exception(FileError("Cannot open", fileName, errno));
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) throw Exception(FileError("Cannot read", fileName, errno));
    if (S_ISDIR(st.st_mode)) throw Exception(FileError("Cannot open", fileName, EISDIR));
    if (!S_ISREG(st.st_mode)) throw Exception(FileError("Cannot open", fileName, "Not a regular file"));

    AnsiString data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t used = 0;
    while (used < data.size()) {
        const std::size_t n = ReadSome(fd.Get(), data.data() + used, data.size() - used, fileName);
        if (n == 0) break;
        used += n;
    }
    // The end, unless the file grew since fstat: another program is writing
    // it, and following it could go on for ever while rewriting it would
    // drop what it writes next.
    char probe[1];
    if (used == data.size() && ReadSome(fd.Get(), probe, sizeof probe, fileName) != 0)
        throw Exception(FileError("Cannot read", fileName, ChangedWhileRead));
    struct stat after;
    if (::fstat(fd.Get(), &after) != 0) throw Exception(FileError("Cannot read", fileName, errno));
    if (used != data.size() || after.st_size != st.st_size || after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
        throw Exception(FileError("Cannot read", fileName, ChangedWhileRead));
    return data;
}

void WriteWholeFile(const AnsiString& fileName, std::string_view data, const AnsiString& likeFile)
{
    struct stat like;
    const bool hasLike = !likeFile.empty() && ::stat(likeFile.c_str(), &like) == 0;
    AnsiString path = fileName;
    struct stat st;
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(fileName.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) throw Exception(FileError("Cannot create", fileName, EISDIR));
        if (!S_ISREG(st.st_mode)) throw Exception(FileError("Cannot create", fileName, "Not a regular file"));
        // A read-only file stays refused even where its directory would let
        // a new file take its name.
        TDescriptor probe(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (probe.Get() < 0) throw Exception(FileError("Cannot create", fileName, errno));
    }

    AnsiString temporary = DirectoryOf(path) + "/.swapster-XXXXXX";
    TDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM)) {
            const mode_t likeMode = hasLike ? like.st_mode & 0777 : 0;
            WriteInPlace(path, fileName, data, hasLike ? &likeMode : nullptr);
            return;
        }
        throw Exception(FileError("Cannot create", fileName, error));
    }
    try {
        WriteAll(fd.Get(), data, fileName);
        const struct stat* owner = hasLike ? &like : exists ? &st : nullptr;
        if (owner) {
            // Owner first: changing it may clear the set-id bits that fchmod restores.
            if (::fchown(fd.Get(), owner->st_uid, owner->st_gid) != 0)
                (void)!::fchown(fd.Get(), static_cast<uid_t>(-1), owner->st_gid);
        }
        const mode_t mode = hasLike ? (like.st_mode & 0777) : exists ? (st.st_mode & 07777) : NewFileMode();
        if (::fchmod(fd.Get(), mode) != 0) throw Exception(FileError("Cannot write", fileName, errno));
        Sync(fd.Get(), fileName);
        if (const int error = fd.Close()) throw Exception(FileError("Cannot write", fileName, error));
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throw Exception(FileError("Cannot write", fileName, errno));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}
