#include "Console.h"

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
