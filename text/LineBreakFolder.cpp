#include "text/LineBreakFolder.h"

#include "text/LineBreaks.h"

#include <cstring>
#include <utility>

TLineBreakFolder::TLineBreakFolder(TBreakKinds* kinds, TPieceSink sink) : FKinds(kinds), FSink(std::move(sink)) {}

void TLineBreakFolder::Feed(std::string_view piece)
{
    if (piece.empty()) return;
    if (FPendingCr) {
        // The CR that ended the last piece, alone or with the LF that starts this one.
        FPendingCr = false;
        const bool pair = piece.front() == '\n';
        if (pair) piece.remove_prefix(1);
        Break(pair ? TBreakKinds::CrLf : TBreakKinds::Cr);
        FSink(std::string_view("\n", 1));
    }
    if (!piece.empty() && piece.back() == '\r') {
        FPendingCr = true;
        piece.remove_suffix(1);
    }
    if (piece.empty()) return;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    if (!std::memchr(p, '\r', piece.size())) {
        if (FKinds) FKinds->Append(TBreakKinds::Lf, LfCount(p, end));
        FSink(piece);
        return;
    }
    // Grown, never shrunk: filled again for every piece of a CR LF file.
    if (FFolded.size() < piece.size()) FFolded.resize(piece.size());
    char* out = FFolded.data();
    if (LoneBreaks(p, end) == 0) {
        // Every break CR LF, as in most files that hold a CR: each CR goes.
        std::size_t breaks = 0;
        for (const char* cr; (cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p))));
             ++breaks) {
            std::memcpy(out, p, static_cast<std::size_t>(cr - p));
            out += cr - p;
            p = cr + 1;
        }
        std::memcpy(out, p, static_cast<std::size_t>(end - p));
        out += end - p;
        if (FKinds) FKinds->Append(TBreakKinds::CrLf, breaks);
        FSink(std::string_view(FFolded.data(), static_cast<std::size_t>(out - FFolded.data())));
        return;
    }
    for (;;) {
        const char* const at = NextBreak(p, end);
        std::memcpy(out, p, static_cast<std::size_t>(at - p));
        out += at - p;
        if (at == end) break;
        *out++ = '\n';
        if (*at == '\n') {
            Break(TBreakKinds::Lf);
            p = at + 1;
        } else if (at + 1 != end && at[1] == '\n') {
            Break(TBreakKinds::CrLf);
            p = at + 2;
        } else {
            // A CR at the piece's end was taken off above: this one is lone.
            Break(TBreakKinds::Cr);
            p = at + 1;
        }
    }
    FSink(std::string_view(FFolded.data(), static_cast<std::size_t>(out - FFolded.data())));
}

void TLineBreakFolder::Finish()
{
    if (!FPendingCr) return;
    FPendingCr = false;
    Break(TBreakKinds::Cr);
    FSink(std::string_view("\n", 1));
}

void TLineBreakFolder::Break(TBreakKinds::TKind kind)
{
    if (FKinds) FKinds->Append(kind);
}
