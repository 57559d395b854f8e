#pragma once

#include "files/Directory.h"
#include "files/posix/Descriptor.h"
#include "text/AnsiString.h"

#include <sys/stat.h>

// What the POSIX TSourceFile's sources share: opening a name safely, and
// giving a new file what the old one had.
namespace SourceFileParts {

inline constexpr const char* ChangedWhileRead = "The file changed while it was read";
inline constexpr const char* NotRegular = "Not a regular file";
inline constexpr const char* StrangersLink = "Not following a link owned by another user";
inline constexpr const char* AccessAcl = "system.posix_acl_access";

// Throws an Exception for what on shown unless st is a regular file's.
void RequireRegular(const struct stat& st, const char* what, const AnsiString& shown);

// The message of a write to the file of status st refused with error: where
// its mode is what refuses it, the reason is that it is read-only.
AnsiString WriteRefusal(const char* what, const AnsiString& shown, int error, const struct stat& st);

// The regular file that a name of the run's directory stands for, held by an
// O_PATH descriptor: checked without being opened.
struct TResolved {
    TDescriptor path;
    struct stat st;
    // How to reach it again from the directory: the name itself, or the text
    // of the link that the name is.
    AnsiString name;
    bool isLink = false;
};

// The file that name in directory stands for, a link followed where it may
// be; throws an Exception for what on shown where it is none to open.
TResolved Resolve(const TDirectory& directory, const AnsiString& name, const char* what, const AnsiString& shown);

// Opens the resolved file with flags. Through /proc the open reaches the very
// inode that was checked; without /proc the name is opened again and must
// still be that file.
// opened, when given, gets the reopened file's status. Where the process has
// no descriptor left and awaiting is given, opens once more after that
// directory's pending saves have given theirs back.
TDescriptor Reopen(const TResolved& file, int dirFd, int flags, const char* what, const AnsiString& shown,
                   struct stat* opened = nullptr, const TDirectory* awaiting = nullptr);

// Where a resolved file's name lives: the run's directory, or for a link
// the directory of the file it leads to, opened here.
struct TLocation {
    TDescriptor ownDirectory;
    int dirFd;
    AnsiString name;
};

TLocation Locate(const TResolved& file, const TDirectory& directory, const AnsiString& shown);

// The checks of a replacement before anything is written: the name must
// still hold the file as read, and be writable where it lives. Tells where
// that is.
TLocation CheckedLocation(const TDirectory& directory, const AnsiString& name, const struct stat& read,
                          const AnsiString& shown);

// Gives the new file to the old file's owner and group, its attributes and
// its permission bits. Where the owner or group cannot be kept, the bits that
// would reach other people than before are dropped, so access never widens.
void TakeOwnerAndMode(int from, const struct stat& like, int to, bool inherited, const AnsiString& shown);

} // namespace SourceFileParts
