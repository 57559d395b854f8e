// A new file given what the old one had: owner, group, mode, extended
// attributes and access list.
#include "files/posix/SourceFileParts.h"

#include "text/Exception.h"
#include "text/FileError.h"

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace SourceFileParts;

namespace {

// Whether an attribute is the file's own, to be kept or the save refused.
// The others (security labels, trusted data) are the system's to set.
bool MustKeep(const char* name) { return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, AccessAcl) == 0; }

// The names of the extended attributes of fd, NUL-separated.
std::vector<char> AttributeNames(int fd, const AnsiString& shown)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return {};
        if (size < 0) throw Exception(FileError("Cannot read", shown, errno));
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) throw Exception(FileError("Cannot read", shown, errno));
    }
}

// Copies the extended attributes, ACLs among them, of from to to. An
// attribute that cannot be kept refuses the save, unless it is one that the
// system sets itself. inherited: to got an ACL of its directory's default.
void CopyAttributes(int from, int to, bool inherited, const AnsiString& shown)
{
    const std::vector<char> names = AttributeNames(from, shown);
    bool hasAcl = false;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        ssize_t size;
        for (;;) {
            size = ::fgetxattr(from, name, nullptr, 0);
            if (size < 0) break;
            value.resize(static_cast<std::size_t>(size));
            size = size == 0 ? 0 : ::fgetxattr(from, name, value.data(), value.size());
            if (size >= 0 || errno != ERANGE) break;
        }
        if (size < 0 && errno == ENODATA) continue;
        if (size >= 0 && ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) == 0) {
            hasAcl = hasAcl || std::strcmp(name, AccessAcl) == 0;
            continue;
        }
        if (MustKeep(name))
            throw Exception(
                FileError("Cannot write", shown,
                          (AnsiString("Cannot keep its attribute \"") + name + "\": " + std::strerror(errno)).c_str()));
    }
    // A default ACL of the directory gave the new file one that the old
    // file did not have; left, it could open the copy to more people.
    if (!hasAcl && inherited) ::fremovexattr(to, AccessAcl);
}

} // namespace

namespace SourceFileParts {

void TakeOwnerAndMode(int from, const struct stat& like, int to, bool inherited, const AnsiString& shown)
{
    struct stat now;
    if (::fstat(to, &now) != 0) throw Exception(FileError("Cannot write", shown, errno));
    if (now.st_uid != like.st_uid || now.st_gid != like.st_gid) {
        // Owner first: changing it may clear the set-id bits that fchmod restores.
        if (::fchown(to, like.st_uid, like.st_gid) != 0) (void)!::fchown(to, static_cast<uid_t>(-1), like.st_gid);
        if (::fstat(to, &now) != 0) throw Exception(FileError("Cannot write", shown, errno));
    }
    CopyAttributes(from, to, inherited, shown);
    mode_t mode = like.st_mode & 07777;
    if (now.st_uid != like.st_uid) mode &= ~S_ISUID;
    if (now.st_gid != like.st_gid) mode &= ~(S_ISGID | S_IRWXG);
    if (::fchmod(to, mode) != 0) throw Exception(FileError("Cannot write", shown, errno));
}

} // namespace SourceFileParts
