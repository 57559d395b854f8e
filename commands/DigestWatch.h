#pragma once

#include "engine/TextWatch.h"
#include "text/AnsiString.h"
#include "text/ContentHash.h"

#include <cstdint>

#include <optional>

// Takes the hash of a file's bytes as a run reads them for its rewrite (see
// TContentHash); given the hash they must have, refuses the file where they
// differ ("The file changed since the preview"), before anything of it is
// saved.
class TDigestWatch : public TTextWatch {
public:
    TDigestWatch() = default;
    // Refuses the file unless its bytes have expected; shown names it.
    TDigestWatch(std::uint64_t expected, AnsiString shown);

    void Bytes(std::string_view piece) override;
    void Verify(const TFileResult& result) override;

    // After Verify: the hash of the bytes read.
    std::uint64_t Digest() const { return FDigest; }

private:
    TContentHash FHash;
    std::uint64_t FDigest = 0;
    std::optional<std::uint64_t> FExpected;
    AnsiString FShown;
};
