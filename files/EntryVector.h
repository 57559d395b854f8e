#pragma once

#include "files/Entries.h"

#include <vector>

// Entries held in a vector: what a listing returns, or what a test builds.
class TEntryVector : public TEntries {
public:
    // Holds the given names in their order.
    explicit TEntryVector(std::vector<AnsiString> names = {});

    std::size_t Count() const override;
    AnsiString Strings(std::size_t index) const override;

    // The names, for changing them between runs.
    std::vector<AnsiString>& Names();

private:
    std::vector<AnsiString> FNames;
};
