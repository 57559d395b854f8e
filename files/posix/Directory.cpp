/*
 * Opens a directory once and does the later work through that descriptor, so renaming the path
 * does not lead calls elsewhere. A subdirectory is opened relative to its parent's descriptor,
 * while the stored path builds messages, prefixes and child paths. New temporaries come from a
 * supply made at first need where descriptors are plentiful, and are otherwise made directly.
 * Flushing does nothing unless a change was marked since the last flush.
 */
#include "files/Directory.h"

#include "files/CommitQueue.h"
#include "files/Descriptors.h"
#include "files/posix/DryRun.h"
#include "text/Exception.h"
#include "files/posix/Flush.h"
#include "files/SaveSeam.h"
#include "files/posix/TemporaryFile.h"
#include "files/posix/TemporarySupply.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

AnsiString DirectoryError(const char* what, const AnsiString& path, int error)
{
    return AnsiString(what) + " directory \"" + path + "\": " + std::strerror(error);
}

} // namespace

TDirectorySystem::TDirectorySystem() = default;

TDirectorySystem::~TDirectorySystem() = default;

TDirectory::TDirectory(const AnsiString& path, bool showPath, bool dryRun) : FPath(path), FDry(dryRun)
{
    FFd = TDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (FFd.Get() < 0) throw Exception(DirectoryError("Cannot open", path, errno));
    struct stat st;
    if (::fstat(FFd.Get(), &st) != 0) throw Exception(DirectoryError("Cannot open", path, errno));
    FOwner = st.st_uid;
    // The root stays "/" rather than becoming "//", while "src" gives "src/".
    if (showPath) FPrefix = path.ends_with('/') ? path : path + "/";
    if (dryRun) FDryRun = std::make_unique<TDryRun>(FFd.Get());
}

TDirectory::TDirectory(const TDirectory& parent, const AnsiString& name, bool dryRun)
    : FPath(parent.Path().ends_with('/') ? parent.Path() + name : parent.Path() + "/" + name), FDry(dryRun)
{
    // O_NOFOLLOW makes the open fail where name itself is a link, even one to a directory.
    FFd = TDescriptor(::openat(parent.Descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (FFd.Get() < 0) throw Exception(DirectoryError("Cannot open", FPath, errno));
    struct stat st;
    if (::fstat(FFd.Get(), &st) != 0) throw Exception(DirectoryError("Cannot open", FPath, errno));
    FOwner = st.st_uid;
    FPrefix = FPath + "/";
    if (dryRun) FDryRun = std::make_unique<TDryRun>(FFd.Get());
}

// Size 0 asks for the attribute's length without reading it; any error, such as no ACL support,
// counts as none.
bool HasDefaultAcl(int dirFd) { return ::fgetxattr(dirFd, "system.posix_acl_default", nullptr, 0) >= 0; }

bool TDirectorySystem::HasDefaultAcl() const
{
    // Negative means not asked yet; later calls reuse the stored 0 or 1.
    if (FDefaultAcl < 0) FDefaultAcl = ::HasDefaultAcl(FFd.Get()) ? 1 : 0;
    return FDefaultAcl == 1;
}

std::unique_ptr<TTemporaryFile> TDirectorySystem::NewTemporary(int dirFd) const
{
    // Temporaries made ahead hold descriptors: only where there are plenty.
    if (dirFd == FFd.Get() && !FSupply && !FNoSupply) {
        // A shortage found here is remembered, so later calls neither count descriptors again nor
        // make a supply.
        FNoSupply = FreeDescriptors() < SupplyDescriptors;
        if (!FNoSupply) FSupply = std::make_unique<TTemporarySupply>(FFd.Get(), 0600);
    }
    // Where the supply gives null, a file is made directly below.
    if (dirFd == FFd.Get() && FSupply)
        if (std::unique_ptr<TTemporaryFile> made = FSupply->Take()) return made;
    auto made = std::make_unique<TTemporaryFile>(dirFd, 0600);
    if (made->Error() == EMFILE || made->Error() == ENFILE) {
        // Out of descriptors: the run's pending saves give theirs back.
        static_cast<const TDirectory&>(*this).AwaitDescriptors();
        // Tried just once more; a second failure stays in the returned object's Error().
        made = std::make_unique<TTemporaryFile>(dirFd, 0600);
    }
    return made;
}

void TDirectory::Flush() const
{
    // Clearing the flag before the flush keeps a change marked meanwhile for the next call.
    if (!FChanged.exchange(false)) return;
    if (const int error = FlushDirectory(FFd.Get())) throw Exception(DirectoryError("Cannot write", FPath, error));
    AtSaveStep(TSaveStep::DirectoryFlushed, FPath);
}

bool TDirectory::Holds(const AnsiString& name) const
{
    struct stat st;
    // The link itself is looked at, so a dangling one still holds its name.
    return ::fstatat(FFd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::uint64_t TDirectory::Bytes(const AnsiString& name) const
{
    struct stat st;
    // Links are followed here: one to a regular file gives its target's size, a dangling one 0.
    if (::fstatat(FFd.Get(), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

TFileKey TDirectory::Key() const
{
    struct stat st;
    if (::fstat(FFd.Get(), &st) != 0) throw Exception(DirectoryError("Cannot open", FPath, errno));
    return TFileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void TDirectory::RemoveStaleTemporaries() const
{
    if (!FDryRun) TTemporaryFile::RemoveStale(FFd.Get());
}
