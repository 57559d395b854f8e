#pragma once

#include "text/AnsiString.h"
#include "files/Directory.h"
#include "files/FileKey.h"
#include "files/system/SourceFileSystem.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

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
// says), and that the file's save holds until just before its new content
// takes the name, which an open file cannot; a link is followed to the final
// path of the file it leads to. A file read ahead is closed once read, so
// that it keeps no save of the run from taking its name, and opened again at
// its turn (StillCurrent) only where it is unchanged: from then on it is held
// as one opened at its turn. Files are read ahead only on a volume that
// keeps last write times finely (NTFS, ReFS), where a write meanwhile shows.

// The size of the pieces a file is read in, beyond which it is not held in
// memory whole. Tests make it small.
extern std::size_t SourcePieceSize;

// What each system reads the file through comes from its TSourceFileSystem.
class TSourceFile : private TSourceFileSystem {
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

    // Takes each piece of the file's content in order, and tells whether to
    // go on: false ends the read there.
    using TPieceReader = std::function<bool(std::string_view piece)>;

    // Reads the whole content in order, in pieces of at most SourcePieceSize
    // bytes, each given to piece. A file of at most one piece, and one read
    // ahead, is held once read, so that reading it again costs nothing; a
    // larger one is read afresh each time, in bounded memory. A
    // file that another program cuts short, lengthens or writes while it is
    // read is refused, once its read ends (where piece ends it, as far as its
    // size and time tell), as having changed while it was read. Throws
    // Exception naming the file; what piece throws passes through.
    void Read(const TPieceReader& piece) const;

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

    // The content of a file read ahead, on any thread; empty for another.
    std::string_view Ahead() const;

    // For a file read ahead that the run will not read: lets go of its
    // content and of what it is read through, on any thread, keeping what
    // StillCurrent compares.
    void Release();

    // For a file read ahead, on the run's thread at its turn: whether what was
    // read is what reading it now would give, that is, no pending save
    // concerns name or the file, and name still holds the file unchanged.
    bool StillCurrent(const AnsiString& name) const;

    // The number of bytes the file held when it was opened.
    std::size_t Size() const;

    // The file's identity, as it was opened.
    TFileKey Key() const;

    // Removes name, which must hold this file as it was opened (not through
    // a link), in the order of the directory's saves: a save that fails so.
    // Throws Exception naming the file where it no longer holds it.
    void Remove(const AnsiString& name) const;

    // Makes data the content of copyName in the directory (a backup), with
    // this file's permission bits, owner, group and extended attributes. A
    // link at copyName is replaced as a name, never followed; a directory, a
    // read-only file or anything else but a regular file there is refused.
    // Tells whether copyName held something, which the copy replaces.
    // Throws Exception naming copyName.
    bool SaveCopy(const AnsiString& copyName, std::string_view data) const;

    // SaveCopy in steps, for content written while it is made: BeginCopy
    // makes SaveCopy's checks and opens the copy's temporary (and tells what
    // SaveCopy tells), AppendCopy adds bytes in order, EndCopy hands the
    // whole on to take copyName. Nothing of it is handed on before EndCopy.
    // One copy at a time; throws as SaveCopy.
    bool BeginCopy(const AnsiString& copyName) const;
    void AppendCopy(std::string_view bytes) const;
    void EndCopy() const;

    // Makes data the content of this file, which name must still hold (a
    // link is followed as on opening): the bytes go to a hidden temporary
    // beside the file, reach the disk and take the file's name in one step,
    // with the file's permission bits, owner, group and extended attributes.
    // Nothing is written when the name no longer holds the file as it was
    // read (another file, or this one changed since). A read-only file is
    // refused; a writable one whose directory refuses new files is rewritten
    // in place, which is not atomic (and holds the whole content in memory
    // until EndReplace). Throws Exception naming the file.
    void Replace(const AnsiString& name, std::string_view data) const;

    // Replace in steps, for content written while it is made: BeginReplace
    // makes the checks of Replace and opens the temporary, AppendReplacement
    // adds bytes in order, EndReplace hands the whole on to take the file's
    // name, after the copy that EndCopy handed on. Throws as Replace. With
    // like, the new content takes the owner, mode and attributes of that
    // file (what an undo puts back held them), not of this one; a file
    // rewritten in place keeps its own.
    void BeginReplace(const AnsiString& name) const;
    void AppendReplacement(std::string_view bytes) const;
    void EndReplace(const TSourceFile* like = nullptr) const;

    // Destroys a copy or a replacement begun and not ended, leaving their
    // names as they are.
    ~TSourceFile();
    TSourceFile(const TSourceFile&) = delete;
    TSourceFile& operator=(const TSourceFile&) = delete;

    // What hands a new file's content to add in pieces, in order.
    using TContentSource = std::function<void(const std::function<void(std::string_view)>& add)>;

    // Makes data, or what content hands over (in bounded memory), the
    // content of the new file name in directory, with the permission bits
    // mode where it is not 0 (POSIX), else those that the umask (or the
    // directory's default ACL) gives. Throws Exception naming the file.
    static void SaveNew(const TDirectory& directory, const AnsiString& name, std::string_view data,
                        std::uint32_t mode = 0);
    static void SaveNew(const TDirectory& directory, const AnsiString& name, const TContentSource& content,
                        std::uint32_t mode = 0);

private:
    struct TAhead {};
    TSourceFile(const TDirectory& directory, const AnsiString& name, TAhead);

    // Reads the whole content, size bytes, into buffer, which has room for
    // one byte more.
    void ReadInto(char* buffer, std::size_t size) const;

    // Rewrites the file itself, where its directory refuses new files.
    void ReplaceInPlace(const AnsiString& name, std::string_view data) const;

    // A copy or a replacement being written, known only to the sources that
    // write it, which free it too.
    struct TStreamedSave;
    struct TStreamedSaveDelete {
        void operator()(TStreamedSave* save) const noexcept;
    };
    using TStreamedSavePtr = std::unique_ptr<TStreamedSave, TStreamedSaveDelete>;

    // After a write that failed, perhaps on a full disk: what the file's
    // copy and replacement hold is freed here and now, so that the files
    // after it find the room again.
    void LetGoAtOnce() const noexcept;

    // The dry run's BeginReplace: the same checks, and where the content
    // would go.
    void BeginDryReplace(const AnsiString& name) const;

    const TDirectory& FDirectory;
    AnsiString FShown;
    // The content of a file of one piece, read ahead or at its turn.
    mutable std::shared_ptr<char[]> FRead;
    // A copy of it waits to take its name; the file's save must follow it.
    mutable bool FCopyPending = false;
    mutable TStreamedSavePtr FCopy;
    mutable TStreamedSavePtr FReplacement;
};
