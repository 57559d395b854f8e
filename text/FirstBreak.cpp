/*
 * Finds the first line break of a text fed in pieces, then only searches for breaks of another
 * kind. Feed settles a CR held from the previous piece before it scans the new one, and Finish
 * settles the last.
 */
#include "text/FirstBreak.h"

#include "text/LineBreaks.h"

#include <cstring>

void TFirstBreak::Feed(std::string_view text)
{
    if (FMixed || text.empty()) return;
    if (FPendingCr) {
        FPendingCr = false;
        const bool pair = text.front() == '\n';
        if (pair) text.remove_prefix(1);
        Break(pair ? "\r\n" : "\r");
    }
    // A CR at the end waits for the byte after it.
    if (!text.empty() && text.back() == '\r') {
        FPendingCr = true;
        text.remove_suffix(1);
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    if (!FKnown) {
        const char* const at = NextBreak(p, end);
        if (at == end) return;
        const bool pair = *at == '\r' && at + 1 != end && at[1] == '\n';
        Break(pair ? "\r\n" : *at == '\n' ? "\n" : "\r");
        p = at + (pair ? 2 : 1);
    }
    // The rest holds only breaks of the first one's kind, or not.
    const std::size_t rest = static_cast<std::size_t>(end - p);
    // After a first LF any CR means another kind, be it alone or in a CR LF.
    if (FBytes == "\n") FMixed = FMixed || std::memchr(p, '\r', rest);
    else if (FBytes == "\r") FMixed = FMixed || std::memchr(p, '\n', rest);
    else FMixed = FMixed || LoneBreaks(p, end) != 0;
}

void TFirstBreak::Finish()
{
    // Must come before FKnown is set, or a text's only CR would be compared with empty FBytes and
    // count as mixed.
    if (FPendingCr) Break("\r");
    FPendingCr = false;
    FKnown = true;
}

void TFirstBreak::Break(std::string_view bytes)
{
    if (!FKnown) {
        FKnown = true;
        FBytes = bytes;
    } else if (bytes != FBytes) {
        FMixed = true;
    }
}
