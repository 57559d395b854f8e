#include "text/FirstBreak.h"

#include "text/LineBreaks.h"

void TFirstBreak::Feed(std::string_view text)
{
    if (FKnown || text.empty()) return;
    if (FPendingCr) {
        FKnown = true;
        FBytes = text.front() == '\n' ? "\r\n" : "\r";
        return;
    }
    const char* const end = text.data() + text.size();
    const char* const at = NextBreak(text.data(), end);
    if (at == end) return;
    if (*at == '\n') {
        FKnown = true;
        FBytes = "\n";
    } else if (at + 1 == end) {
        FPendingCr = true;
    } else {
        FKnown = true;
        FBytes = at[1] == '\n' ? "\r\n" : "\r";
    }
}

void TFirstBreak::Finish()
{
    if (FKnown) return;
    FKnown = true;
    if (FPendingCr) FBytes = "\r";
}
