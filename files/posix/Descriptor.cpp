/*
 * Closes a held descriptor once: after a move or Close the object holds -1, which the destructor,
 * assignment and Close pass over.
 */
#include "files/posix/Descriptor.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

TDescriptor& TDescriptor::operator=(TDescriptor&& other) noexcept
{
    if (this != &other) {
        if (FFd >= 0) ::close(FFd);
        FFd = std::exchange(other.FFd, -1);
    }
    return *this;
}

TDescriptor::~TDescriptor()
{
    if (FFd >= 0) ::close(FFd);
}

int TDescriptor::Close()
{
    if (FFd < 0) return 0;
    const int result = ::close(FFd) == 0 ? 0 : errno;
    FFd = -1;
    return result;
}
