#include "files/Descriptors.h"

// Windows bounds a process's handles by its memory only.
std::size_t FreeDescriptors() { return std::size_t{1} << 20; }

void RaiseDescriptorLimit() {}
