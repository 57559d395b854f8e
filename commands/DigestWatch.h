#pragma once

#include "engine/TextWatch.h"
#include "text/AnsiString.h"
#include "text/Sha256.h"

#include <optional>

// Takes the digest of a file's bytes as a run reads them for its rewrite;
// given the digest they must have, refuses the file where they differ
// ("The file changed since the preview"), before anything of it is saved.
class TDigestWatch : public TTextWatch {
public:
    TDigestWatch() = default;
    // Refuses the file unless its bytes have expected; shown names it.
    TDigestWatch(const TSha256::TDigest& expected, AnsiString shown);

    void Bytes(std::string_view piece) override;
    void Verify(const TFileResult& result) override;

    // After Verify: the digest of the bytes read.
    const TSha256::TDigest& Digest() const { return FDigest; }

private:
    TSha256 FSha;
    TSha256::TDigest FDigest{};
    std::optional<TSha256::TDigest> FExpected;
    AnsiString FShown;
};
