#pragma once

#include "text/AnsiString.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

// The hunks of a unified diff between two texts given in pieces, each as it
// is read: lines end at LF (their bytes compared whole, a CR before the LF
// too), the last one perhaps without it. Lines the two share go by as they
// come; where they part, the next place where both go on alike (two lines
// that match, or both ends) is looked for among the lines held from there,
// at most Window of each, and where there is none within them, the first
// half of them is taken as changed. Every hunk is right, whatever is found:
// its lines removed, kept and added are the old text's and the new one's, in
// order; what one holds is the lines of that stretch of both.
class TLineDiff {
public:
    // One line of a hunk: kept (' '), removed ('-') or added ('+'), and its
    // text, ending with its LF unless it is a text's last line without one.
    struct TLine {
        char kind;
        AnsiString text;
    };
    // A hunk, as "@@ -oldStart,oldCount +newStart,newCount @@" tells it:
    // where it starts in each text (1-based; for no line, the line before).
    struct THunk {
        std::uint64_t oldStart = 0, oldCount = 0, newStart = 0, newCount = 0;
        std::vector<TLine> lines;
    };
    using THunkSink = std::function<void(const THunk& hunk)>;

    static constexpr std::size_t Window = 4096;

    // Hands each hunk, with context lines kept around its changes, to sink.
    TLineDiff(std::size_t context, THunkSink sink);

    // The next piece of the old text, or of the new one.
    void Old(std::string_view piece);
    void New(std::string_view piece);

    // Both texts have ended: the last hunk goes to the sink.
    void Finish();

private:
    struct TSide {
        std::deque<AnsiString> lines;
        AnsiString partial;
        bool ended = false;
        // The number of the first line held.
        std::uint64_t number = 1;
    };

    void Take(TSide& side, std::string_view piece);
    // Goes as far as the lines held allow.
    void Run();
    enum class TAlike { Yes, No, Unknown };
    // Whether lines i of the old side and j of the new go on alike: a match
    // and one more, or both ends; unknown where the lines held cannot tell.
    TAlike GoOnAlike(std::size_t i, std::size_t j) const;
    enum class TResync { Found, Wait, None };
    // The nearest lines after a change where both sides go on alike; Wait
    // where lines still to come may tell of a nearer one, None where there
    // is none within the window.
    TResync FindResync(std::size_t& i, std::size_t& j);
    // The index of the new side's lines no longer stands.
    void ForgetIndex();
    void Kept();
    void Changed(std::size_t removed, std::size_t added);
    void CloseHunk(std::size_t trailing);

    std::size_t FContext;
    THunkSink FSink;
    TSide FOld, FNew;
    // The last lines kept before a hunk opens.
    std::deque<AnsiString> FBefore;
    bool FOpen = false;
    THunk FHunk;
    // Lines kept at the end of the open hunk.
    std::size_t FTrailing = 0;
    // Where each line of the new side's window stands in it, by its text.
    std::unordered_multimap<std::string_view, std::size_t> FIndex;
    std::size_t FIndexed = 0;
};
