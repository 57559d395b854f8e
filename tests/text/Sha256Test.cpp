#include "text/Sha256.h"
#include "text/Sha256Blocks.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

AnsiString Digest(std::string_view bytes, std::size_t piece)
{
    TSha256 sha;
    for (std::size_t at = 0; at < bytes.size(); at += piece) sha.Add(bytes.substr(at, piece));
    return TSha256::Hex(sha.Finish());
}

// The standard's own examples, given whole and in pieces that cut its blocks
// and its padding anywhere.
TEST(TSha256, GivesTheStandardsDigestsWhateverThePieces)
{
    const struct {
        AnsiString bytes;
        const char* digest;
    } cases[] = {
        // clang-format off
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {AnsiString(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // The padding fits its block, and needs one more.
        {AnsiString(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {AnsiString(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        // clang-format on
    };
    for (const auto& c : cases)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 20})
            EXPECT_EQ(Digest(c.bytes, piece), c.digest) << c.bytes.size() << " bytes in pieces of " << piece;
}

// The processor's instructions, which the digests above took where it has
// them, give what the portable rounds give for any state and any blocks.
TEST(TSha256, HardwareRoundsMatchThePortableOnes)
{
    std::mt19937 random(24);
    std::vector<std::uint8_t> blocks(64 * 40);
    for (std::uint8_t& byte : blocks) byte = static_cast<std::uint8_t>(random());
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{40}}) {
        std::uint32_t portable[8], hardware[8];
        for (int i = 0; i < 8; ++i) portable[i] = hardware[i] = random();
        Sha256Portable(portable, blocks.data(), count);
        if (!Sha256Hardware(hardware, blocks.data(), count)) GTEST_SKIP() << "no SHA instructions";
        for (int i = 0; i < 8; ++i) EXPECT_EQ(hardware[i], portable[i]) << count << " blocks, word " << i;
    }
}

} // namespace
