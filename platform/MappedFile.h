#pragma once

#include <cstddef>
#include <string_view>

// A file's bytes mapped into memory for reading, where a large file is read
// without a copy. Another program may shorten the file meanwhile, which would
// end the process (SIGBUS) at the next look at the bytes it cut off: here the
// bytes cut off read as zeros instead, and Cut tells that it happened, so the
// reader can refuse what it made of them.
class TMappedFile {
public:
    // Maps size bytes of fd, which is open for reading. Throws nothing: Bytes
    // is empty where the mapping fails (errno tells why).
    TMappedFile(int fd, std::size_t size);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    // The bytes, empty where the file could not be mapped.
    std::string_view Bytes() const;

    // Whether a look at the bytes has found some of them cut off the file.
    bool Cut() const;

private:
    char* FData = nullptr;
    std::size_t FSize = 0;
    int FSlot = -1;
};
