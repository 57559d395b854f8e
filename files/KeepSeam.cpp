/*
 * Defines the seam; while it is null, AtKeepCopy returns 0.
 */
#include "files/KeepSeam.h"

int (*KeepCopySeam)(const AnsiString& shown) = nullptr;
