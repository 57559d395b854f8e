#include "files/RecordFile.h"

#include "files/posix/Descriptor.h"
#include "files/posix/Flush.h"
#include "text/Exception.h"
#include "text/FileError.h"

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
    // O_EXCL refuses an existing name, even a dangling link, with EEXIST.
    FHandle->fd = TDescriptor(
        ::openat(folder.Descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
    if (FHandle->fd.Get() < 0) throw Exception(FileError("Cannot create", FShown, errno));
}

TRecordFile::~TRecordFile() = default;

void TRecordFile::Append(const AnsiString& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(FHandle->fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A line written in part would run into the next one.
            const int error = n == 0 ? EIO : errno;
            while (::ftruncate(FHandle->fd.Get(), FHandle->size) != 0 && errno == EINTR) {
            }
            throw Exception(FileError("Cannot write", FShown, error));
        }
        done += static_cast<std::size_t>(n);
    }
    FHandle->size += static_cast<off_t>(text.size());
}

void TRecordFile::Flush()
{
    if (const int error = FlushData(FHandle->fd.Get())) throw Exception(FileError("Cannot write", FShown, error));
    // Without this, a power cut could lose the new name though the data was flushed.
    if (const int error = FlushDirectory(FFolder.Descriptor()))
        throw Exception(FileError("Cannot write", FFolder.Path(), error));
}
