#pragma once

#include "text/AnsiString.h"

#include <memory>
#include <string_view>

class TDirectory;
class TDiskSave;

// A file rewritten in place (its directory takes no temporary) never goes
// through the commit queue: these tell the directory's save hook of it, as
// the queue tells it of the saves it renames.

// Where directory has a save hook, tells it of a rewrite in place before it
// happens: runName (a copy's or the run's own file, shown as shown) is to
// hold data, and original, a save never queued, keeps a copy of what it
// holds now, on the disk first. Only after the directory's Settle, when no
// save is pending and so none is told meanwhile.
void CoverInPlace(const TDirectory& directory, std::unique_ptr<TDiskSave> original, const AnsiString& runName,
                  const AnsiString& shown, std::string_view data, bool copy);

// Tells directory's save hook that the rewrite in place of runName, told by
// CoverInPlace, came to its end: a rewrite cut short is told from one that
// someone changed later.
void RewrittenInPlace(const TDirectory& directory, const AnsiString& runName);
