/*
 * Scans the typed arguments for traces of cmd's quoting and of backslash escapes, and returns a
 * message for the first one found.
 */
#include "CmdHints.h"

#include <cstring>

AnsiString QuoteHint([[maybe_unused]] char** arguments, [[maybe_unused]] int count)
{
#if defined(_WIN32)
    for (int i = 0; i < count; ++i) {
        const char* quote = std::strchr(arguments[i], '"');
        if (!quote) continue;
        // For the argument C:\site" D:\notes this is C:\site, and the hint offers C:\site or
        // C:\site\\.
        const AnsiString before(arguments[i], static_cast<std::size_t>(quote - arguments[i]));
        return "swapster-batch: a backslash before a closing quote escapes it: write " + before + " or " + before +
               "\\\\";
    }
#endif
    return {};
}

AnsiString LineBreakNote([[maybe_unused]] const char* which, [[maybe_unused]] const char* typed)
{
#if defined(_WIN32)
    for (const char* p = typed; *p; ++p) {
        if (*p != '\\') continue;
        if (p[1] == 'n' || p[1] == 'r')
            return AnsiString("swapster-batch: the ") + which + " text holds a line break (from \\" + p[1] +
                   "); -F takes it as typed";
        // Steps over the second backslash of a pair, so that the n in C:\\notes is not taken for
        // an escape.
        if (p[1] == '\\') ++p;
    }
#endif
    return {};
}
