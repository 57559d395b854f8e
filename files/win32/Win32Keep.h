#pragma once

#include "files/Directory.h"
#include "files/KeptName.h"
#include "text/AnsiString.h"
#include "text/Sha256.h"

#include <functional>
#include <string>
#include <windows.h>

// Adds what the file open as from holds, read from its start, to digest,
// to its end or until stop, where given, says to stop. Throws Exception
// naming shown.
void AddBytes(HANDLE from, TSha256& digest, const AnsiString& shown, const std::function<bool()>& stop = {});

// The SHA-256 digest (hex) of what the file open as from holds, read from its
// start (to its end or until stop, where given, says to stop). Throws
// Exception naming shown.
AnsiString DigestOf(HANDLE from, const AnsiString& shown, const std::function<bool()>& stop = {});

// What an undo record keeps of the name at path before a save takes it: the
// file held open as held where the save holds it, else what path holds now
// (never through a link; an empty path for a new file's name). Kept as
// keptName in store: a hard link where the store is on the same volume,
// checked to be the very file held, else a flushed copy read through the
// handle; a file with another name (a write through it would change the kept
// bytes) is copied too. left is the file the save puts there (null for a
// removal); known the digest of held's bytes where the save read it already.
// Throws Exception naming shown, leaving no keptName.
TKeptName KeepName(HANDLE held, const std::wstring& path, HANDLE left, const TDirectory& store,
                   const AnsiString& keptName, const AnsiString& known, const AnsiString& shown);
