#include "engine/ReplaceInFiles.h"

#include "engine/ReplaceInFile.h"
#include "files/RunFiles.h"
#include "text/FileMask.h"

#include <map>
#include <memory>
#include <new>
#include <optional>

namespace {

// The run's entries as ReplaceInFile reads them: each read of an entry is
// told to the observer, so that it follows the file in hand step by step.
class TObservedEntries : public TEntries {
public:
    TObservedEntries(const TEntries& entries, TRunObserver& observer) : FEntries(entries), FObserver(observer) {}

    std::size_t Count() const override { return FEntries.Count(); }

    AnsiString Strings(std::size_t index) const override
    {
        AnsiString name = FEntries.Strings(index);
        FObserver.EntryRead(index, name);
        return name;
    }

private:
    const TEntries& FEntries;
    TRunObserver& FObserver;
};

TFileResult Outcome(TFileResult::TOutcome outcome)
{
    TFileResult result;
    result.outcome = outcome;
    return result;
}

TFileResult Failed() { return Outcome(TFileResult::TOutcome::Failed); }

} // namespace

void ReplaceInFiles(const TDirectory& directory, const TEntries& listed, const AnsiString& searchText,
                    const AnsiString& replaceText, bool makeBackups, TStringList& workingList,
                    const TErrorReporter& reportError, TRunObserver* observer, const TReadRules& rules)
{
    TRunObserver unobserved;
    TRunObserver& watch = observer ? *observer : unobserved;
    const TObservedEntries entries(listed, watch);
    // A file read ahead that cannot hold the text is found so on a helper's
    // thread; nothing else is decided there.
    TRunFiles run(
        directory, listed,
        [&searchText, &rules](std::string_view bytes) { return NothingToDo(bytes, searchText, rules); }, reportError);
    // The names this run's backups took, each with the entry it backs up: a
    // run never takes up what it wrote itself, so that under "*.*" a backup
    // keeps the original rather than being rewritten and backed up again.
    std::map<std::u32string, AnsiString> ownBackups;
    bool stopped = false;
    std::size_t count = 0;
    for (std::size_t i = 0; i < (count = entries.Count()); ++i) {
        if (watch.StopRequested(i)) {
            stopped = true;
            break;
        }
        watch.FileStarting(i, count);
        TReadAhead& ahead = run.Next(i);
        workingList.Clear();
        if (const auto own = ownBackups.find(NameKey(entries.Strings(i))); own != ownBackups.end()) {
            ahead.Drop(i, entries.Strings(i));
            TFileResult result;
            result.outcome = TFileResult::TOutcome::OwnBackup;
            result.backupOf = own->second;
            watch.FileDone(i, result);
            run.Collect();
            continue;
        }
        auto failed = [&](const Exception& error) {
            // The earlier files' failures come first, as the files did.
            run.Settle();
            reportError(error);
            watch.FileDone(i, Failed());
        };
        try {
            const TFileResult result =
                ReplaceInFile(directory, entries, i, searchText, replaceText, makeBackups, rules, ahead, watch);
            if (result.outcome == TFileResult::TOutcome::Stopped) {
                // What the file began is dropped, and so is what has not
                // taken its name yet of the files before it.
                run.Stop();
                watch.FileDone(i, result);
                break;
            }
            if (result.outcome != TFileResult::TOutcome::Changed) {
                watch.FileDone(i, result);
            } else {
                if (makeBackups) {
                    const AnsiString name = listed.Strings(i);
                    ownBackups.emplace(NameKey(name + BackupSuffix), name);
                }
                run.Saving([&watch, i, result](TRunFiles::TSettled settled) {
                    if (settled == TRunFiles::TSettled::Saved) watch.FileDone(i, result);
                    else if (settled == TRunFiles::TSettled::Failed) watch.FileDone(i, Failed());
                    else watch.FileDone(i, Outcome(TFileResult::TOutcome::Stopped));
                });
            }
        } catch (const Exception& error) {
            failed(error);
        } catch (const std::bad_alloc&) {
            workingList.Clear();
            failed(Exception("Not enough memory to process file \"" + entries.Strings(i) + "\""));
        }
        run.Collect();
    }
    if (stopped) run.Stop();
    run.End([&] {
        watch.WritingToDisk();
        return watch.StopRequested(count);
    });
}

void ReplaceInFiles(const TEntries& entries, const AnsiString& searchText, const AnsiString& replaceText,
                    bool makeBackups, TStringList& workingList, const TErrorReporter& reportError,
                    TRunObserver* observer, const TReadRules& rules)
{
    std::optional<TDirectory> directory;
    try {
        directory.emplace(".");
    } catch (const Exception& error) {
        reportError(error);
        return;
    }
    ReplaceInFiles(*directory, entries, searchText, replaceText, makeBackups, workingList, reportError, observer,
                   rules);
}
