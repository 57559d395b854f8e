// swapster-batch [OPTION]... DIR MASK SEARCH REPLACE
//
// Lists DIR under MASK and runs ReplaceInFiles over it with one working list,
// as the window's Replace command does, printing each reported error on its
// own line to standard error, with unprintable bytes of names escaped, and
// then the account of the files. In SEARCH and REPLACE, \r, \n and \\ stand
// for CR, LF and a backslash; every other byte is taken as it is. A dry run
// makes the same run, writes nothing and lists the files it would change;
// --diff makes it print a unified diff of every change instead, and
// --files-from restricts the run to the names a file gives.
// Binary files are left alone and named; --bytes reads every file as bytes,
// --encoding=NAME reads text that is not UTF-8 in that encoding. Line breaks
// are kept as they were, or with --line-ends=crlf (the default on Windows)
// every line is ended by CR LF.
// Exits with 0 when every file went well, 1 when some file failed, 2 on a
// usage error or a directory that cannot be opened or listed, 130 when Ctrl-C
// stopped the run.
#include "BatchDiff.h"
#include "BatchHelp.h"
#include "BatchReport.h"
#include "BatchUndo.h"
#include "CmdHints.h"
#include "CommandLine.h"
#include "Console.h"
#include "FilesFrom.h"
#include "Version.h"
#include "engine/ReplaceInFiles.h"
#include "engine/ReplaceInTree.h"
#include "engine/RunUndo.h"
#include "files/Descriptors.h"
#include "undo/UndoFolder.h"
#include "files/EntryVector.h"
#include "text/LegacyCodec.h"
#include "files/ListFiles.h"
#include "text/Printable.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitInterrupted = 130;

struct TOptions {
    bool backup = false;
    bool dryRun = false;
    bool quiet = false;
    bool literal = false;
    bool bytes = false;
    bool undo = false;
    bool noUndo = false;
    bool listRuns = false;
    AnsiString undoId;
    bool diff = false;
    enum class TColour { Auto, Always, Never } colour = TColour::Auto;
    std::optional<AnsiString> filesFrom;
    bool nul = false;
    std::unique_ptr<TLegacyCodec> encoding;
    TLineEnds lineEnds = SystemLineEnds;
    bool recursive = false;
    TTreeRules tree;
    bool treeOption = false;
};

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

void PrintLine(std::FILE* stream, const AnsiString& text) { WriteText(stream, EscapeUnprintable(text) + "\n"); }

constexpr char ShortOptions[] = "bnq0Fr";

// Names the option that getopt has just refused: an unknown letter or sign as -X;
// anything else (a long option, or an option's missing argument) as it was
// given, the word getopt has just gone past.
void PrintInvalidOption(char** argv)
{
    const bool unknownLetter =
        ::optopt > 0 && ::optopt < 0x80 && std::isgraph(::optopt) && !std::strchr(ShortOptions, ::optopt);
    const AnsiString option =
        unknownLetter ? AnsiString("-") + static_cast<char>(::optopt) : AnsiString(argv[::optind - 1]);
    WriteText(stderr, "swapster-batch: invalid option '" + EscapeUnprintable(option) + "'\n");
}

// Reads the options, wherever they stand before "--"; -1 to go on, or the
// exit status.
int ReadOptions(int argc, char** argv, TOptions& options)
{
    enum {
        HelpOption = 256,
        VersionOption,
        BytesOption,
        EncodingOption,
        LineEndsOption,
        UndoOption,
        NoUndoOption,
        ListRunsOption,
        DiffOption,
        ColourOption,
        FilesFromOption,
        ExcludeDirOption,
        OneFileSystemOption,
    };
    static const option longOptions[] = {
        {"backup", no_argument, nullptr, 'b'},
        {"dry-run", no_argument, nullptr, 'n'},
        {"quiet", no_argument, nullptr, 'q'},
        {"literal", no_argument, nullptr, 'F'},
        {"bytes", no_argument, nullptr, BytesOption},
        {"encoding", required_argument, nullptr, EncodingOption},
        {"line-ends", required_argument, nullptr, LineEndsOption},
        {"undo", optional_argument, nullptr, UndoOption},
        {"no-undo", no_argument, nullptr, NoUndoOption},
        {"list-runs", no_argument, nullptr, ListRunsOption},
        {"diff", no_argument, nullptr, DiffOption},
        {"color", optional_argument, nullptr, ColourOption},
        {"files-from", required_argument, nullptr, FilesFromOption},
        {"null", no_argument, nullptr, '0'},
        {"recursive", no_argument, nullptr, 'r'},
        {"exclude-dir", required_argument, nullptr, ExcludeDirOption},
        {"one-file-system", no_argument, nullptr, OneFileSystemOption},
        {"help", no_argument, nullptr, HelpOption},
        {"version", no_argument, nullptr, VersionOption},
        {nullptr, 0, nullptr, 0},
    };
#if defined(_WIN32)
    // Help, as Windows programs give it.
    if (argc == 2 && std::strcmp(argv[1], "/?") == 0) {
        std::fputs(Help, stdout);
        return 0;
    }
#endif
    for (int option; (option = ::getopt_long(argc, argv, ShortOptions, longOptions, nullptr)) != -1;) {
        switch (option) {
        case 'b':
            options.backup = true;
            break;
        case 'n':
            options.dryRun = true;
            break;
        case 'q':
            options.quiet = true;
            break;
        case 'F':
            options.literal = true;
            break;
        case BytesOption:
            options.bytes = true;
            break;
        case EncodingOption:
            options.encoding = TLegacyCodec::Named(optarg);
            if (!options.encoding) {
                PrintLine(stderr, AnsiString("swapster-batch: unknown encoding \"") + optarg + "\"");
                return ExitUsage;
            }
            break;
        case LineEndsOption:
            if (std::strcmp(optarg, "keep") == 0) options.lineEnds = TLineEnds::Keep;
            else if (std::strcmp(optarg, "crlf") == 0) options.lineEnds = TLineEnds::CrLf;
            else {
                PrintLine(stderr, AnsiString("swapster-batch: --line-ends takes keep or crlf, not \"") + optarg + "\"");
                std::fputs(Usage, stderr);
                return ExitUsage;
            }
            break;
        case UndoOption:
            options.undo = true;
            if (optarg) {
                options.undoId = optarg;
                if (options.undoId.empty()) {
                    std::fputs("swapster-batch: --undo= needs the ID of a run (see --list-runs)\n", stderr);
                    return ExitUsage;
                }
            }
            break;
        case NoUndoOption:
            options.noUndo = true;
            break;
        case ListRunsOption:
            options.listRuns = true;
            break;
        case DiffOption:
            options.diff = true;
            break;
        case ColourOption: {
            // As git takes it: alone, always.
            const std::string when = optarg ? optarg : "always";
            if (when == "auto") options.colour = TOptions::TColour::Auto;
            else if (when == "always") options.colour = TOptions::TColour::Always;
            else if (when == "never") options.colour = TOptions::TColour::Never;
            else {
                PrintLine(stderr, "swapster-batch: --color takes auto, always or never, not \"" + when + "\"");
                return ExitUsage;
            }
            break;
        }
        case FilesFromOption:
            options.filesFrom = optarg;
            break;
        case '0':
            options.nul = true;
            break;
        case 'r':
            options.recursive = true;
            break;
        case ExcludeDirOption:
            options.tree.excludeDirs.push_back(optarg);
            options.treeOption = true;
            break;
        case OneFileSystemOption:
            options.tree.oneFileSystem = true;
            options.treeOption = true;
            break;
        case HelpOption:
            std::fputs(Help, stdout);
            return 0;
        case VersionOption:
            std::printf("swapster-batch %s\n", SwapsterVersion);
            return 0;
        default:
            PrintInvalidOption(argv);
            std::fputs(Usage, stderr);
            return ExitUsage;
        }
    }
    const int arguments = argc - optind;
    if (options.undo && options.listRuns) {
        std::fputs("swapster-batch: give one of --undo and --list-runs\n", stderr);
        return ExitUsage;
    }
    if (options.listRuns ? arguments != 0 : options.undo ? arguments > 1 : arguments != 4) {
        if (const AnsiString hint = QuoteHint(argv + optind, arguments); !hint.empty()) PrintLine(stderr, hint);
        std::fputs(Usage, stderr);
        return ExitUsage;
    }
    if ((options.undo || options.listRuns) && (options.diff || options.filesFrom)) {
        std::fputs("swapster-batch: --diff and --files-from are for a run, not for --undo or --list-runs\n", stderr);
        return ExitUsage;
    }
    if (options.treeOption && !options.recursive) {
        std::fputs("swapster-batch: --exclude-dir and --one-file-system go with -r\n", stderr);
        return ExitUsage;
    }
    if (options.recursive && (options.undo || options.listRuns)) {
        std::fputs("swapster-batch: -r is for a run; --undo DIR takes back a run over a tree as it is\n", stderr);
        return ExitUsage;
    }
    if (options.bytes && options.encoding) {
        std::fputs("swapster-batch: --bytes reads no encoding; give one of --bytes and --encoding\n", stderr);
        return ExitUsage;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // The system's reasons (strerror) come in the user's language, as in the window.
    std::setlocale(LC_ALL, "");
    // A run keeps a few files open at once; the soft limit need not bound it.
    RaiseDescriptorLimit();
    std::vector<AnsiString> utf8 = CommandLine(argc, argv);
    std::vector<char*> pointers;
    for (AnsiString& argument : utf8) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(utf8.size());
    argv = pointers.data();
    // getopt's own messages name the program by the path it was started by
    // (mingw's by its module's): the driver says which option it refuses itself.
    ::opterr = 0;
    TOptions options;
    if (const int status = ReadOptions(argc, argv, options); status >= 0) return status;
    char** const arguments = argv + optind;
    if (options.listRuns) return ListRuns();
    if (options.undo) {
        IgnoreFileSizeSignal();
        CatchInterrupt();
        return UndoRun(optind < argc ? arguments[0] : nullptr, options.undoId, options.dryRun, options.quiet,
                       !options.noUndo);
    }
    // An empty mask lists nothing and an empty search text matches nothing:
    // the window does not even enable its button for them.
    if (const char* empty = !*arguments[1] ? "MASK" : !*arguments[2] ? "SEARCH" : nullptr) {
        std::fprintf(stderr, "swapster-batch: %s is empty\n%s", empty, Usage);
        return ExitUsage;
    }
    // A write past RLIMIT_FSIZE must fail with EFBIG, not kill the run.
    IgnoreFileSizeSignal();
    // Before the first save, so that the file layer leaves Ctrl-C to the run.
    CatchInterrupt();
    // A diff is a dry run's.
    const bool dryRun = options.dryRun || options.diff;
    try {
        const TDirectory directory(arguments[0], false, dryRun);
        TTreeRun tree;
        tree.mask = arguments[1];
        tree.tree = options.tree;
        std::set<AnsiString> only;
        const bool keepsUndo = !dryRun && !options.noUndo;
        std::uint64_t treeBytes = 0;
        std::vector<AnsiString> names;
        if (!options.recursive) {
            names = ListFiles(directory, arguments[1]);
        } else if (options.filesFrom || keepsUndo) {
            // A first look at the tree, for the names to check and the room
            // an undo record needs; the run's own walk tells what it meets.
            names = ListTree(
                directory, tree, [](const Exception&) {},
                [&](const TDirectory& below, const std::vector<AnsiString>& files) {
                    if (keepsUndo) treeBytes += TRunUndo::Bytes(below, TEntryVector(files), options.backup);
                });
        }
        // No error: a mask in quotes that cmd does not take as quotes, say.
        if (names.empty() && !options.quiet && (!options.recursive || options.filesFrom || keepsUndo))
            PrintLine(stderr, AnsiString("swapster-batch: no file in ") + arguments[0] +
                                  (options.recursive ? " or below it" : "") + " matches the mask " + arguments[1]);
        if (options.filesFrom) {
            std::vector<AnsiString> missing;
            names = Restricted(names, ReadNames(*options.filesFrom, options.nul), missing);
            if (options.recursive) {
                only.insert(names.begin(), names.end());
                tree.only = &only;
                names.clear();
            }
            // Said before anything is read, and nothing is.
            for (const AnsiString& name : missing)
                PrintLine(stderr, "swapster-batch: \"" + name + "\" is not a file that \"" + arguments[1] +
                                      "\" lists in \"" + arguments[0] + "\"");
            if (!missing.empty()) return ExitUsage;
        }
        TEntryVector entries(options.recursive ? std::vector<AnsiString>() : std::move(names));
        const AnsiString search = options.literal ? AnsiString(arguments[2]) : Unescape(arguments[2]);
        const AnsiString replace = options.literal ? AnsiString(arguments[3]) : Unescape(arguments[3]);
        if (dryRun && !options.literal) {
            for (const AnsiString& note :
                 {LineBreakNote("search", arguments[2]), LineBreakNote("replacement", arguments[3])})
                if (!note.empty()) PrintLine(stderr, note);
        }
        std::unique_ptr<TRunUndo> undo;
        if (!dryRun && !options.noUndo) {
            // Said before the run starts, so that the user may stop it.
            const std::uint64_t bytes =
                options.recursive ? treeBytes : TRunUndo::Bytes(directory, entries, options.backup);
            undo = std::make_unique<TRunUndo>(directory, bytes, search, replace, "");
            if (!undo->Keeps() && !undo->WhyNot().empty()) PrintLine(stderr, "swapster-batch: " + undo->WhyNot());
        }
        TBatchReport report(entries, dryRun, !options.quiet, !options.diff);
        std::optional<TBatchDiff> diff;
        if (options.diff) {
            WriteBytesAsTheyAre(stdout);
            const char* term = std::getenv("TERM");
            const bool colour = options.colour == TOptions::TColour::Always
                                    ? (TakesColour(stdout), true)
                                    : options.colour == TOptions::TColour::Auto && IsTerminal(stdout) &&
                                          !(term && std::strcmp(term, "dumb") == 0) && TakesColour(stdout);
            diff.emplace(entries, report, colour);
        }
        TStringList workingList;
        TReadRules rules;
        rules.bytes = options.bytes;
        rules.lineEnds = options.lineEnds;
        if (options.encoding) rules.legacy = options.encoding.get();
        const TErrorReporter reportError = [&report](const Exception& error) { report.Error(error); };
        TRunObserver* const observer = diff ? static_cast<TRunObserver*>(&*diff) : &report;
        if (options.recursive) {
            tree.notEntered = [&report](const AnsiString& relative, const AnsiString& why) {
                report.NotEntered(relative, why);
            };
            ReplaceInTree(directory, tree, entries, search, replace, options.backup, workingList, reportError,
                          observer, rules);
        } else {
            ReplaceInFiles(directory, entries, search, replace, options.backup, workingList, reportError, observer,
                           rules);
        }
        if (options.recursive && entries.Count() == 0 && names.empty() && !options.filesFrom && !keepsUndo &&
            !options.quiet)
            PrintLine(stderr, AnsiString("swapster-batch: no file in ") + arguments[0] +
                                  " or below it matches the mask " + arguments[1]);
        if (undo) undo->End([&report](const Exception& error) { report.Error(error); }, !report.Stopped());
        report.Finish();
        // Once: the files from there on were changed as without a record.
        if (undo && !undo->Stopped().empty()) PrintLine(stderr, "swapster-batch: " + undo->Stopped());
        if (!options.quiet) PrintLine(stderr, report.Account(entries.Count()));
        // Out of the run's way: the account is out.
        if (undo) undo->Prune();
        if (report.Stopped()) return ExitInterrupted;
        return report.Failed() ? ExitFailed : 0;
    } catch (const Exception& error) {
        PrintLine(stderr, error.Message());
        return ExitUsage;
    }
}
