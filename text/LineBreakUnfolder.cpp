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
    // Most pieces have breaks of one form only: an LF file's, or a CR LF
    // file's, or a lone CR one's.
    bool allLf = true, allCrLf = true;
    for (const char kind : kinds) {
        const std::string_view bytes = BytesOf(kind);
        allLf = allLf && bytes == "\n";
        allCrLf = allCrLf && bytes == "\r\n";
    }
    if (allLf) {
        FKinds.Drop(breaks);
        FSink(piece);
        return;
    }
    if (allCrLf) {
        if (FUnfolded.size() < 2 * piece.size() + 16) FUnfolded.resize(2 * piece.size() + 16);
        const std::size_t size = WriteCrLf(piece, FUnfolded.data());
        FKinds.Drop(breaks);
        FSink(std::string_view(FUnfolded.data(), size));
        return;
    }
    FMixed.clear();
    for (const char kind : kinds) {
        const char* const at = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        FMixed.append(p, at);
        FMixed.append(BytesOf(kind));
        p = at + 1;
    }
    FMixed.append(p, end);
    FKinds.Drop(breaks);
    FSink(FMixed);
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
