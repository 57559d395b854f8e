/*
 * Sets the shared progress delay, which TRunWatch reads, to half a second.
 */
#include "commands/RunView.h"

std::chrono::milliseconds RunProgressDelay{500};
