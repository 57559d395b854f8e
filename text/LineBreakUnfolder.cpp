#include "text/LineBreakUnfolder.h"

#include "text/LineBreaks.h"

#include <cassert>
#include <cstring>
#include <utility>

TLineBreakUnfolder::TLineBreakUnfolder(TBreakKinds& kinds, std::string_view brought, TPieceSink sink)
    : FKinds(kinds), FBrought(brought), FSink(std::move(sink))
{
}

void TLineBreakUnfolder::Feed(std::string_view piece)
{
    if (piece.empty()) return;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    const std::size_t breaks = LfCount(p, end);
    const std::string_view kinds = FKinds.Next(breaks);
    assert(kinds.size() == breaks);
    bool asFolded = true;
    for (const char kind : kinds) asFolded = asFolded && BytesOf(kind) == "\n";
    if (asFolded) {
        FKinds.Drop(breaks);
        FSink(piece);
        return;
    }
    FUnfolded.clear();
    for (const char kind : kinds) {
        const char* const at = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        FUnfolded.append(p, at);
        FUnfolded.append(BytesOf(kind));
        p = at + 1;
    }
    FUnfolded.append(p, end);
    FKinds.Drop(breaks);
    FSink(FUnfolded);
}

std::string_view TLineBreakUnfolder::BytesOf(char kind) const
{
    switch (kind) {
    case TBreakKinds::CrLf:
        return "\r\n";
    case TBreakKinds::Cr:
        return "\r";
    case TBreakKinds::Brought:
        return FBrought;
    default:
        return "\n";
    }
}
