#include "engine/ReplaceInFile.h"

#include "engine/FirstLook.h"
#include "engine/LineEndForm.h"
#include "engine/ReplaceRepeated.h"
#include "engine/ReplaceStream.h"
#include "text/BreakKinds.h"
#include "text/ByteSearch.h"
#include "text/Encoding.h"
#include "text/Exception.h"
#include "text/FileError.h"
#include "text/LineBreakFolder.h"
#include "text/LineBreakJoiner.h"
#include "text/LineBreakUnfolder.h"
#include "files/SourceFile.h"
#include "text/StringList.h"
#include "text/TextDecoder.h"
#include "text/TextEncoder.h"

#include <cstring>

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
        // are joined with CR LF, or with its breaks folded, where it has a
        // CR (without one the folded text is the bytes themselves).
        if (rules.lineEnds == TLineEnds::CrLf) return TStringList::IsJoinedText(bytes);
        if (const TLineEndForm form(searchText, {}, rules.lineEnds); form.Search() == TLineEndForm::TText::Folded)
            return !std::memchr(bytes.data(), '\r', bytes.size()) &&
                   !FindBytes(bytes.data(), bytes.size(), form.SearchText().data(), form.SearchText().size());
        return true;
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
        const TLineEndForm form(searchText, replaceText, rules.lineEnds);
        const bool kept = rules.lineEnds == TLineEnds::Keep;
        TFirstLook first(searchText, form, rules);
        first.Read(file, [&watch](std::uint64_t done) { watch.Before(done); });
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

        // The second read: the text goes through the passes, whose result
        // goes to the file in its encoding; the backup gets the file's bytes
        // where line ends are kept, else the text as loaded.
        TTextWatch* const follow = observer.WatchText(i);
        const AnsiString fileShown = directory.Shown(name);
        const AnsiString backupShown = directory.Shown(name + BackupSuffix);
        std::optional<TTextEncoder> backup;
        if (makeBackups) {
            done.replacesBackup = file.BeginCopy(entries.Strings(i) + BackupSuffix);
            if (!kept) backup.emplace(encoding, [&file](std::string_view bytes) { file.AppendCopy(bytes); });
        }
        file.BeginReplace(entries.Strings(i));
        TTextEncoder rewritten(encoding, [&file](std::string_view bytes) { file.AppendReplacement(bytes); });
        auto write = [&](std::string_view text) {
            if (follow) follow->NewText(text);
            Encode(rewritten, text, encoding, fileShown);
        };
        const TLineEndForm::TPasses forFile = form.ForFile(first.FirstBreak(), first.MixedBreaks());
        const TLineEndForm::TText passText = forFile.text;
        // A folded text's breaks are written back as their kinds say.
        TBreakKinds kinds;
        TLineBreakUnfolder unfolded(kinds, forFile.brought, write);
        // Joined with CR LF, a replacement that may leave a lone CR or LF has
        // its result's lines joined again, as the line list would.
        const bool keepsBreaks = KeepsLineBreaks(searchText, replaceText);
        TLineBreakJoiner rejoined(write);
        // Where the breaks stay CR LF, only a final one may be missing.
        char last = '\n';
        TChangeSink changes;
        if (follow && follow->WantsChanges()) changes = [follow](const TTextChange& change) { follow->Change(change); };
        TReplaceStream passes(
            forFile.search, forFile.replacement,
            [&](std::string_view text) {
                if (follow) follow->Result(text);
                if (passText == TLineEndForm::TText::Folded) unfolded.Feed(text);
                else if (kept) write(text);
                else if (!keepsBreaks) rejoined.Feed(text);
                else {
                    write(text);
                    if (!text.empty()) last = text.back();
                }
            },
            first.Found(), passText == TLineEndForm::TText::Folded ? &kinds : nullptr, std::move(changes));
        TLineBreakFolder folded(&kinds, [&passes](std::string_view text) { passes.Feed(text); });
        TLineBreakJoiner joined([&](std::string_view text) {
            if (backup) Encode(*backup, text, encoding, backupShown);
            passes.Feed(text);
        });
        TTextDecoder decoder(encoding, [&](std::string_view text) {
            if (follow) follow->OldText(text);
            switch (passText) {
            case TLineEndForm::TText::Joined:
                joined.Feed(text);
                break;
            case TLineEndForm::TText::Folded:
                folded.Feed(text);
                break;
            case TLineEndForm::TText::AsItIs:
                passes.Feed(text);
                break;
            }
        });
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
            if (makeBackups && kept) file.AppendCopy(piece);
            if (follow) follow->Bytes(piece);
            if (!decoder.Feed(piece)) throw changed();
            return true;
        });
        if (isBinary || first.Settle().Kind() == TEncoding::TKind::Binary) return binary();
        if (!decoder.Finish()) throw changed();
        if (passText == TLineEndForm::TText::Joined) joined.Finish();
        if (passText == TLineEndForm::TText::Folded) folded.Finish();
        passes.Finish();
        if (!kept && !keepsBreaks) rejoined.Finish();
        else if (!kept && last != '\n') write("\r\n");
        if (!rewritten.Finish() || (backup && !backup->Finish())) throw changed();
        done.lineEndsChange = joined.Changed();
        done.replacements = passes.Count().made;
        done.capReached = passes.Count().capReached;
        done.outcome = TFileResult::TOutcome::Changed;
        if (follow) follow->Verify(done);
        if (makeBackups) file.EndCopy();
        file.EndReplace();
        return done;
    } catch (const TStopped&) {
        TFileResult stopped;
        stopped.outcome = TFileResult::TOutcome::Stopped;
        return stopped;
    }
}
