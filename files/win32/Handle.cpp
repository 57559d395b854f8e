/*
 * Owns one Win32 handle, with INVALID_HANDLE_VALUE for none, and closes it once: a move empties
 * its source, and Close leaves nothing for the destructor.
 */
#include "files/win32/Handle.h"

#include <utility>
#include <windows.h>

// Some calls report failure as null, others as INVALID_HANDLE_VALUE; both become the one empty
// value.
THandle::THandle(void* handle) : FHandle(handle ? handle : Invalid()) {}

THandle::THandle(THandle&& other) noexcept : FHandle(std::exchange(other.FHandle, Invalid())) {}

THandle& THandle::operator=(THandle&& other) noexcept
{
    // Moving onto itself would otherwise close the handle it is to keep.
    if (this != &other) {
        if (Valid()) ::CloseHandle(FHandle);
        FHandle = std::exchange(other.FHandle, Invalid());
    }
    return *this;
}

THandle::~THandle()
{
    if (Valid()) ::CloseHandle(FHandle);
}

unsigned long THandle::Close()
{
    if (!Valid()) return 0;
    const unsigned long result = ::CloseHandle(FHandle) ? 0 : ::GetLastError();
    FHandle = Invalid();
    return result;
}
