#include "engine/BytesDone.h"

#include <string>

AnsiString Grouped(std::uint64_t n)
{
    AnsiString digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

AnsiString BytesDone(std::uint64_t done, std::uint64_t size)
{
    constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
    return Grouped(done / MiB) + " of " + Grouped((size + MiB - 1) / MiB) + " MiB";
}
