// swapster-batch DIR MASK SEARCH REPLACE [--backup]
//
// Lists DIR under MASK and runs ReplaceInFiles over it with one working list,
// as the window's Replace command does, printing each reported error on its
// own line to standard error, with unprintable bytes of names escaped. In
// SEARCH and REPLACE, \r, \n and \\ stand for CR, LF and a backslash; every
// other byte is taken as it is. Exits with 0 when every file went well, 1
// when some file failed, 2 on a usage error or a directory that cannot be
// opened or listed.
#include "CommandLine.h"
#include "engine/ReplaceInFiles.h"
#include "platform/EntryVector.h"
#include "platform/ListFiles.h"
#include "platform/Printable.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

AnsiString Unescape(const char* text)
{
    AnsiString result;
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' && (p[1] == 'r' || p[1] == 'n' || p[1] == '\\')) {
            ++p;
            result += *p == 'r' ? '\r' : *p == 'n' ? '\n' : '\\';
        } else {
            result += *p;
        }
    }
    return result;
}

void PrintLine(const AnsiString& text)
{
    WriteError(EscapeUnprintable(text) + "\n");
}

} // namespace

int main(int argc, char** argv)
{
    // The system's reasons (strerror) come in the user's language, as in the window.
    std::setlocale(LC_ALL, "");
    std::vector<AnsiString> arguments = CommandLine(argc, argv);
    std::vector<char*> utf8;
    for (AnsiString& argument : arguments) utf8.push_back(argument.data());
    utf8.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = utf8.data();
    const bool usage = argc == 5 || (argc == 6 && std::strcmp(argv[5], "--backup") == 0);
    if (!usage) {
        std::fputs("usage: swapster-batch DIR MASK SEARCH REPLACE [--backup]\n", stderr);
        return 2;
    }
    // A write past RLIMIT_FSIZE must fail with EFBIG, not kill the run.
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    bool failed = false;
    try {
        const TDirectory directory(argv[1]);
        const TEntryVector entries(ListFiles(directory, argv[2]));
        TStringList workingList;
        ReplaceInFiles(directory, entries, Unescape(argv[3]), Unescape(argv[4]), argc == 6, workingList,
                       [&failed](const Exception& error) {
                           failed = true;
                           PrintLine(error.Message());
                       });
    } catch (const Exception& error) {
        PrintLine(error.Message());
        return 2;
    }
    return failed ? 1 : 0;
}
