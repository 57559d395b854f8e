/*
 * Wraps a rewrite in place in a TPendingSave that lives for one hook call, then reports its end by
 * name alone; without a hook, only the change count moves.
 */
#include "files/InPlaceCover.h"

#include "files/CommitQueue.h"
#include "files/Directory.h"
#include "files/SaveHook.h"

#include <utility>

void CoverInPlace(const TDirectory& directory, std::unique_ptr<TDiskSave> original, const AnsiString& runName,
                  const AnsiString& shown, std::string_view data, bool copy)
{
    // Every rewrite in place comes here first, hook or not.
    directory.CountChange();
    TSaveHook* const hook = directory.SaveHook();
    if (!hook) return;
    TPendingSave save;
    save.disk = std::move(original);
    save.shown = shown;
    save.runName = runName;
    save.copy = copy;
    // Digests the new bytes, not those original still holds.
    save.digest.emplace();
    save.digest->Add(data);
    // The hook gets the address of a local, valid only during this call.
    hook->BeforeCommit({&save});
}

void RewrittenInPlace(const TDirectory& directory, const AnsiString& runName)
{
    if (TSaveHook* const hook = directory.SaveHook()) hook->RewrittenInPlace(runName);
}
