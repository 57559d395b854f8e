#include "BatchDriver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Forks the driver with its standard output and error going to outFd and
// errorFd (closed in the parent by the caller). Only async-signal-safe calls
// run in the child.
pid_t Spawn(const std::vector<AnsiString>& arguments, const TBatchOptions& options, int outFd, int errorFd)
{
    // Its input through a pipe, written before it starts: tests give little.
    int input[2] = {-1, -1};
    if (!options.input.empty()) {
        if (::pipe2(input, O_CLOEXEC) != 0) return -1;
        const ssize_t written = ::write(input[1], options.input.data(), options.input.size());
        ::close(input[1]);
        if (written != static_cast<ssize_t>(options.input.size())) {
            ::close(input[0]);
            return -1;
        }
    }
    const std::string reuid = options.runAs ? "--reuid=" + std::to_string(options.runAs->uid) : "";
    const std::string regid = options.runAs ? "--regid=" + std::to_string(options.runAs->gid) : "";
    std::vector<const char*> argv;
    if (options.runAs) {
        argv = {"setpriv", reuid.c_str(), regid.c_str(), "--clear-groups", "--"};
    }
    argv.push_back(SWAPSTER_BATCH);
    if (!options.keepUndo) argv.push_back("--no-undo");
    for (const AnsiString& argument : options.leading) argv.push_back(argument.c_str());
    if (options.dryRun) argv.push_back("--dry-run");
    if (options.quiet) argv.push_back("--quiet");
    for (const AnsiString& argument : arguments) argv.push_back(argument.c_str());
    if (options.backup) argv.push_back("--backup");
    if (!options.extraArgument.empty()) argv.push_back(options.extraArgument.c_str());
    argv.push_back(nullptr);
    // The driver's messages follow the locale; the tests expect the C
    // locale's English, whatever the user who runs them speaks.
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable)
        if (std::string_view(*variable).rfind("LC_ALL=", 0) != 0) environment.push_back(*variable);
    static char cLocale[] = "LC_ALL=C";
    environment.push_back(cLocale);
    environment.push_back(nullptr);

    const pid_t child = ::fork();
    if (child != 0) {
        if (input[0] >= 0) ::close(input[0]);
        return child;
    }
    // Whatever the tests' own process ignores, the driver meets signals as a
    // user's run would.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(input[0] >= 0 ? input[0] : devNull, 0);
    ::dup2(outFd >= 0 ? outFd : devNull, 1);
    ::dup2(errorFd >= 0 ? errorFd : devNull, 2);
    const rlimit fileSize{options.fileSizeLimit, options.fileSizeLimit};
    const rlimit addressSpace{options.addressSpaceLimit, options.addressSpaceLimit};
    const rlimit openFiles{options.openFilesLimit, options.openFilesLimit};
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || ::setrlimit(RLIMIT_AS, &addressSpace) != 0 ||
        (options.openFilesLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_NOFILE, &openFiles) != 0))
        ::_exit(126);
    environ = environment.data();
    ::execvp(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
}

// What the driver has read and written so far, as the kernel counts it for
// the whole process (every thread): a run that is slow but not stuck moves
// it. Empty once the process is gone.
std::string Activity(pid_t child)
{
    const std::string path = "/proc/" + std::to_string(child) + "/io";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

TBatchResult RunBatch(const AnsiString& dir, const AnsiString& mask, const AnsiString& search,
                      const AnsiString& replace, const TBatchOptions& options)
{
    return RunBatchWith({dir, mask, search, replace}, options);
}

TBatchResult RunBatchWith(const std::vector<AnsiString>& arguments, const TBatchOptions& options)
{
    TBatchResult result;
    int channel[2];
    int out[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return result;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return result;
    }
    const pid_t child = Spawn(arguments, options, out[1], channel[1]);
    ::close(channel[1]);
    ::close(out[1]);
    if (child < 0) {
        ::close(channel[0]);
        ::close(out[0]);
        return result;
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point active = start;
    std::string activity = Activity(child);
    // Whether the run has stopped moving for too long, or has taken longer
    // in all than it may; each look at its reads and writes keeps it going.
    auto stuck = [&] {
        const Clock::time_point now = Clock::now();
        if (options.timeoutSeconds > 0 && now - start > std::chrono::seconds(options.timeoutSeconds)) return true;
        std::string seen = Activity(child);
        if (seen != activity) {
            activity = std::move(seen);
            active = now;
        }
        return now - active > std::chrono::seconds(options.idleSeconds);
    };
    // Both streams at once, so that neither fills and stops the driver.
    AnsiString texts[2];
    pollfd streams[2] = {{channel[0], POLLIN, 0}, {out[0], POLLIN, 0}};
    for (int open = 2; open > 0;) {
        if (stuck()) {
            result.hung = true;
            break;
        }
        if (::poll(streams, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            active = Clock::now();
            if (n > 0) {
                texts[i].append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            ::close(streams[i].fd);
            streams[i].fd = -1;
            --open;
        }
    }
    for (const pollfd& stream : streams)
        if (stream.fd >= 0) ::close(stream.fd);

    int status = 0;
    while (!result.hung && ::waitpid(child, &status, WNOHANG) == 0) {
        if (stuck()) result.hung = true;
        else ::usleep(1000);
    }
    if (result.hung) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    for (AnsiString& line : Lines(texts[0])) {
        if (line.ends_with(LeftAlone)) result.leftAlone.push_back(std::move(line));
        else result.errors.push_back(std::move(line));
    }
    if (!result.errors.empty() && IsAccount(result.errors.back())) {
        result.account = result.errors.back();
        result.errors.pop_back();
    }
    result.output = Lines(texts[1]);
    result.outputBytes = texts[1];
    return result;
}

pid_t StartBatch(const AnsiString& dir, const AnsiString& mask, const AnsiString& search, const AnsiString& replace,
                 const TBatchOptions& options, int outFd, int errorFd)
{
    return Spawn({dir, mask, search, replace}, options, outFd, errorFd);
}

pid_t StartBatchWith(const std::vector<AnsiString>& arguments, const TBatchOptions& options, int outFd, int errorFd)
{
    return Spawn(arguments, options, outFd, errorFd);
}

TStateHome::TStateHome()
{
    // The value is copied before setenv, which may invalidate the pointer. An empty FBefore means
    // the variable was not set, so the destructor unsets it again.
    const char* before = std::getenv("XDG_STATE_HOME");
    if (before) FBefore = before;
    ::setenv("XDG_STATE_HOME", FFolder.Path().c_str(), 1);
}

TStateHome::~TStateHome()
{
    if (FBefore) ::setenv("XDG_STATE_HOME", FBefore->c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
}

std::vector<AnsiString> Lines(const AnsiString& text)
{
    std::vector<AnsiString> lines;
    std::size_t start = 0;
    // "a\n\nb" gives "a", "" and "b"; a final line break adds no empty line, and a CR before a
    // break stays in its line.
    for (std::size_t end; (end = text.find('\n', start)) != AnsiString::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool IsAccount(const AnsiString& line)
{
    // NUMBER (changed|would change), NUMBER without a match, NUMBER failed[, NUMBER binary left alone]
    // [, NUMBER backup(s) of this run left as written][, NUMBER stopped][, NUMBER not started]
    std::string_view rest = line;
    auto take = [&rest](std::string_view text) {
        if (!rest.starts_with(text)) return false;
        rest.remove_prefix(text.size());
        return true;
    };
    auto number = [&rest] {
        const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
        rest.remove_prefix(digits);
        return digits > 0;
    };
    if (!number() || !(take(" changed, ") || take(" would change, ")) || !number() || !take(" without a match, ") ||
        !number() || !take(" failed"))
        return false;
    // Then the clauses that only come where they count something, in order.
    const std::string_view clauses[] = {" binary left alone", " backup of this run left as written",
                                        " backups of this run left as written", " stopped", " not started"};
    std::size_t next = 0;
    while (!rest.empty()) {
        if (!take(", ") || !number()) return false;
        while (next < std::size(clauses) && !take(clauses[next])) ++next;
        if (next == std::size(clauses)) return false;
        ++next;
    }
    return true;
}

AnsiString Joined(const std::vector<AnsiString>& lines)
{
    AnsiString text;
    for (const AnsiString& line : lines) text += line + "\n";
    return text.empty() ? "(none)" : text;
}

bool Ended(const TBatchResult& result) { return !result.hung && result.exitCode == (result.errors.empty() ? 0 : 1); }

bool OneErrorNaming(const TBatchResult& result, const AnsiString& fileName)
{
    if (result.errors.size() != 1) return false;
    const AnsiString& error = result.errors[0];
    const AnsiString quoted = "\"" + fileName + "\"";
    // The line must exceed the quoted name by more than 8 characters: for a.txt, quoted is 7 long,
    // so at least 16 are needed and the bare name fails.
    return error.find(quoted) != AnsiString::npos && error.size() > quoted.size() + 8;
}
