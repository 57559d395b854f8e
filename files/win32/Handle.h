#pragma once

#include <cstdint>

// A Win32 handle that is closed when it goes out of scope. Held as the
// system's HANDLE (a pointer), so that headers need not include windows.h.
class THandle {
public:
    // Takes handle (INVALID_HANDLE_VALUE or null for none).
    explicit THandle(void* handle = Invalid());
    THandle(THandle&& other) noexcept;
    THandle& operator=(THandle&& other) noexcept;
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle();

    // The handle, or INVALID_HANDLE_VALUE.
    void* Get() const { return FHandle; }

    // Whether it holds a handle.
    bool Valid() const { return FHandle != Invalid(); }

    // Closes now and tells the error, 0 on success.
    unsigned long Close();

private:
    static void* Invalid() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)); }

    void* FHandle;
};
