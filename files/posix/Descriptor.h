#pragma once

// A file descriptor that is closed when it goes out of scope.
class TDescriptor {
public:
    // Takes fd (may be -1 for none).
    explicit TDescriptor(int fd = -1) : FFd(fd) {}
    TDescriptor(TDescriptor&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
    TDescriptor& operator=(TDescriptor&& other) noexcept;
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    ~TDescriptor();

    // The descriptor, or -1.
    int Get() const { return FFd; }

    // Closes now and tells the error, 0 on success.
    int Close();

private:
    int FFd;
};
