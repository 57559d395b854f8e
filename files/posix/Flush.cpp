/*
 * Sends flushes and writeback through one switch read from the environment; flushes report an
 * errno, while writeback drops its failures.
 */
#include "files/posix/Flush.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool Disabled()
{
    // Read once, at the first call: later changes to the environment go unseen.
    static const bool disabled = [] {
        const char* value = std::getenv("SWAPSTER_UNSAFE_NO_FLUSH");
        return value && std::strcmp(value, "1") == 0;
    }();
    return disabled;
}

// EINVAL: a file that cannot be flushed (a special file system) is as flushed as it gets.
int Result(int status) { return status == 0 || errno == EINVAL ? 0 : errno; }

} // namespace

int FlushData(int fd) { return Disabled() ? 0 : Result(::fdatasync(fd)); }

int FlushDirectory(int fd) { return Disabled() ? 0 : Result(::fsync(fd)); }

void StartWriteback(int fd, long long offset, long long length)
{
    if (!Disabled()) (void)::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

void WriteOut(int fd)
{
    // Offset and length 0 cover the whole file; waiting first lets pages changed during an earlier
    // writeback be written again.
    if (!Disabled())
        (void)::sync_file_range(fd, 0, 0,
                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}
