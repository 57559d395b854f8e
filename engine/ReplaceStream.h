#pragma once

#include "engine/ChangeTracker.h"
#include "engine/PassText.h"
#include "engine/ReplaceRepeated.h"
#include "engine/TextChange.h"

#include <cstddef>
#include <optional>
#include <string_view>

// ReplaceRepeated over a text given in pieces: the leftmost occurrence is
// replaced, the whole text searched again, up to MaxReplacePasses times, and
// the result goes to a sink in pieces as soon as no later pass can change
// them. Only those bytes are held: at most (passes left + 1) x (|old| - 1)
// before the next search, plus what replacements have added there and a
// piece's worth, so a text of any size takes little memory. A search text
// that feeds itself from far back is held that far back, which the cap
// bounds.
class TReplaceStream {
public:
    // oldPattern (an empty one occurs nowhere) and newPattern must outlive the
    // object. noneBefore: a position before which the text is known to hold
    // no occurrence (the first one found by an earlier read), not searched.
    // kinds, for a folded text: the kinds of its breaks, which the passes
    // edit and sink must take off as it is given them (see TPassText).
    // changes, where given, is told each change the passes make (see
    // TTextChange), before the result's pieces reach past its start; a
    // change still growing then holds back the result from its start on.
    TReplaceStream(std::string_view oldPattern, std::string_view newPattern, TResultSink sink,
                   std::size_t noneBefore = 0, TBreakKinds* kinds = nullptr, TChangeSink changes = {});

    // The next piece of the text; what can no longer change goes to the sink.
    void Feed(std::string_view piece);

    // The text has ended: the rest of the result goes to the sink.
    void Finish();

    // What was done so far (all of it after Finish).
    const TReplaceCount& Count() const { return FCount; }

private:
    // Makes the passes that the text so far allows.
    void Run();

    // How far before a replacement the next search starts.
    std::size_t Reach() const { return FOld.empty() ? 0 : FOld.size() - 1; }

    std::string_view FOld;
    TResultSink FSink;
    std::optional<TChangeTracker> FTracker;
    TPassText FText;
    // Where the next search starts.
    std::size_t FFrom;
    TReplaceCount FCount;
    // The cap has stopped the passes; the rest is only searched to tell
    // whether an occurrence was left.
    bool FCapped = false;
};
