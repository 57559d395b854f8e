#include "files/NameList.h"

#include "text/FileMask.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Large enough that the blocks' own cost is nothing beside the names.
constexpr std::size_t BlockSize = 64 * 1024;

} // namespace

bool NameBefore(const char* a, const char* b)
{
    // Most names are ASCII, whose bytes fold one by one: the first byte that
    // is not hands the rest to CompareFolded, as a character starts there.
    std::size_t i = 0;
    for (;; ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x | y) & 0x80) break;
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return x < y;
        if (x == 0) return std::strcmp(a, b) < 0;
    }
    const int folded = CompareFolded(a + i, b + i);
    if (folded != 0) return folded < 0;
    return std::strcmp(a, b) < 0;
}

std::size_t TNameList::Count() const { return FNames.size(); }

AnsiString TNameList::Strings(std::size_t index) const { return Name(index); }

const char* TNameList::Name(std::size_t index) const { return FNames.at(index); }

void TNameList::Add(std::string_view name)
{
    const std::size_t size = name.size() + 1;
    if (static_cast<std::size_t>(FEnd - FNext) < size) {
        const std::size_t length = std::max(BlockSize, size);
        FBlocks.push_back(std::make_unique<char[]>(length));
        FNext = FBlocks.back().get();
        FEnd = FNext + length;
    }
    char* at = FNext;
    std::memcpy(at, name.data(), name.size());
    at[name.size()] = '\0';
    FNext += size;
    if (FSorted == FNames.size()) ++FSorted;
    FNames.push_back(at);
}

void TNameList::Sort()
{
    std::sort(FNames.begin(), FNames.end(), NameBefore);
    FSorted = FNames.size();
}

void TNameList::Append(TNameList&& sorted)
{
    FNames.insert(FNames.end(), sorted.FNames.begin(), sorted.FNames.end());
    // This list's last block keeps its free room for the names added next.
    FBlocks.insert(FBlocks.begin(), std::make_move_iterator(sorted.FBlocks.begin()),
                   std::make_move_iterator(sorted.FBlocks.end()));
    sorted.Clear();
}

void TNameList::Merge(TNameList&& sorted, std::vector<std::size_t>& rows)
{
    if (sorted.Count() > 0) Append(std::move(sorted));
    const auto head = FNames.begin() + static_cast<std::ptrdiff_t>(FSorted);
    // A row keeps the names that sort before it in its own part, and gains
    // those of the other part that do: a stable merge puts a name of the
    // first part before an equal one of the second.
    for (std::size_t& row : rows) {
        if (row >= FNames.size()) continue;
        const char* name = FNames[row];
        if (row < FSorted)
            row += static_cast<std::size_t>(std::lower_bound(head, FNames.end(), name, NameBefore) - head);
        else
            row = row - FSorted +
                  static_cast<std::size_t>(std::upper_bound(FNames.begin(), head, name, NameBefore) - FNames.begin());
    }
    std::inplace_merge(FNames.begin(), head, FNames.end(), NameBefore);
    FSorted = FNames.size();
}

void TNameList::Clear()
{
    FNames.clear();
    FNames.shrink_to_fit();
    FBlocks.clear();
    FNext = FEnd = nullptr;
    FSorted = 0;
}
