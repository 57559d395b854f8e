/*
 * A hook that does not override Below covers no directory beneath its own.
 */
#include "files/SaveHook.h"

std::unique_ptr<TSaveHook> TSaveHook::Below(const AnsiString&) { return nullptr; }
