// swapster-batch as people use it: a dry run that finds exactly the files a
// real run then changes and writes nothing, the account of the files, the
// exit statuses, the options, progress on a terminal and Ctrl-C.
#include "BatchDriver.h"

#include "files/ListFiles.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <pty.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// What a name holds, as far as a run can change it: the file it leads to
// (identity, time and bytes) and, for the name itself, its own identity.
struct TNameState {
    bool exists = false;
    ino_t ino = 0;
    long long mtime = 0;
    ino_t ownIno = 0;
    AnsiString bytes;
    bool operator==(const TNameState&) const = default;
};

TNameState StateOf(const TemporaryDirectory& dir, const AnsiString& name)
{
    TNameState state;
    struct stat own;
    if (::lstat((dir / name).c_str(), &own) != 0) return state;
    state.exists = true;
    state.ownIno = own.st_ino;
    struct stat st;
    if (::stat((dir / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return state;
    state.ino = st.st_ino;
    state.mtime = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    state.bytes = dir.Read(name);
    return state;
}

std::map<AnsiString, TNameState> Snapshot(const TemporaryDirectory& dir)
{
    std::map<AnsiString, TNameState> states;
    for (const AnsiString& name : dir.Names()) states[name] = StateOf(dir, name);
    return states;
}

const AnsiString OwnBackupLine = ", left as written";

// The names a dry run lists as changed, from its lines "NAME: N
// replacements, ...", or those it leaves as this run's backups.
std::set<AnsiString> ListedNames(const std::vector<AnsiString>& lines, bool ownBackups = false)
{
    std::set<AnsiString> names;
    for (const AnsiString& line : lines) {
        const bool own = line.ends_with(OwnBackupLine);
        if (own == ownBackups) names.insert(line.substr(0, line.find(": ")));
    }
    return names;
}

// The numbers of an account line, in its order.
std::vector<long> Numbers(const AnsiString& account)
{
    std::vector<long> numbers;
    for (std::size_t at = 0; (at = account.find_first_of("0123456789", at)) != AnsiString::npos;) {
        const std::size_t end = std::min(account.find_first_not_of("0123456789", at), account.size());
        numbers.push_back(std::stol(account.substr(at, end - at)));
        at = end;
    }
    return numbers;
}

const AnsiString Needle = "needle in a line\r\n";

struct TDirectoryCase {
    const char* name;
    // Fills the directory.
    std::function<void(const TemporaryDirectory&)> make;
    const char* mask;
    const char* search;
    const char* replace;
    bool backup;
};

void PrintTo(const TDirectoryCase& c, std::ostream* out) { *out << c.name; }

void Link(const TemporaryDirectory& dir, const char* target, const char* name)
{
    ASSERT_EQ(::symlink(target, (dir / name).c_str()), 0) << name;
}

void MakeDirectory(const TemporaryDirectory& dir, const char* name)
{
    ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0) << name;
}

class DryRunTest : public testing::TestWithParam<TDirectoryCase> {};

// The dry run first, then the real run over the same directory: the dry run
// leaves every name as it was, lists exactly the files the real run changes
// (a file whose name it follows changed, and with backups its backup
// written), reports the same errors and gives the same account.
TEST_P(DryRunTest, ListsExactlyTheFilesTheRealRunChanges)
{
    const TDirectoryCase& c = GetParam();
    TemporaryDirectory dir;
    c.make(dir);
    const std::size_t listed = ListFiles(dir.Path(), c.mask).size();
    TBatchOptions options;
    options.backup = c.backup;
    options.dryRun = true;

    const auto before = Snapshot(dir);
    const TBatchResult dry = RunBatch(dir.Path(), c.mask, c.search, c.replace, options);
    EXPECT_TRUE(Snapshot(dir) == before) << "the dry run changed the directory";
    EXPECT_TRUE(dir.Temporaries().empty());

    options.dryRun = false;
    const TBatchResult real = RunBatch(dir.Path(), c.mask, c.search, c.replace, options);
    std::set<AnsiString> changed;
    std::set<AnsiString> ownBackups;
    for (const AnsiString& name : ListFiles(dir.Path(), c.mask)) {
        // A backup the run wrote over a listed name is left as written.
        if (c.backup && before.contains(name) && name.ends_with(".BAK") &&
            changed.contains(name.substr(0, name.size() - 4))) {
            ownBackups.insert(name);
            continue;
        }
        if (!before.contains(name) || StateOf(dir, name) == before.at(name)) continue;
        const AnsiString backup = name + ".BAK";
        const TNameState oldBackup = before.contains(backup) ? before.at(backup) : TNameState{};
        if (!c.backup || !(StateOf(dir, backup) == oldBackup)) changed.insert(name);
    }

    EXPECT_EQ(ListedNames(dry.output), changed) << "dry run:\n" << Joined(dry.output);
    EXPECT_EQ(ListedNames(dry.output, true), ownBackups) << "dry run:\n" << Joined(dry.output);
    EXPECT_EQ(dry.errors, real.errors);
    EXPECT_EQ(dry.exitCode, real.exitCode);
    EXPECT_TRUE(real.output.empty()) << Joined(real.output);
    const std::vector<long> dryNumbers = Numbers(dry.account);
    EXPECT_EQ(dryNumbers, Numbers(real.account)) << dry.account << " / " << real.account;
    ASSERT_EQ(dryNumbers.size(), ownBackups.empty() ? 3u : 4u) << dry.account;
    EXPECT_EQ(dryNumbers[0], static_cast<long>(changed.size()));
    if (!ownBackups.empty()) {
        EXPECT_EQ(dryNumbers[3], static_cast<long>(ownBackups.size())) << dry.account;
    }
    long sum = 0;
    for (const long number : dryNumbers) sum += number;
    EXPECT_EQ(static_cast<std::size_t>(sum), listed) << dry.account;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Directories, DryRunTest, testing::Values(
    TDirectoryCase{"FilesWithAndWithout", [](const TemporaryDirectory& d) { d.Write("a.htm", Needle); d.Write("b.htm", "nothing\r\n"); d.Write("c.htm", "needle"); }, "*.htm", "needle", "pin", false},
    TDirectoryCase{"LineEndsOfEveryKind", [](const TemporaryDirectory& d) { d.Write("lf.htm", "a\nneedle\n"); d.Write("cr.htm", "a\rneedle\r"); d.Write("open.htm", "needle"); d.Write("crlf.htm", Needle); d.Write("empty.htm", ""); }, "*.htm", "needle", "pin", true},
    TDirectoryCase{"ReplacementKeepsTheText", [](const TemporaryDirectory& d) { d.Write("same.htm", Needle); }, "*.htm", "needle", "needle", false},
    TDirectoryCase{"CapOfSelfFeedingReplacement", [](const TemporaryDirectory& d) { d.Write("loop.htm", "a-a\r\n"); d.Write("many.htm", AnsiString(1500, 'a')); d.Write("none.htm", "b\r\n"); }, "*.htm", "a", "ab", true},
    TDirectoryCase{"BackupsPresentAndListed", [](const TemporaryDirectory& d) { d.Write("a.htm", Needle); d.Write("a.htm.BAK", "old backup\r\n"); d.Write("b.htm", "nothing\r\n"); d.Write("b.htm.BAK", Needle); }, "*.*", "needle", "pin", true},
    TDirectoryCase{"BackupOfABackup", [](const TemporaryDirectory& d) { d.Write("a.htm", Needle); d.Write("a.htm.BAK", Needle); d.Write("a.htm.BAK.BAK", "oldest\r\n"); }, "*.*", "needle", "pin", true},
    TDirectoryCase{"ReadOnlyBackupPresent", [](const TemporaryDirectory& d) { d.Write("a.htm", Needle); d.Write("a.htm.BAK", "old\r\n", 0444); d.Write("b.htm", Needle); }, "*.htm", "needle", "pin", true},
    TDirectoryCase{"LinkAfterItsTarget", [](const TemporaryDirectory& d) { d.Write("a.htm", Needle); Link(d, "a.htm", "z.htm"); }, "*.htm", "needle", "pin", true},
    TDirectoryCase{"LinkBeforeItsTarget", [](const TemporaryDirectory& d) { Link(d, "z.htm", "a.htm"); d.Write("z.htm", Needle); }, "*.htm", "needle", "pin", true},
    TDirectoryCase{"LinksThatKeepTheText", [](const TemporaryDirectory& d) { Link(d, "m.htm", "a.htm"); d.Write("m.htm", "a-a\r\n"); Link(d, "m.htm", "z.htm"); }, "*.htm", "a", "ab", true},
    TDirectoryCase{"LinkToAnUnlistedFile", [](const TemporaryDirectory& d) { d.Write("target.txt", Needle); Link(d, "target.txt", "l.htm"); }, "*.htm", "needle", "pin", false},
    TDirectoryCase{"LinkAtTheBackupName", [](const TemporaryDirectory& d) { d.Write("a.htm", Needle); d.Write("other.txt", "nothing\r\n"); Link(d, "other.txt", "a.htm.BAK"); }, "*.*", "needle", "pin", true},
    TDirectoryCase{"BackupNameIsADirectory", [](const TemporaryDirectory& d) { d.Write("a.htm", Needle); MakeDirectory(d, "a.htm.BAK"); d.Write("b.htm", Needle); }, "*.htm", "needle", "pin", true},
    TDirectoryCase{"FailingFileAmongOthers", [](const TemporaryDirectory& d) { d.Write("a.htm", Needle); MakeDirectory(d, "b.htm.BAK"); d.Write("b.htm", Needle); d.Write("c.htm", "a\nneedle\n"); d.Write("d.htm", "nothing\r\n"); }, "*.*", "needle", "pin", true}
));
// clang-format on

struct TStatusCase {
    const char* name;
    std::vector<AnsiString> leading;
    // Which directory: the fixture's, or a missing one.
    bool missingDirectory;
    bool backup;
    AnsiString search;
    AnsiString extra;
    // Whether the run may write (not a dry run, no usage error).
    bool writes;
    int exitCode;
    // The account expected; empty for none.
    AnsiString account;
};

// The fixture's directory: two files with the text, one without, one that
// fails (its backup's name is a directory).
void MakeStatusDirectory(const TemporaryDirectory& dir)
{
    dir.Write("a.htm", Needle);
    dir.Write("b.htm", "a\nneedle\n");
    dir.Write("c.htm", "nothing\r\n");
    dir.Write("d.htm", Needle);
    MakeDirectory(dir, "d.htm.BAK");
}

// The exit status and the account line, with the options where users put them.
TEST(BatchStatus, ExitStatusAndAccountFollowTheRun)
{
    // clang-format off
    const TStatusCase cases[] = {
        {"all fine without backups", {}, false, false, "needle", "", true, 0, "3 changed, 1 without a match, 0 failed"},
        {"a failed file", {}, false, true, "needle", "", true, 1, "2 changed, 1 without a match, 1 failed"},
        {"a failed file, dry run", {"-n"}, false, true, "needle", "", false, 1, "2 would change, 1 without a match, 1 failed"},
        {"short options together", {"-nb"}, false, false, "needle", "", false, 1, "2 would change, 1 without a match, 1 failed"},
        {"nothing matches", {}, false, true, "absent", "", true, 0, "0 changed, 4 without a match, 0 failed"},
        {"quiet", {"--quiet"}, false, false, "needle", "", true, 0, ""},
        {"quiet, short", {"-q", "--backup"}, false, false, "needle", "", true, 1, ""},
        {"option after the arguments", {}, false, false, "needle", "-n", false, 0, "3 would change, 1 without a match, 0 failed"},
        {"a search text after --", {"--"}, false, false, "-needle", "", true, 0, "0 changed, 4 without a match, 0 failed"},
        {"an option after -- is an argument", {"--"}, false, false, "needle", "-n", false, 2, ""},
        {"unknown option", {"--bogus"}, false, false, "needle", "", false, 2, ""},
        {"missing directory", {}, true, false, "needle", "", false, 2, ""},
    };
    // clang-format on
    for (const TStatusCase& c : cases) {
        TemporaryDirectory dir;
        MakeStatusDirectory(dir);
        TBatchOptions options;
        options.leading = c.leading;
        options.backup = c.backup;
        options.extraArgument = c.extra;
        const AnsiString path = c.missingDirectory ? dir / "missing" : dir.Path();
        const TBatchResult result = RunBatch(path, "*.htm", c.search, "pin", options);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << Joined(result.errors);
        EXPECT_EQ(result.account, c.account) << c.name;
        if (!c.writes) {
            EXPECT_EQ(dir.Read("a.htm"), Needle) << c.name << ": changed a file";
        }
    }
}

TEST(BatchStatus, HelpAndVersionGoToStandardOutput)
{
    TemporaryDirectory dir;
    TBatchOptions help;
    help.leading = {"--help"};
    const TBatchResult helped = RunBatch(dir.Path(), "*", "a", "b", help);
    EXPECT_EQ(helped.exitCode, 0);
    ASSERT_FALSE(helped.output.empty());
    EXPECT_EQ(helped.output[0].rfind("Usage: swapster-batch", 0), 0u) << helped.output[0];
    EXPECT_TRUE(helped.errors.empty()) << Joined(helped.errors);

    TBatchOptions version;
    version.leading = {"--version"};
    const TBatchResult versioned = RunBatch(dir.Path(), "*", "a", "b", version);
    EXPECT_EQ(versioned.exitCode, 0);
    EXPECT_EQ(versioned.output, std::vector<AnsiString>{AnsiString("swapster-batch ") + SWAPSTER_VERSION});
}

// A usage error names the program as the usage line does, however it was
// started (here by its full path), and changes nothing; an empty mask or
// search text is one, as the window would not enable its button for them.
TEST(BatchStatus, UsageErrorsNameTheProgramAndChangeNothing)
{
    // clang-format off
    const struct {
        const char* name;
        AnsiString leading;
        AnsiString mask;
        AnsiString search;
        AnsiString message;
    } cases[] = {
        {"unknown option", "--bogus", "*.htm", "needle", "swapster-batch: invalid option '--bogus'"},
        {"unknown letter among known ones", "-nxb", "*.htm", "needle", "swapster-batch: invalid option '-x'"},
        {"argument to an option that takes none", "--backup=yes", "*.htm", "needle", "swapster-batch: invalid option '--backup=yes'"},
        {"line ends other than keep or crlf", "--line-ends=lf", "*.htm", "needle", "swapster-batch: --line-ends takes keep or crlf, not \"lf\""},
        {"empty mask", "", "", "needle", "swapster-batch: MASK is empty"},
        {"empty search", "", "*.htm", "", "swapster-batch: SEARCH is empty"},
        {"both empty", "", "", "", "swapster-batch: MASK is empty"},
    };
    // clang-format on
    for (const auto& c : cases) {
        TemporaryDirectory dir;
        dir.Write("a.htm", Needle);
        TBatchOptions options;
        if (!c.leading.empty()) options.leading = {c.leading};
        const TBatchResult result = RunBatch(dir.Path(), c.mask, c.search, "pin", options);
        EXPECT_EQ(result.exitCode, 2) << c.name;
        ASSERT_EQ(result.errors.size(), 2u) << c.name << "\n" << Joined(result.errors);
        EXPECT_EQ(result.errors[0], c.message) << c.name;
        EXPECT_EQ(result.errors[1].rfind("usage: swapster-batch ", 0), 0u) << c.name << ": " << result.errors[1];
        EXPECT_EQ(dir.Read("a.htm"), Needle) << c.name;
    }
}

// What running the script at path prints, and its status.
std::pair<AnsiString, int> RunScript(const AnsiString& path)
{
    std::FILE* const script = ::popen(("'" + path + "' 2>&1").c_str(), "r");
    if (!script) return {"popen failed", -1};
    AnsiString output;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, script)) > 0;) output.append(buffer, n);
    return {output, ::pclose(script)};
}

// A shell script rewritten with its line ends kept still runs: CR LF would
// make its first line ask for the interpreter "/bin/sh\r".
TEST(BatchRun, ChangedShellScriptStillRuns)
{
    TemporaryDirectory dir;
    dir.Write("tool.sh", "#!/bin/sh\necho Table\n", 0755);
    if (RunScript(dir / "tool.sh") != std::pair<AnsiString, int>{"Table\n", 0})
        GTEST_SKIP() << "no script runs from the temporary directory";
    const TBatchResult result = RunBatch(dir.Path(), "*.sh", "Table", "Chair", TBatchOptions{});
    EXPECT_EQ(result.exitCode, 0) << Joined(result.errors);
    EXPECT_EQ(dir.Read("tool.sh"), "#!/bin/sh\necho Chair\n");
    EXPECT_EQ(RunScript(dir / "tool.sh"), (std::pair<AnsiString, int>{"Chair\n", 0}));
}

// A dry run's line tells the replacements and what else changes.
TEST(BatchStatus, DryRunLinesTellReplacementsAndNotes)
{
    TemporaryDirectory dir;
    dir.Write("crlf.htm", "one a, two a\r\n");
    dir.Write("lf.htm", "a\n");
    dir.Write("loop.htm", "a-a\r\n");
    dir.Write("lf.htm.BAK", "old\r\n");
    dir.Write("\x1b[31mred.htm", "a\r\n");
    // Only where lines are made CR LF do an LF file's line ends change.
    const struct {
        const char* lineEnds;
        const char* lf;
        const char* lfAll;
    } forms[] = {
        {"--line-ends=crlf",
         "lf.htm: 1000 replacements, cap of 1000 reached, line ends become CR LF, overwrites lf.htm.BAK",
         "lf.htm: 1 replacement, line ends become CR LF, overwrites lf.htm.BAK"},
        {"--line-ends=keep", "lf.htm: 1000 replacements, cap of 1000 reached, overwrites lf.htm.BAK",
         "lf.htm: 1 replacement, overwrites lf.htm.BAK"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.lineEnds);
        TBatchOptions options;
        options.dryRun = true;
        options.backup = true;
        options.leading = {form.lineEnds};
        const TBatchResult result = RunBatch(dir.Path(), "*.htm", "a", "ab", options);
        // clang-format off
        const std::vector<AnsiString> expected = {
            "\\x1b[31mred.htm: 1000 replacements, cap of 1000 reached",
            "crlf.htm: 1000 replacements, cap of 1000 reached",
            form.lf,
            "loop.htm: 1000 replacements, cap of 1000 reached",
        };
        // clang-format on
        EXPECT_EQ(result.output, expected) << Joined(result.output);

        const TBatchResult once = RunBatch(dir.Path(), "*.htm", "one a", "one b", options);
        EXPECT_EQ(once.output, std::vector<AnsiString>{"crlf.htm: 1 replacement"});

        // Under "*.*" the backup this run writes over lf.htm.BAK is listed too.
        const TBatchResult all = RunBatch(dir.Path(), "*.*", "a\\r\\n", "b\\r\\n", options);
        // clang-format off
        const std::vector<AnsiString> lines = {
            "\\x1b[31mred.htm: 1 replacement",
            "crlf.htm: 1 replacement",
            form.lfAll,
            "lf.htm.BAK: this run's backup of lf.htm, left as written",
            "loop.htm: 1 replacement",
        };
        // clang-format on
        EXPECT_EQ(all.output, lines) << Joined(all.output);
        EXPECT_EQ(all.account, "4 would change, 0 without a match, 0 failed, 1 backup of this run left as written");
    }
}

// Reads fd until its end, or gives up after a minute (a hang).
AnsiString ReadToEnd(int fd)
{
    AnsiString text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A terminal's master gives EIO once the other side is closed.
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Waits until fd holds at least size unread bytes.
bool WaitForBytes(int fd, int size)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int unread = 0; std::chrono::steady_clock::now() < deadline;) {
        if (::ioctl(fd, FIONREAD, &unread) == 0 && unread >= size) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A pipe that holds one page, which a run fills with a few dozen lines.
bool SmallPipe(int ends[2])
{
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    return ::fcntl(ends[0], F_SETPIPE_SZ, 4096) >= 4096;
}

constexpr int InterruptFiles = 400;

AnsiString InterruptName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.htm", i);
    return name;
}

int WaitExit(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InterruptTest : public testing::TestWithParam<bool> {};

// Ctrl-C in the middle of a run: the run is held by its own standard error,
// a pipe that the test does not read until the signal is sent, so the
// signal lands while files are still to come. Every other file fails. The
// run ends after the file in hand with 130, and its account tells the
// files done so far, which are exactly the first ones, those whose saves
// had not begun to take their names (stopped) and those not started.
TEST_P(InterruptTest, EndsAfterTheFileInHandWithTheAccountSoFar)
{
    const bool dryRun = GetParam();
    TemporaryDirectory dir;
    for (int i = 0; i < InterruptFiles; ++i) {
        dir.Write(InterruptName(i), Needle);
        if (i % 2 == 0) MakeDirectory(dir, (InterruptName(i) + ".BAK").c_str());
    }
    int errors[2];
    int out[2];
    ASSERT_TRUE(SmallPipe(errors));
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    TBatchOptions options;
    options.backup = true;
    options.dryRun = dryRun;
    // The driver's processes left behind as it ends become the test's, to be
    // waited for below.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t child = StartBatch(dir.Path(), "*.htm", "needle", "pin", options, out[1], errors[1]);
    ::close(errors[1]);
    ::close(out[1]);
    ASSERT_GT(child, 0);
    // Half a page of errors: the run has started, and cannot end before the
    // test reads them.
    const bool started = WaitForBytes(errors[0], 2048);
    ::kill(child, SIGINT);
    std::string output;
    std::thread readOutput([&] { output = ReadToEnd(out[0]); });
    const std::vector<AnsiString> lines = Lines(ReadToEnd(errors[0]));
    readOutput.join();
    ::close(errors[0]);
    ::close(out[0]);
    const int exitCode = WaitExit(child);
    // What frees the stopped files' blocks after the driver has ended ends
    // too, and held none of its output: that reached its end above.
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(started);

    EXPECT_EQ(exitCode, 130);
    ASSERT_FALSE(lines.empty());
    const AnsiString& account = lines.back();
    EXPECT_TRUE(IsAccount(account)) << account;
    const std::vector<long> numbers = Numbers(account);
    const bool anyStopped = account.find(" stopped") != AnsiString::npos;
    ASSERT_EQ(numbers.size(), anyStopped ? 5u : 4u) << account;
    const long changed = numbers[0], failed = numbers[2], stopped = anyStopped ? numbers[3] : 0;
    const long notStarted = numbers.back();
    EXPECT_EQ(numbers[1], 0);
    EXPECT_GT(notStarted, 0);
    EXPECT_EQ(changed + failed + stopped + notStarted, InterruptFiles) << account;
    EXPECT_EQ(failed, static_cast<long>(lines.size()) - 1);
    // The first files are done, one each way in turn, and none after them:
    // a file stopped is one whose turn had come.
    const long done = changed + failed + stopped;
    EXPECT_LE(changed + stopped, failed + 1) << account;
    EXPECT_GE(changed + stopped, failed - 1) << account;
    for (int i = 0; i < InterruptFiles; ++i) {
        const bool rewritten = dir.Read(InterruptName(i)) != Needle;
        EXPECT_EQ(rewritten, !dryRun && i % 2 == 1 && i / 2 < changed && i < done) << InterruptName(i);
    }
    EXPECT_EQ(static_cast<long>(Lines(output).size()), dryRun ? changed : 0);
    EXPECT_TRUE(dir.Temporaries().empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, InterruptTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "DryRun" : "RealRun"; });

struct TProgressCase {
    const char* name;
    bool terminal;
};

void PrintTo(const TProgressCase& c, std::ostream* out) { *out << c.name; }

class ProgressTest : public testing::TestWithParam<TProgressCase> {};

// A dry run held by its standard output (a pipe not read at first) lasts
// well past half a second. On a terminal of 40 columns its standard error
// shows the files done of the total and the current name, never wider than
// the terminal, cleared before the account; on a pipe it shows none.
TEST_P(ProgressTest, ShowsOnATerminalOnlyAndIsClearedAtTheEnd)
{
    constexpr int Files = 300;
    constexpr unsigned short Columns = 40;
    TemporaryDirectory dir;
    for (int i = 0; i < Files; ++i)
        dir.Write("file-with-a-name-longer-than-the-terminal-" + std::to_string(i) + ".htm", Needle);
    int errorRead = -1, errorWrite = -1;
    if (GetParam().terminal) {
        winsize size{};
        size.ws_col = Columns;
        size.ws_row = 24;
        ASSERT_EQ(::openpty(&errorRead, &errorWrite, nullptr, nullptr, &size), 0);
        ::fcntl(errorRead, F_SETFD, FD_CLOEXEC);
    } else {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        errorRead = ends[0];
        errorWrite = ends[1];
    }
    int out[2];
    ASSERT_TRUE(SmallPipe(out));
    TBatchOptions options;
    options.dryRun = true;
    const pid_t child = StartBatch(dir.Path(), "*.htm", "needle", "pin", options, out[1], errorWrite);
    ::close(out[1]);
    ::close(errorWrite);
    ASSERT_GT(child, 0);
    const bool started = WaitForBytes(out[0], 2048);
    // Not a measure: only a wait past the moment progress is due.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::string errors;
    std::thread readErrors([&] { errors = ReadToEnd(errorRead); });
    const std::vector<AnsiString> listed = Lines(ReadToEnd(out[0]));
    readErrors.join();
    ::close(out[0]);
    ::close(errorRead);
    EXPECT_EQ(WaitExit(child), 0);
    ASSERT_TRUE(started);
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(Files));

    const AnsiString account = AnsiString(std::to_string(Files)) + " would change, 0 without a match, 0 failed";
    if (!GetParam().terminal) {
        EXPECT_EQ(errors, account + "\n");
        return;
    }
    // The terminal turns each line break into CR LF.
    ASSERT_TRUE(errors.ends_with(account + "\r\n")) << errors;
    const AnsiString shown = errors.substr(0, errors.size() - account.size() - 2);
    // "DONE/300 file-with-a-name-...", the name cut to the terminal's width.
    auto isProgress = [](const AnsiString& text) {
        const std::size_t slash = text.find("/300 file-with-a-name-");
        return slash > 0 && slash != AnsiString::npos && text.find_first_not_of("0123456789") == slash;
    };
    std::size_t drawn = 0;
    std::size_t start = 0;
    for (std::size_t next; start < shown.size(); start = next) {
        ASSERT_EQ(shown[start], '\r') << shown;
        next = shown.find('\r', start + 1);
        if (next == AnsiString::npos) next = shown.size();
        const AnsiString piece = shown.substr(start + 1, next - start - 1);
        EXPECT_LT(piece.size(), Columns) << piece;
        const AnsiString text = piece.substr(0, piece.find_last_not_of(' ') + 1);
        if (!text.empty()) {
            EXPECT_TRUE(isProgress(text)) << text;
            ++drawn;
        }
    }
    EXPECT_GT(drawn, 0u) << shown;
    // Cleared: blanks over the last line, and the cursor back at its start.
    const std::size_t lastLine = shown.find_last_of('\r', shown.size() - 2);
    EXPECT_TRUE(shown.size() >= 3 && shown.back() == '\r' && lastLine != AnsiString::npos &&
                lastLine + 2 < shown.size() && shown.find_first_not_of(' ', lastLine + 1) == shown.size() - 1)
        << shown;
}

INSTANTIATE_TEST_SUITE_P(StandardError, ProgressTest,
                         testing::Values(TProgressCase{"Terminal", true}, TProgressCase{"Pipe", false}),
                         [](const testing::TestParamInfo<TProgressCase>& info) { return info.param.name; });

} // namespace
