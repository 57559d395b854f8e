#pragma once

#include "platform/AnsiString.h"
#include "platform/Directory.h"
#include "platform/StringList.h"

#include <memory>
#include <string_view>
#if defined(_WIN32)
#include "platform/win32/FileState.h"
#include "platform/win32/Handle.h"
#include "platform/win32/TemporaryFile.h"

#include <string>
#else
#include "platform/Descriptor.h"
#include "platform/DryRun.h"
#include "platform/MappedFile.h"

#include <sys/stat.h>
#endif

// One file of a run's directory, opened for reading, and the saving of what
// replaces it and of its copies. A save writes its temporary at once, and
// errors found then are thrown; the temporary takes its name later, once
// its data is on the disk (see TCommitQueue), and the failures found then are
// what the directory's Commit and TakeFailures return. What the run needs to know about the file
// (type, size, permissions, owner, group, attributes, identity) comes from
// the descriptor it is read through, never from a second look-up of its name,
// which another program may have changed meanwhile.
//
// In a dry run (see TDirectory) every save makes the checks it makes before
// it writes, and throws as it would, but writes nothing: what it would write
// goes to the directory's TDryRun where a later file may read it, and a file
// is read from there when the run would have written it (on Linux; a dry run
// on Windows reads every file from the disk).
//
// On Windows the file is read through a handle that lets no other program
// write it meanwhile (a file that one is writing is refused as the system
// says), a link is followed to the final path of the file it leads to, and
// each save takes its name when it is made, its data flushed first: nothing
// is left pending, and a failure is thrown at once. Nothing is read ahead
// there (ReadAhead gives null).
struct TPendingSave;

class TSourceFile {
public:
    // Opens name in directory. Only a regular file is opened: anything else
    // is refused before it is opened, so a device or FIFO under the name is
    // never touched. A symbolic link is followed only when it belongs to the
    // user running or to the directory's owner, since in a directory that
    // others may write a stranger's link could lead anywhere. Throws
    // Exception naming the file and the reason.
    TSourceFile(const TDirectory& directory, const AnsiString& name);

    // The whole content. A file that changes while it is read (another
    // program writing it) is refused rather than chased or taken half
    // written. Throws Exception naming the file.
    AnsiString ReadAll() const;

    // The whole content, read as ReadAll reads it, once: kept until LoadInto
    // or Release takes it. A large file is mapped, not read, and a change to
    // it found later (CheckUnchanged). For a file read ahead, the bytes read
    // then, which may be asked for on any thread.
    std::string_view Bytes() const;

    // Makes Bytes() the lines of list, without a copy where they already have
    // the list's form.
    void LoadInto(TStringList& list) const;

    // Lets go of Bytes(), once what they hold has been taken (converted to
    // other text): a mapped file that changed meanwhile is refused as by a
    // read.
    void Release() const;

    // Whether the file is found, without reading it, to have a hole before
    // its end (a sparse file), which reads as NUL bytes. Looked for only
    // where reading it whole could take long; a small file's holes are read
    // as the NULs they are.
    bool HasHole() const;

    // Whether pattern, which holds no NUL, occurs in the file's data, read in
    // pieces of bounded size with the holes skipped unread. Throws Exception
    // naming the file where it cannot be read.
    bool DataHolds(std::string_view pattern) const;

    // The file read ahead of its turn, on any thread: a regular file of at
    // most largest bytes under name itself (not through a link), opened as
    // the constructor opens it and read whole. Null where that is not so or
    // anything fails; the turn's own open then reports it. Leaves the
    // directory's pending saves alone.
    static std::unique_ptr<TSourceFile> ReadAhead(const TDirectory& directory, const AnsiString& name,
                                                  std::size_t largest);

    // For a file read ahead, on the run's thread at its turn: whether what was
    // read is what reading it now would give, that is, no pending save
    // concerns name or the file, and name still holds the file unchanged.
    bool StillCurrent(const AnsiString& name) const;

    // The number of bytes the file held when it was opened.
    std::size_t Size() const;

    // A large file is read as its bytes are used (see LoadInto), so another
    // program may change it meanwhile: throws as a read would where it did,
    // and is quiet where the file was read whole. The saves of this file and
    // its copies check it themselves before they are handed on.
    void CheckUnchanged() const;

    // Makes data the content of copyName in the directory (a backup), with
    // this file's permission bits, owner, group and extended attributes. A
    // link at copyName is replaced as a name, never followed; a directory, a
    // read-only file or anything else but a regular file there is refused.
    // Tells whether copyName held something, which the copy replaces.
    // Throws Exception naming copyName.
    bool SaveCopy(const AnsiString& copyName, std::string_view data) const;

    // Makes data the content of this file, which name must still hold (a
    // link is followed as on opening): the bytes go to a hidden temporary
    // beside the file, reach the disk and take the file's name in one step,
    // with the file's permission bits, owner, group and extended attributes.
    // Nothing is written when the name no longer holds the file as it was
    // read (another file, or this one changed since). A read-only file is
    // refused; a writable one whose directory refuses new files is rewritten
    // in place, which is not atomic. Throws Exception naming the file.
    void Replace(const AnsiString& name, std::string_view data) const;

    // Replace in steps, for content written while it is made: makes the
    // checks of Replace and opens the temporary, and tells false, having
    // written nothing, where the directory refuses new files (Replace then
    // rewrites in place). AppendReplacement adds bytes in order;
    // EndReplace hands the whole on to take the file's name. Throws as Replace.
    bool BeginReplace(const AnsiString& name) const;
    void AppendReplacement(std::string_view bytes) const;
    void EndReplace() const;

    // Destroys a replacement begun and not ended, leaving the file as it is.
    ~TSourceFile();
    TSourceFile(const TSourceFile&) = delete;
    TSourceFile& operator=(const TSourceFile&) = delete;

    // Makes data the content of the new file name in directory, with the
    // mode that the umask (or the directory's default ACL) gives. Throws
    // Exception naming the file.
    static void SaveNew(const TDirectory& directory, const AnsiString& name, std::string_view data);

private:
    struct TAhead {};
    TSourceFile(const TDirectory& directory, const AnsiString& name, TAhead);

    // Reads the whole content, size bytes, into buffer, which has room for
    // one byte more.
    void ReadInto(char* buffer, std::size_t size) const;

    // Rewrites the file itself, where its directory refuses new files.
    void ReplaceInPlace(const AnsiString& name, std::string_view data) const;

    // The dry run's BeginReplace: the same checks, and where the content
    // would go.
    void BeginDryReplace(const AnsiString& name) const;

    const TDirectory& FDirectory;
    AnsiString FShown;
#if defined(_WIN32)
    // Closed before the file's name takes new content, which it would block.
    mutable THandle FHandle;
    TFileState FState;
    // The content once read, until LoadInto takes it.
    mutable std::shared_ptr<char[]> FRead;
    // The replacement between BeginReplace and EndReplace, and where it goes.
    mutable std::unique_ptr<TTemporaryFile> FReplacement;
    mutable std::wstring FTarget;
    mutable AnsiString FReplacementShown;
    mutable AnsiString FRunName;
    // A dry run's replacement, which writes nothing.
    mutable bool FDry = false;
#else
    TDescriptor FFd;
    struct stat FStat;
    // The content read ahead, or at its turn, until LoadInto takes it.
    mutable std::shared_ptr<char[]> FRead;
    // The mapping that the list's text still is, until the file's saves are made.
    mutable std::shared_ptr<TMappedFile> FMapped;
    // A copy of it waits to take its name; the file's save must follow it.
    mutable bool FCopyPending = false;
    // The replacement between BeginReplace and EndReplace.
    mutable std::unique_ptr<TPendingSave> FReplacement;
    mutable bool FReplacementInherits = false;
    // How much of it has been sent on to the disk.
    mutable std::size_t FReplacementSent = 0;

    // In a dry run: the content when the run would have written the file
    // (nullptr when it is read from the disk) and the place it is read
    // from; the place a replacement would take, and its content where a
    // later file may read it.
    std::shared_ptr<const AnsiString> FWritten;
    TDryRun::TPlace FPlace;
    mutable TDryRun::TPlace FDryTarget;
    mutable bool FDryKeeps = false;
    mutable AnsiString FDryContent;
#endif
};
