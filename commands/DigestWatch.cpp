/*
 * Hashes the pieces in the order given, then compares once, in Verify.
 */
#include "commands/DigestWatch.h"

#include "text/Exception.h"
#include "text/FileError.h"

#include <utility>

TDigestWatch::TDigestWatch(std::uint64_t expected, AnsiString shown) : FExpected(expected), FShown(std::move(shown)) {}

void TDigestWatch::Bytes(std::string_view piece) { FHash.Add(piece); }

void TDigestWatch::Verify(const TFileResult&)
{
    FDigest = FHash.Finish();
    // Tests whether a hash was given, so an expected 0 is still compared.
    if (FExpected && FDigest != *FExpected)
        throw Exception(FileError("Cannot write", FShown, "The file changed since the preview"));
}
