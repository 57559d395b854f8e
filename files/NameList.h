#pragma once

#include "text/AnsiString.h"
#include "files/Entries.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// Bare file names held compactly, for lists of millions: their bytes packed
// into large blocks, each name ended by a NUL, and one pointer a name. The
// names keep their bytes; rows are numbered from 0.
class TNameList : public TEntries {
public:
    TNameList() = default;
    TNameList(TNameList&&) = default;
    TNameList& operator=(TNameList&&) = default;

    std::size_t Count() const override;
    AnsiString Strings(std::size_t index) const override;

    // The name at index, 0 <= index < Count(), ended by a NUL; it stays valid
    // until the list is cleared or destroyed, wherever merges move its row.
    const char* Name(std::size_t index) const;

    // Adds name (no NUL in it) after the others, before any Append.
    void Add(std::string_view name);

    // Sorts the names by name without regard to case (see NameBefore).
    void Sort();

    // Moves the names of sorted, itself sorted, into this sorted list, in
    // their places. Each of rows, a row of this list before the merge (or of
    // sorted, counted after this list's last one), becomes the row its name
    // has after it.
    void Merge(TNameList&& sorted, std::vector<std::size_t>& rows);

    // Moves the rows of sorted after this list's last one, as they are, for a
    // Merge(TNameList(), rows) to put in their places; once between merges.
    void Append(TNameList&& sorted);

    // Leaves no names.
    void Clear();

private:
    std::vector<std::unique_ptr<char[]>> FBlocks;
    // The free room of the last block.
    char* FNext = nullptr;
    char* FEnd = nullptr;
    std::vector<const char*> FNames;
    // Where the rows moved in by Append start; Count() when there are none.
    std::size_t FSorted = 0;
};

// The order of the file list: by FoldCase, then, for names that differ only
// in case, by their bytes, so that the order is total and the same on every
// listing.
bool NameBefore(const char* a, const char* b);
