// Reading a file of the run: whole where it is small, else in pieces,
// always checked to be as it was when opened.
#include "files/SourceFile.h"

#include "files/posix/FileIdentity.h"
#include "files/posix/SourceFileParts.h"
#include "text/ByteSearch.h"
#include "text/Exception.h"
#include "text/FileError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace SourceFileParts;

namespace {

// A file at least this large may be sparse: its holes are looked for
// before it is read.
constexpr off_t HoledSize = off_t{4} << 20;

// Reads what is there at offset, up to size bytes; 0 at the end of the file.
std::size_t ReadSome(int fd, char* buffer, std::size_t size, off_t offset, const AnsiString& shown)
{
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, offset);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw Exception(FileError("Cannot read", shown, errno));
    }
}

// Gives held, a content in memory, to piece as a file's read would.
void GiveInPieces(std::string_view held, const TSourceFile::TPieceReader& piece)
{
    std::size_t at = 0;
    do {
        if (!piece(held.substr(at, SourcePieceSize))) return;
        at += SourcePieceSize;
    } while (at < held.size());
}

} // namespace

std::size_t SourcePieceSize = std::size_t{1} << 20;

std::size_t TSourceFile::Size() const { return static_cast<std::size_t>(FStat.st_size); }

std::string_view TSourceFile::Ahead() const
{
    return FRead ? std::string_view(FRead.get(), static_cast<std::size_t>(FStat.st_size)) : std::string_view();
}

AnsiString TSourceFile::ReadAll() const
{
    if (FWritten) return *FWritten;
    const auto size = static_cast<std::size_t>(FStat.st_size);
    AnsiString data(size + 1, '\0');
    ReadInto(data.data(), size);
    data.resize(size);
    return data;
}

void TSourceFile::Read(const TPieceReader& piece) const
{
    if (FWritten) {
        GiveInPieces(*FWritten, piece);
        return;
    }
    const auto size = static_cast<std::size_t>(FStat.st_size);
    if (!FRead && size <= SourcePieceSize) {
        FRead = std::make_shared_for_overwrite<char[]>(size + 1);
        ReadInto(FRead.get(), size);
    }
    if (FRead) {
        GiveInPieces(std::string_view(FRead.get(), size), piece);
        return;
    }
    // One buffer for every read of the thread: fresh memory costs a fault a
    // page the first time it is touched.
    thread_local std::vector<char> buffer;
    buffer.resize(SourcePieceSize + 1);
    ::posix_fadvise(FFd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t wanted = std::min(SourcePieceSize, size - at);
        std::size_t got = 0;
        while (got < wanted) {
            const std::size_t n =
                ReadSome(FFd.Get(), buffer.data() + got, wanted - got, static_cast<off_t>(at + got), FShown);
            if (n == 0) break;
            got += n;
        }
        // Cut short by another program: what was read is not the file.
        if (got < wanted) throw Exception(FileError("Cannot read", FShown, ChangedWhileRead));
        at += got;
        if (!piece(std::string_view(buffer.data(), got))) break;
    }
    // A byte past the end, or another size or time, is another program's write.
    struct stat after;
    if ((at == size && ReadSome(FFd.Get(), buffer.data(), 1, static_cast<off_t>(size), FShown) != 0) ||
        ::fstat(FFd.Get(), &after) != 0 || !Unchanged(after, FStat))
        throw Exception(FileError("Cannot read", FShown, ChangedWhileRead));
}

bool TSourceFile::HasHole() const
{
    if (FWritten || FRead || FStat.st_size < HoledSize) return false;
    const off_t hole = ::lseek(FFd.Get(), 0, SEEK_HOLE);
    return hole >= 0 && hole < FStat.st_size;
}

bool TSourceFile::DataHolds(std::string_view pattern) const
{
    if (pattern.empty()) return false;
    // Each piece starts with the end of the one before, where an occurrence
    // may have begun.
    const std::size_t kept = pattern.size() - 1;
    std::vector<char> buffer(std::max(SourcePieceSize, 2 * pattern.size()));
    const off_t size = FStat.st_size;
    for (off_t at = 0; at < size;) {
        const off_t data = ::lseek(FFd.Get(), at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;
        if (data < 0) throw Exception(FileError("Cannot read", FShown, errno));
        off_t end = ::lseek(FFd.Get(), data, SEEK_HOLE);
        if (end < 0 || end > size) end = size;
        // A hole holds only NULs, so no occurrence goes across one.
        std::size_t held = 0;
        for (off_t p = data; p < end;) {
            const std::size_t wanted = std::min(buffer.size() - held, static_cast<std::size_t>(end - p));
            const std::size_t n = ReadSome(FFd.Get(), buffer.data() + held, wanted, p, FShown);
            if (n == 0) break;
            held += n;
            p += static_cast<off_t>(n);
            if (FindBytes(buffer.data(), held, pattern.data(), pattern.size())) return true;
            const std::size_t keep = std::min(kept, held);
            std::memmove(buffer.data(), buffer.data() + held - keep, keep);
            held = keep;
        }
        at = end;
    }
    return false;
}

void TSourceFile::ReadInto(char* buffer, std::size_t size) const
{
    // One byte more is asked for than the file should hold: a read that
    // stops short of it has met the end, so most files take one read. A
    // file that grew since it was opened is being written by another
    // program, and following it could go on for ever while rewriting it
    // would drop what it writes next.
    std::size_t used = 0;
    while (used <= size) {
        const std::size_t wanted = size + 1 - used;
        const std::size_t n = ReadSome(FFd.Get(), buffer + used, wanted, static_cast<off_t>(used), FShown);
        used += n;
        if (n == 0 || (n < wanted && used == size)) break;
    }
    struct stat after;
    if (::fstat(FFd.Get(), &after) != 0) throw Exception(FileError("Cannot read", FShown, errno));
    if (used != size || !Unchanged(after, FStat)) throw Exception(FileError("Cannot read", FShown, ChangedWhileRead));
}
