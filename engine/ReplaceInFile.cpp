#include "engine/ReplaceInFile.h"

#include "engine/OccurrenceFinder.h"
#include "engine/ReplaceRepeated.h"
#include "engine/ReplaceStream.h"
#include "text/ByteSearch.h"
#include "text/Encoding.h"
#include "text/EncodingScan.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "text/LineBreakJoiner.h"
#include "files/SourceFile.h"
#include "text/StringList.h"
#include "text/TextDecoder.h"
#include "text/TextEncoder.h"

#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Thrown out of a file's read where the observer asks the run to stop.
struct TStopped {};

const char* const ChangedWhileRead = "The file changed while it was read";

// Between the pieces of a long file: tells the observer how far the read in
// hand is, and stops the file where it asks to stop.
class TPieceWatch {
public:
    TPieceWatch(TRunObserver& observer, std::size_t index, std::uint64_t size)
        : FObserver(observer), FIndex(index), FSize(size)
    {
    }

    // Before a piece that starts at done bytes into the file.
    void Before(std::uint64_t done) const
    {
        // A file of one piece is quick; only a longer one is followed.
        if (done == 0) return;
        FObserver.FileProgress(FIndex, done, FSize);
        if (FObserver.StopRequested(FIndex)) throw TStopped{};
    }

private:
    TRunObserver& FObserver;
    std::size_t FIndex;
    std::uint64_t FSize;
};

// The text of a file as the run reads it, searched for the first occurrence
// of pattern: its bytes decoded as encoding says, its lines joined.
class TFirstSearch {
public:
    TFirstSearch(const TEncoding& encoding, std::string_view pattern)
        : FEncoding(encoding), FFinder(pattern), FJoiner([this](std::string_view text) { FFinder.Feed(text); }),
          // A search text without a line break occurs in the text where it
          // occurs with its lines unjoined, which spares the joining; it is
          // found then at a position that joining could only move on.
          FJoins(pattern.find_first_of("\r\n") != std::string_view::npos),
          FDecoder(encoding,
                   [this](std::string_view text) {
                       if (FJoins) FJoiner.Feed(text);
                       else FFinder.Feed(text);
                   }),
          FUtf16(encoding.Kind() == TEncoding::TKind::Utf16Le || encoding.Kind() == TEncoding::TKind::Utf16Be)
    {
    }

    // Searches the next piece of the bytes; true once there is nothing more
    // to find (found, or not text in its encoding after all).
    bool Feed(std::string_view bytes)
    {
        if (Done()) return true;
        FFailed = !FDecoder.Feed(bytes);
        return Done();
    }

    // Whether the bytes are read as UTF-16.
    bool Utf16() const { return FUtf16; }

    // The encoding they are read in.
    const TEncoding& Encoding() const { return FEncoding; }

    // A position in the text before which it holds no occurrence, where
    // there is one, or npos.
    std::size_t Found() const { return FFinder.Found(); }

    // Found once the bytes have all been given; false where they did not
    // decode.
    bool Finish(std::size_t& found)
    {
        if (!Done()) {
            FFailed = !FDecoder.Finish();
            if (!FFailed && FJoins) FJoiner.Finish();
        }
        found = FFinder.Found();
        return !FFailed;
    }

private:
    bool Done() const { return FFailed || FFinder.Found() != npos; }

    TEncoding FEncoding;
    TOccurrenceFinder FFinder;
    TLineBreakJoiner FJoiner;
    bool FJoins;
    TTextDecoder FDecoder;
    bool FUtf16;
    bool FFailed = false;
};

// The first look at a file: what its bytes are, and where its text first
// holds the search text. Without a legacy encoding to consider, the read
// stops at the first occurrence, and the rest of the bytes are looked at
// while the file is read again to be written (Rest).
class TFirstLook {
public:
    TFirstLook(const AnsiString& searchText, const TReadRules& rules)
        : FSearchText(searchText), FRules(rules), FScan(rules.bytes ? nullptr : rules.legacy),
          FBreaks(searchText.find_first_of("\r\n") != AnsiString::npos)
    {
    }

    // Reads file as far as it takes.
    void Read(const TSourceFile& file, const TPieceWatch& watch)
    {
        std::uint64_t done = 0;
        file.Read([&](std::string_view piece) {
            watch.Before(done);
            done += piece.size();
            return Feed(piece);
        });
        if (!FText) Begin();
        const bool decoded = FText->Finish(FFound);
        if (FRules.bytes) {
            FSettled = true;
            return;
        }
        if (FStoppedAt == npos) {
            FSettled = true;
            FEncoding = FScan.Finish();
        } else {
            // What the bytes seemed to be from their start: the scan goes on
            // with the rest of them.
            FEncoding = FText->Encoding();
        }
        if (FEncoding.Kind() != TEncoding::TKind::Legacy) {
            if (!decoded) FFound = npos;
            return;
        }
        // Text in a legacy encoding: read again as that encoding has it, or
        // as bytes where it is not text in it after all.
        const std::size_t asBytes = FFound;
        TFirstSearch legacy(FEncoding, FSearchText);
        done = 0;
        file.Read([&](std::string_view piece) {
            watch.Before(done);
            done += piece.size();
            return !legacy.Feed(piece);
        });
        if (!legacy.Finish(FFound)) {
            FEncoding = TEncoding();
            FFound = asBytes;
        }
    }

    // For the second read of a file, which starts at offset at: looks at what
    // the first read left. False once the bytes are found to be binary after
    // all (UTF-16 that is not well-formed, a NUL).
    bool Rest(std::uint64_t at, std::string_view piece)
    {
        if (FSettled) return true;
        if (at + piece.size() <= FStoppedAt) return true;
        if (at < FStoppedAt) piece.remove_prefix(static_cast<std::size_t>(FStoppedAt - at));
        FScan.Feed(piece);
        if (FBytes) FBytes->Feed(piece);
        return !FScan.Binary();
    }

    // After the second read: what the bytes are, now that all of them have
    // been looked at.
    TEncoding Settle()
    {
        if (!FSettled) {
            FSettled = true;
            FEncoding = FScan.Finish();
        }
        return FEncoding;
    }

    // What the bytes are, as far as the look has gone.
    const TEncoding& Encoding() const { return FEncoding; }
    // Where the text holds the search text, a position before which it
    // holds none; npos where it holds none.
    std::size_t Found() const { return FFound; }
    // Whether the bytes themselves hold it, which names a binary file.
    bool BytesHold() const { return FBytes ? FBytes->Found() != npos : FFound != npos; }

private:
    bool Feed(std::string_view piece)
    {
        if (!FRules.bytes) FScan.Feed(piece);
        if (!FText) {
            const std::size_t taken = std::min(piece.size(), 2 - FStart.size());
            FStart.append(piece.substr(0, taken));
            if (FStart.size() < 2) return true;
            piece.remove_prefix(taken);
            Begin();
        }
        if (FBytes) FBytes->Feed(piece);
        const bool found = FText->Feed(piece);
        FSeen += piece.size();
        if (FRules.bytes) return !found;
        // Binary data needs no more reading once the bytes are known to
        // hold the text.
        if (FScan.Binary()) return !BytesHoldSoFar();
        // A legacy encoding shows only at the end, and has its own search.
        if (found && !FRules.legacy) {
            FStoppedAt = FSeen + FStart.size();
            return false;
        }
        return true;
    }

    bool BytesHoldSoFar() const { return FBytes ? FBytes->Found() != npos : FText && FText->Found() != npos; }

    // The search of the text, as the bytes seem from their first two: UTF-16
    // after its mark, anything else as bytes.
    void Begin()
    {
        FText.emplace(FRules.bytes ? TEncoding() : TEncoding::Of(FStart, nullptr), FSearchText);
        FText->Feed(FStart);
        // The bytes themselves are searched too only where that may find
        // what the text's search does not: a search text with a line break,
        // bytes that seem to be UTF-16. Otherwise the two agree.
        if (!FRules.bytes && (FBreaks || FText->Utf16())) {
            FBytes.emplace(FSearchText);
            FBytes->Feed(FStart);
        }
    }

    const AnsiString& FSearchText;
    const TReadRules& FRules;
    TEncodingScan FScan;
    const bool FBreaks;
    AnsiString FStart;
    std::optional<TFirstSearch> FText;
    std::optional<TOccurrenceFinder> FBytes;
    // Bytes past the first two fed to the search.
    std::uint64_t FSeen = 0;
    // Where the first read stopped, having found the text, or npos.
    std::uint64_t FStoppedAt = npos;
    bool FSettled = false;
    TEncoding FEncoding;
    std::size_t FFound = npos;
};

// Writes bytes through the encoder, which must take them.
void Encode(TTextEncoder& encoder, std::string_view text, const TEncoding& encoding, const AnsiString& shown)
{
    if (!encoder.Feed(text))
        throw Exception(
            FileError("Cannot write", shown, ("A character has no encoding in " + encoding.Name()).c_str()));
}

} // namespace

bool NothingToDo(std::string_view bytes, const AnsiString& searchText, const TReadRules& rules)
{
    if (searchText.empty()) return true;
    if (FindBytes(bytes.data(), bytes.size(), searchText.data(), searchText.size())) return false;
    // Joining the lines with CR LF changes only the breaks, so a search text
    // without one occurs in bytes read as they are only where it occurs in
    // them unjoined; without a legacy encoding such bytes are any but those
    // that start as UTF-16.
    const bool joins = searchText.find_first_of("\r\n") != AnsiString::npos;
    if (!joins && (rules.bytes || (!rules.legacy && !TEncoding::Of(bytes.substr(0, 2), nullptr).Converts())))
        return true;
    const TEncoding encoding = rules.bytes ? TEncoding() : TEncoding::Of(bytes, rules.legacy);
    switch (encoding.Kind()) {
    case TEncoding::TKind::Binary:
        return true;
    case TEncoding::TKind::Bytes:
        // A search across a line end may match only once the file's lines
        // are joined with CR LF.
        return TStringList::IsJoinedText(bytes);
    default:
        // The characters are found once they are converted.
        return false;
    }
}

TFileResult ReplaceInFile(const TDirectory& directory, const TEntries& entries, std::size_t i,
                          const AnsiString& searchText, const AnsiString& replaceText, bool makeBackups,
                          const TReadRules& rules, TReadAhead& readAhead, TRunObserver& observer)
{
    const AnsiString name = entries.Strings(i);
    bool nothingToDo = false;
    std::unique_ptr<TSourceFile> early = readAhead.Take(i, name, &nothingToDo);
    if (nothingToDo) return {};
    const TSourceFile& file = early ? *early : *(early = std::make_unique<TSourceFile>(directory, name));
    TFileResult done;
    const TPieceWatch watch(observer, i, file.Size());
    try {
        // Binary data is never rewritten; it is only named where it held the
        // text. A sparse file is decided by its holes, without reading them.
        if (!rules.bytes && file.HasHole()) {
            if (file.DataHolds(searchText)) done.outcome = TFileResult::TOutcome::Binary;
            return done;
        }
        TFirstLook first(searchText, rules);
        first.Read(file, watch);
        const TEncoding encoding = first.Encoding();
        // Left alone, and named where the bytes held the text.
        auto binary = [&] {
            TFileResult leftAlone;
            if (first.BytesHold() && !searchText.empty()) leftAlone.outcome = TFileResult::TOutcome::Binary;
            return leftAlone;
        };
        if (encoding.Kind() == TEncoding::TKind::Binary) return binary();
        done.encoding = encoding.Name();
        if (first.Found() == npos || !encoding.Takes(searchText) || !encoding.Takes(replaceText)) return done;

        // The second read: the text as loaded goes to the backup and through
        // the passes, whose result goes to the file, each in its encoding.
        const AnsiString fileShown = directory.Shown(name);
        const AnsiString backupShown = directory.Shown(name + BackupSuffix);
        std::optional<TTextEncoder> backup;
        if (makeBackups) {
            done.replacesBackup = file.BeginCopy(entries.Strings(i) + BackupSuffix);
            backup.emplace(encoding, [&file](std::string_view bytes) { file.AppendCopy(bytes); });
        }
        file.BeginReplace(entries.Strings(i));
        TTextEncoder rewritten(encoding, [&file](std::string_view bytes) { file.AppendReplacement(bytes); });
        // A replacement that may leave a lone CR or LF has its result's
        // lines joined again, as the line list would.
        const bool keepsBreaks = KeepsLineBreaks(searchText, replaceText);
        TLineBreakJoiner rejoined([&](std::string_view text) { Encode(rewritten, text, encoding, fileShown); });
        // Where the breaks stay CR LF, only a final one may be missing.
        char last = '\n';
        TReplaceStream passes(
            searchText, replaceText,
            [&](std::string_view text) {
                if (!keepsBreaks) {
                    rejoined.Feed(text);
                    return;
                }
                Encode(rewritten, text, encoding, fileShown);
                if (!text.empty()) last = text.back();
            },
            first.Found());
        TLineBreakJoiner joined([&](std::string_view text) {
            if (backup) Encode(*backup, text, encoding, backupShown);
            passes.Feed(text);
        });
        TTextDecoder decoder(encoding, [&joined](std::string_view text) { joined.Feed(text); });
        // What no longer decodes as it did was changed by another program.
        auto changed = [&] { return Exception(FileError("Cannot read", fileShown, ChangedWhileRead)); };
        std::uint64_t read = 0;
        bool isBinary = false;
        file.Read([&](std::string_view piece) {
            watch.Before(read);
            // The bytes the first read did not look at are looked at now:
            // binary data after all drops what was written.
            isBinary = !first.Rest(read, piece);
            read += piece.size();
            if (isBinary) return false;
            if (!decoder.Feed(piece)) throw changed();
            return true;
        });
        if (isBinary || first.Settle().Kind() == TEncoding::TKind::Binary) return binary();
        if (!decoder.Finish()) throw changed();
        joined.Finish();
        passes.Finish();
        if (!keepsBreaks) rejoined.Finish();
        else if (last != '\n') Encode(rewritten, "\r\n", encoding, fileShown);
        if (!rewritten.Finish() || (backup && !backup->Finish())) throw changed();
        done.lineEndsChange = joined.Changed();
        done.replacements = passes.Count().made;
        done.capReached = passes.Count().capReached;
        if (makeBackups) file.EndCopy();
        file.EndReplace();
        done.outcome = TFileResult::TOutcome::Changed;
        return done;
    } catch (const TStopped&) {
        TFileResult stopped;
        stopped.outcome = TFileResult::TOutcome::Stopped;
        return stopped;
    }
}
