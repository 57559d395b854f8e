#include "Console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t InterruptSeen = 0;

void NoteInterrupt(int) { InterruptSeen = 1; }

} // namespace

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

std::size_t TerminalColumns(std::FILE* stream)
{
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

bool TakesColour(std::FILE*) { return true; }

void WriteBytesAsTheyAre(std::FILE*) {}

void CatchInterrupt()
{
    struct sigaction old;
    if (::sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    // Once: the next Ctrl-C meets the default and ends the program. The file
    // layer then leaves SIGINT to us, and what it writes is never half done.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return InterruptSeen != 0; }

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void FreeAfterTheEnd()
{
    static std::atomic_flag done = ATOMIC_FLAG_INIT;
    if (done.test_and_set()) return;
    int ends[2];
    if (::pipe(ends) != 0) return;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only what a child of a process with threads may call. Its copies
        // of the program's descriptors are the last ones once the program
        // has ended (the pipe's end of writing with it): their blocks are
        // freed as this process ends, and the terminal and pipes it shares
        // with the program are let go at once.
        ::close(ends[1]);
        for (int standard = 0; standard <= 2; ++standard) ::close(standard);
        char byte;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    // The end of writing stays open until the program ends: that is the
    // child's sign to go.
    ::close(ends[0]);
    if (child < 0) ::close(ends[1]);
}
