#pragma once

#include <cstdint>

// A file's identity as its system tells it (device and inode, or volume
// serial number and file index): the same for each of its names, so that
// what concerns a file is found under any of them.
struct TFileKey {
    std::uint64_t device = 0;
    std::uint64_t file = 0;

    bool operator==(const TFileKey&) const = default;
};
