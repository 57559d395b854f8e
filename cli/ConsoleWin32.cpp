#include "Console.h"

#include <atomic>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

std::atomic<int> InterruptsSeen = 0;

HANDLE HandleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))); }

// Called on a thread of its own. The first Ctrl-C or Ctrl-Break only asks
// the run to stop; the next one is left to the system, which ends the program.
BOOL WINAPI NoteInterrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    return InterruptsSeen++ == 0 ? TRUE : FALSE;
}

} // namespace

bool IsTerminal(std::FILE* stream)
{
    DWORD mode;
    return ::GetConsoleMode(HandleOf(stream), &mode) != 0;
}

std::size_t TerminalColumns(std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(HandleOf(stream), &info)) return 0;
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool TakesColour(std::FILE* stream)
{
    DWORD mode;
    const HANDLE console = HandleOf(stream);
    if (!::GetConsoleMode(console, &mode)) return false;
    // Windows 10 and later read the sequences once asked to.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void WriteBytesAsTheyAre(std::FILE* stream)
{
    std::fflush(stream);
    ::_setmode(::_fileno(stream), _O_BINARY);
}

void CatchInterrupt() { ::SetConsoleCtrlHandler(NoteInterrupt, TRUE); }

bool Interrupted() { return InterruptsSeen.load() != 0; }

// Windows has no signal for a file grown past a limit.
void IgnoreFileSizeSignal() {}

// The system frees a closed file's blocks without the program waiting for it.
void FreeAfterTheEnd() {}
