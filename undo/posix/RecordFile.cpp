/*
 * Adds text to a record's file so that each append either lands whole or is cut back to where it
 * began. The size kept in the handle marks that point and moves on only after the last byte is
 * written. The writer reads Size() before an append, so that it can call CutTo() with it when the
 * flush that follows fails. Only Flush() asks for the bytes to reach the disk.
 */
#include "undo/RecordFile.h"

#include "files/posix/Descriptor.h"
#include "files/posix/Flush.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "undo/UndoSeam.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

struct TRecordFile::THandle {
    TDescriptor fd;
    // Where the file ends: the start of the next append.
    off_t size = 0;
};

TRecordFile::TRecordFile(const TDirectory& folder, const AnsiString& name)
    : FFolder(folder), FShown(folder.Path() + "/" + name), FHandle(std::make_unique<THandle>())
{
    // O_EXCL makes a file already there an error instead of reusing it, and O_APPEND puts the next
    // write at the end even after CutTo() has moved that end.
    FHandle->fd = TDescriptor(
        ::openat(folder.Descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
    if (FHandle->fd.Get() < 0) throw Exception(FileError("Cannot create", FShown, errno));
    if (const int error = AtUndoStep(TUndoStep::Create, FShown)) throw Exception(FileError("Cannot create", FShown, error));
}

TRecordFile::~TRecordFile() = default;

void TRecordFile::Append(const AnsiString& text)
{
    // A fault made to happen writes half of the text first, as a short write.
    const int injected = AtUndoStep(TUndoStep::Append, FShown);
    const std::size_t size = injected ? text.size() / 2 : text.size();
    // An injected failure keeps the loop going past the half, where n becomes -1 without a write:
    // of 10 bytes, 5 are written and then cut off again. An empty text fails this way too.
    for (std::size_t done = 0; done < size || injected;) {
        const ssize_t n = done < size ? ::write(FHandle->fd.Get(), text.data() + done, size - done) : -1;
        if (n < 0 && errno == EINTR && !injected) continue;
        if (n <= 0) {
            // A line written in part would run into the next one.
            const int error = injected ? injected : n == 0 ? EIO : errno;
            CutTo(static_cast<std::uint64_t>(FHandle->size));
            throw Exception(FileError("Cannot write", FShown, error));
        }
        done += static_cast<std::size_t>(n);
    }
    FHandle->size += static_cast<off_t>(text.size());
}

std::uint64_t TRecordFile::Size() const { return static_cast<std::uint64_t>(FHandle->size); }

void TRecordFile::CutTo(std::uint64_t size) noexcept
{
    while (::ftruncate(FHandle->fd.Get(), static_cast<off_t>(size)) != 0 && errno == EINTR) {
    }
    FHandle->size = static_cast<off_t>(size);
}

void TRecordFile::Flush()
{
    if (const int error = AtUndoStep(TUndoStep::Flush, FShown)) throw Exception(FileError("Cannot write", FShown, error));
    if (const int error = FlushData(FHandle->fd.Get())) throw Exception(FileError("Cannot write", FShown, error));
    if (const int error = FlushDirectory(FFolder.Descriptor()))
        throw Exception(FileError("Cannot write", FFolder.Path(), error));
}
