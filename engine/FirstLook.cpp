#include "engine/FirstLook.h"

#include "text/FirstBreak.h"
#include "text/LineBreakFolder.h"
#include "text/LineBreakJoiner.h"
#include "text/TextDecoder.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

} // namespace

// The text of a file as the run reads it, searched for the first occurrence
// of the search text: its bytes decoded as encoding says, in the form that
// the line ends give the first search; and its line breaks' form where the
// passes need it, for which a folded text is read to its end.
class TFirstSearch {
public:
    TFirstSearch(const TEncoding& encoding, const TLineEndForm& form)
        : FEncoding(encoding), FFinder(form.SearchText()), FForm(form.Search()),
          FJoiner([this](std::string_view text) { FFinder.Feed(text); }),
          FFolder(nullptr, [this](std::string_view text) { FFinder.Feed(text); }), FNeedsBreak(form.NeedsBreaks()),
          FDecoder(encoding, [this](std::string_view text) { Text(text); }),
          FUtf16(encoding.Kind() == TEncoding::TKind::Utf16Le || encoding.Kind() == TEncoding::TKind::Utf16Be)
    {
    }

    // Searches the next piece of the bytes; true once there is nothing more
    // to find (found with the break it needs, or not text in its encoding
    // after all).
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

    // The text's first line break, and whether its breaks are of more than
    // one kind, where the form needs them.
    std::string_view FirstBreak() const { return FBreak.Bytes(); }
    bool MixedBreaks() const { return FBreak.Mixed(); }

    // Found once the bytes have all been given; false where they did not
    // decode.
    bool Finish(std::size_t& found)
    {
        if (!Done()) {
            FFailed = !FDecoder.Finish();
            if (!FFailed && FForm == TLineEndForm::TText::Joined) FJoiner.Finish();
            if (!FFailed && FForm == TLineEndForm::TText::Folded) FFolder.Finish();
            FBreak.Finish();
        }
        found = FFinder.Found();
        return !FFailed;
    }

private:
    bool Done() const
    {
        if (FFailed) return true;
        if (FFinder.Found() == npos) return false;
        // Whether a folded text's breaks are mixed is known at its end only.
        return !FNeedsBreak || (FForm != TLineEndForm::TText::Folded && FBreak.Known());
    }

    // The next piece of the text, decoded.
    void Text(std::string_view text)
    {
        if (FNeedsBreak) FBreak.Feed(text);
        // Once found, only the breaks are looked at.
        if (FFinder.Found() != npos) return;
        switch (FForm) {
        case TLineEndForm::TText::Joined:
            FJoiner.Feed(text);
            break;
        case TLineEndForm::TText::Folded:
            FFolder.Feed(text);
            break;
        case TLineEndForm::TText::AsItIs:
            FFinder.Feed(text);
            break;
        }
    }

    TEncoding FEncoding;
    TOccurrenceFinder FFinder;
    TLineEndForm::TText FForm;
    TLineBreakJoiner FJoiner;
    TLineBreakFolder FFolder;
    bool FNeedsBreak;
    TFirstBreak FBreak;
    TTextDecoder FDecoder;
    bool FUtf16;
    bool FFailed = false;
};

TFirstLook::TFirstLook(const AnsiString& searchText, const TLineEndForm& form, const TReadRules& rules)
    : FSearchText(searchText), FForm(form), FRules(rules), FScan(rules.bytes ? nullptr : rules.legacy),
      FBreaks(searchText.find_first_of("\r\n") != AnsiString::npos)
{
}

TFirstLook::~TFirstLook() = default;

void TFirstLook::Read(const TSourceFile& file, const TBeforePiece& before)
{
    std::uint64_t done = 0;
    file.Read([&](std::string_view piece) {
        before(done);
        done += piece.size();
        return Feed(piece);
    });
    if (!FText) Begin();
    const bool decoded = FText->Finish(FFound);
    FFirstBreak = FText->FirstBreak();
    FMixedBreaks = FText->MixedBreaks();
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
    TFirstSearch legacy(FEncoding, FForm);
    done = 0;
    file.Read([&](std::string_view piece) {
        before(done);
        done += piece.size();
        return !legacy.Feed(piece);
    });
    if (!legacy.Finish(FFound)) {
        FEncoding = TEncoding();
        FFound = asBytes;
        return;
    }
    FFirstBreak = legacy.FirstBreak();
    FMixedBreaks = legacy.MixedBreaks();
}

bool TFirstLook::Rest(std::uint64_t at, std::string_view piece)
{
    if (FSettled) return true;
    if (at + piece.size() <= FStoppedAt) return true;
    if (at < FStoppedAt) piece.remove_prefix(static_cast<std::size_t>(FStoppedAt - at));
    FScan.Feed(piece);
    if (FBytes) FBytes->Feed(piece);
    return !FScan.Binary();
}

TEncoding TFirstLook::Settle()
{
    if (!FSettled) {
        FSettled = true;
        FEncoding = FScan.Finish();
    }
    return FEncoding;
}

bool TFirstLook::BytesHold() const { return FBytes ? FBytes->Found() != npos : FFound != npos; }

bool TFirstLook::Feed(std::string_view piece)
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

bool TFirstLook::BytesHoldSoFar() const { return FBytes ? FBytes->Found() != npos : FText && FText->Found() != npos; }

// The search of the text, as the bytes seem from their first two: UTF-16
// after its mark, anything else as bytes.
void TFirstLook::Begin()
{
    FText = std::make_unique<TFirstSearch>(FRules.bytes ? TEncoding() : TEncoding::Of(FStart, nullptr), FForm);
    FText->Feed(FStart);
    // The bytes themselves are searched too only where that may find
    // what the text's search does not: a search text with a line break,
    // bytes that seem to be UTF-16. Otherwise the two agree.
    if (!FRules.bytes && (FBreaks || FText->Utf16())) {
        FBytes.emplace(FSearchText);
        FBytes->Feed(FStart);
    }
}
