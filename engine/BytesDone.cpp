#include "engine/BytesDone.h"

#include <algorithm>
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
    const auto nearest = [](std::uint64_t bytes) { return bytes / MiB + (bytes % MiB >= MiB / 2 ? 1 : 0); };
    // A file of less than half a MiB is still some MiB of it.
    const std::uint64_t shownSize = size > 0 ? std::max<std::uint64_t>(nearest(size), 1) : 0;
    return Grouped(std::min(nearest(done), shownSize)) + " of " + Grouped(shownSize) + " MiB";
}
