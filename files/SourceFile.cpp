// What a file of the run does alike on every system: a whole copy or
// replacement is the one-piece case of the streamed ones.
#include "files/SourceFile.h"

#include "files/CommitQueue.h"
#include "files/SaveHook.h"

bool TSourceFile::SaveCopy(const AnsiString& copyName, std::string_view data) const
{
    const bool replaces = BeginCopy(copyName);
    AppendCopy(data);
    EndCopy();
    return replaces;
}

void TSourceFile::Replace(const AnsiString& name, std::string_view data) const
{
    BeginReplace(name);
    AppendReplacement(data);
    EndReplace();
}

void TSourceFile::SaveNew(const TDirectory& directory, const AnsiString& name, std::string_view data,
                          std::uint32_t mode)
{
    SaveNew(
        directory, name, [data](const std::function<void(std::string_view)>& add) { add(data); }, mode);
}

void TSourceFile::CoverInPlace(const TDirectory& directory, std::unique_ptr<TDiskSave> original,
                               const AnsiString& runName, const AnsiString& shown, std::string_view data, bool copy)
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
    save.digest.emplace();
    save.digest->Add(data);
    hook->BeforeCommit({&save});
}

void TSourceFile::RewrittenInPlace(const TDirectory& directory, const AnsiString& runName)
{
    if (TSaveHook* const hook = directory.SaveHook()) hook->RewrittenInPlace(runName);
}
