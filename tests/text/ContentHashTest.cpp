// The hash a preview keeps of each file's bytes: XXH64's own values, the
// same however the bytes are cut into pieces, and a different one for a byte
// changed anywhere.
#include "text/ContentHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::uint64_t Hash(std::string_view bytes, std::size_t piece)
{
    TContentHash hash;
    for (std::size_t at = 0; at < bytes.size(); at += piece) hash.Add(bytes.substr(at, piece));
    return hash.Finish();
}

TEST(ContentHash, GivesXxh64sValuesWhateverThePieces)
{
    const struct {
        std::string bytes;
        std::uint64_t hash;
    } cases[] = {
        // clang-format off
        {"", 0xEF46DB3751D8E999ull},
        {"a", 0xD24EC4F1A98C6E5Bull},
        {"abc", 0x44BC2CF5AD770999ull},
        // clang-format on
    };
    for (const auto& c : cases)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{1000}})
            EXPECT_EQ(Hash(c.bytes, piece), c.hash) << "\"" << c.bytes << "\" in pieces of " << piece;
    // Past the 32-byte stripes and the 8- and 4-byte tails, cut anywhere.
    std::string text;
    for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 7 + 3);
    const std::uint64_t whole = Hash(text, text.size());
    for (const std::size_t piece : {1, 3, 7, 31, 32, 33, 64, 999}) EXPECT_EQ(Hash(text, piece), whole) << piece;
}

TEST(ContentHash, ChangesWithAnyByteAndWithTheLength)
{
    std::string text(100, 'x');
    const std::uint64_t before = Hash(text, 100);
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string changed = text;
        changed[at] = 'y';
        EXPECT_NE(Hash(changed, 100), before) << at;
    }
    EXPECT_NE(Hash(text + std::string(1, '\0'), 101), before);
    EXPECT_NE(Hash(text.substr(1), 99), before);
}

} // namespace
