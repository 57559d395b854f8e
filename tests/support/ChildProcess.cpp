/*
 * Forks a child that runs the body and sends its text back through a pipe, then turns the way the
 * child ended into one result. The parent reads to the end before it waits, so a text larger than
 * the pipe holds cannot block both.
 */
#include "ChildProcess.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

std::string RunInChild(const std::function<std::string()>& body, unsigned hangSeconds)
{
    int channel[2];
    if (::pipe(channel) != 0) return "child failed: no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "child failed: no fork";
    if (child == 0) {
        ::close(channel[0]);
        if (hangSeconds != 0) ::alarm(hangSeconds);
        const std::string result = body();
        std::size_t done = 0;
        while (done < result.size()) {
            // A write may take only part of the text, so the loop goes on from done.
            const ssize_t n = ::write(channel[1], result.data() + done, result.size() - done);
            if (n <= 0) ::_exit(4);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Tested before the general failure, which a child ended by the alarm would also match.
    if (hangSeconds != 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "hung";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: status " + std::to_string(status);
    return result;
}
