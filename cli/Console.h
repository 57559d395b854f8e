#pragma once

#include <cstddef>
#include <cstdio>

// What the driver needs of its terminal and of Ctrl-C, kept apart from the
// rest so that another system needs only another source of these.

// Whether stream goes to a terminal.
bool IsTerminal(std::FILE* stream);

// The number of columns of the terminal that stream goes to, or 0 when that
// is not known.
std::size_t TerminalColumns(std::FILE* stream);

// Makes the terminal that stream goes to take colour sequences (a Windows
// console is asked to); false where it cannot.
bool TakesColour(std::FILE* stream);

// Makes stream (standard output) take bytes as they are: on Windows no LF
// becomes CR LF on the way.
void WriteBytesAsTheyAre(std::FILE* stream);

// Makes the first Ctrl-C only ask the run to stop (see Interrupted); a second
// one ends the program at once, as it would without this. Leaves Ctrl-C
// alone where it is ignored (a background job).
void CatchInterrupt();

// Whether Ctrl-C was pressed since CatchInterrupt.
bool Interrupted();

// Makes a write past the file-size limit fail with an error instead of
// ending the program.
void IgnoreFileSizeSignal();

// Leaves the freeing of what the run wrote and dropped (a stopped file's
// temporaries) to a process of its own, which holds the program's files
// until the program has ended and then lets them go, so that the program
// ends without waiting for the system to free their blocks. Where that
// cannot be done, the program frees them as it ends, as without this. Once:
// later calls do nothing.
void FreeAfterTheEnd();
