#pragma once

#include "engine/LineEndForm.h"
#include "engine/OccurrenceFinder.h"
#include "engine/ReadRules.h"
#include "text/AnsiString.h"
#include "text/Encoding.h"
#include "text/EncodingScan.h"
#include "files/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class TFirstSearch;

// The first look at a file: what its bytes are, where its text (in the form
// the run's line ends give it) first holds the search text, and where line
// ends are kept and either text holds a line break, the file's first break
// and whether its breaks are of one kind. Without a legacy encoding to
// consider, the read stops once those are known (for a search text with a
// break, at the end), and the rest of the bytes are looked at while the file
// is read again to be written (Rest).
class TFirstLook {
public:
    // Called before each piece, with the offset it starts at.
    using TBeforePiece = std::function<void(std::uint64_t done)>;

    // searchText and form must outlive the object.
    TFirstLook(const AnsiString& searchText, const TLineEndForm& form, const TReadRules& rules);
    ~TFirstLook();

    // Reads file as far as it takes.
    void Read(const TSourceFile& file, const TBeforePiece& before);

    // For the second read of a file, which starts at offset at: looks at what
    // the first read left. False once the bytes are found to be binary after
    // all (UTF-16 that is not well-formed, a NUL).
    bool Rest(std::uint64_t at, std::string_view piece);

    // After the second read: what the bytes are, now that all of them have
    // been looked at.
    TEncoding Settle();

    // What the bytes are, as far as the look has gone.
    const TEncoding& Encoding() const { return FEncoding; }
    // Where the text holds the search text, a position before which it
    // holds none; npos where it holds none.
    std::size_t Found() const { return FFound; }
    // Whether the bytes themselves hold it, which names a binary file.
    bool BytesHold() const;
    // The text's first line break where the form needs it (and the text
    // holds the search text), else empty; and whether its breaks are of more
    // than one kind, where the search text holds a break.
    std::string_view FirstBreak() const { return FFirstBreak; }
    bool MixedBreaks() const { return FMixedBreaks; }

private:
    bool Feed(std::string_view piece);
    bool BytesHoldSoFar() const;
    void Begin();

    const AnsiString& FSearchText;
    const TLineEndForm& FForm;
    const TReadRules& FRules;
    TEncodingScan FScan;
    const bool FBreaks;
    AnsiString FStart;
    std::unique_ptr<TFirstSearch> FText;
    std::optional<TOccurrenceFinder> FBytes;
    // Bytes past the first two fed to the search.
    std::uint64_t FSeen = 0;
    // Where the first read stopped, having found the text, or npos.
    std::uint64_t FStoppedAt = std::string_view::npos;
    bool FSettled = false;
    TEncoding FEncoding;
    std::size_t FFound = std::string_view::npos;
    std::string_view FFirstBreak;
    bool FMixedBreaks = false;
};
