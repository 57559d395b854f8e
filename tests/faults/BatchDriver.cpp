#include "BatchDriver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Forks the driver with its standard error going to errorFd (closed in the
// parent by the caller). Only async-signal-safe calls run in the child.
pid_t Spawn(const AnsiString& dir, const AnsiString& mask, const AnsiString& search, const AnsiString& replace,
            const TBatchOptions& options, int errorFd)
{
    const std::string reuid = options.runAs ? "--reuid=" + std::to_string(options.runAs->uid) : "";
    const std::string regid = options.runAs ? "--regid=" + std::to_string(options.runAs->gid) : "";
    std::vector<const char*> argv;
    if (options.runAs) {
        argv = {"setpriv", reuid.c_str(), regid.c_str(), "--clear-groups", "--"};
    }
    argv.insert(argv.end(), {SWAPSTER_BATCH, dir.c_str(), mask.c_str(), search.c_str(), replace.c_str()});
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
    if (child != 0) return child;
    // Whatever the tests' own process ignores, the driver meets signals as a
    // user's run would.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(errorFd >= 0 ? errorFd : devNull, 2);
    const rlimit fileSize{options.fileSizeLimit, options.fileSizeLimit};
    const rlimit addressSpace{options.addressSpaceLimit, options.addressSpaceLimit};
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || ::setrlimit(RLIMIT_AS, &addressSpace) != 0) ::_exit(126);
    environ = environment.data();
    ::execvp(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
}

} // namespace

TBatchResult RunBatch(const AnsiString& dir, const AnsiString& mask, const AnsiString& search,
                      const AnsiString& replace, const TBatchOptions& options)
{
    TBatchResult result;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return result;
    const pid_t child = Spawn(dir, mask, search, replace, options, channel[1]);
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    auto remaining = [&] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    };
    AnsiString output;
    for (;;) {
        if (remaining() <= 0) {
            result.hung = true;
            break;
        }
        pollfd p{channel[0], POLLIN, 0};
        if (::poll(&p, 1, remaining()) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);

    int status = 0;
    while (!result.hung && ::waitpid(child, &status, WNOHANG) == 0) {
        if (remaining() <= 0) result.hung = true;
        else ::usleep(1000);
    }
    if (result.hung) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != AnsiString::npos; start = end + 1)
        result.errors.push_back(output.substr(start, end - start));
    if (start < output.size()) result.errors.push_back(output.substr(start));
    return result;
}

pid_t StartBatch(const AnsiString& dir, const AnsiString& mask, const AnsiString& search, const AnsiString& replace,
                 const TBatchOptions& options)
{
    return Spawn(dir, mask, search, replace, options, -1);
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
    return error.find(quoted) != AnsiString::npos && error.size() > quoted.size() + 8;
}
