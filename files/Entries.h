#pragma once

#include "text/AnsiString.h"

#include <cstddef>

// A read-only indexed sequence of bare file names, such as a file list's items.
class TEntries {
public:
    virtual ~TEntries() = default;

    // How many names the sequence holds now.
    virtual std::size_t Count() const = 0;

    // The name at index, 0 <= index < Count(), with its bytes as listed.
    virtual AnsiString Strings(std::size_t index) const = 0;
};
