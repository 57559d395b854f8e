/*
 * Builds lists of pieces that each join up to the whole text, for feeding to streaming code. Short
 * texts are cut by counting through bit masks, longer ones by loops over one or two places, and
 * both then get the pieces of fixed size. The pieces point into the caller's text, which must
 * outlive the result.
 */
#include "support/Cuttings.h"

#include <cstddef>
#include <cstdint>

namespace {

// Every cutting of a text up to this long: 2^(n-1) of them.
constexpr std::size_t EveryCuttingUpTo = 10;

// text cut at the places whose bits are set in cuts (bit i: after byte i + 1).
std::vector<std::string_view> CutAt(std::string_view text, std::uint32_t cuts)
{
    // "abcd" with cuts 5 has bits 0 and 2 set and gives "a", "bc", "d".
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t at = 1; at < text.size(); ++at) {
        if (!(cuts >> (at - 1) & 1u)) continue;
        pieces.push_back(text.substr(from, at - from));
        from = at;
    }
    // The rest is added even when empty, so an empty text gives one empty piece.
    pieces.push_back(text.substr(from));
    return pieces;
}

// The size must not be 0, or the loop would never advance. An empty text gives no pieces, or a
// single empty one with withEmpty.
std::vector<std::string_view> InPiecesOf(std::string_view text, std::size_t size, bool withEmpty)
{
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < text.size(); at += size) {
        if (withEmpty) pieces.push_back({});
        pieces.push_back(text.substr(at, size));
    }
    if (withEmpty) pieces.push_back({});
    return pieces;
}

} // namespace

std::vector<std::vector<std::string_view>> Cuttings(std::string_view text)
{
    std::vector<std::vector<std::string_view>> cuttings;
    if (text.size() <= EveryCuttingUpTo) {
        // The empty text is handled apart because its size minus 1 would wrap round. Ten bytes
        // have 9 places and so 512 cuttings.
        const std::uint32_t places = text.empty() ? 0 : static_cast<std::uint32_t>(text.size() - 1);
        for (std::uint32_t cuts = 0; cuts < (1u << places); ++cuts) cuttings.push_back(CutAt(text, cuts));
    } else {
        cuttings.push_back({text});
        // Eleven bytes give 10 single cuts and 45 double ones, besides the uncut text.
        for (std::size_t first = 1; first < text.size(); ++first) {
            cuttings.push_back({text.substr(0, first), text.substr(first)});
            for (std::size_t second = first + 1; second < text.size(); ++second)
                cuttings.push_back({text.substr(0, first), text.substr(first, second - first), text.substr(second)});
        }
    }
    for (const std::size_t size : {1, 2, 3}) cuttings.push_back(InPiecesOf(text, size, false));
    cuttings.push_back(InPiecesOf(text, 1, true));
    return cuttings;
}

std::string Shown(const std::vector<std::string_view>& pieces)
{
    std::string shown;
    for (const std::string_view piece : pieces) shown += (shown.empty() ? "" : "+") + std::to_string(piece.size());
    return shown;
}
