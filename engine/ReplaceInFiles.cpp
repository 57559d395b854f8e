#include "engine/ReplaceInFiles.h"

#include "engine/ReplaceInFile.h"
#include "platform/ReadAhead.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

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

TFileResult Failed()
{
    TFileResult result;
    result.outcome = TFileResult::TOutcome::Failed;
    return result;
}

} // namespace

void ReplaceInFiles(const TDirectory& directory, const TEntries& listed, const AnsiString& searchText,
                    const AnsiString& replaceText, bool makeBackups, TStringList& workingList,
                    const TErrorReporter& reportError, TRunObserver* observer, const TReadRules& rules)
{
    TRunObserver unobserved;
    TRunObserver& watch = observer ? *observer : unobserved;
    const TObservedEntries entries(listed, watch);
    // The changed files whose saves may still fail, in the order of the files.
    std::vector<std::pair<std::size_t, TFileResult>> saving;
    auto reportAll = [&](const std::vector<TSaveFailure>& failures) {
        for (const TSaveFailure& failure : failures) {
            const auto file =
                std::lower_bound(saving.begin(), saving.end(), failure.Owner(),
                                 [](const auto& entry, std::size_t owner) { return entry.first < owner; });
            if (file != saving.end() && file->first == failure.Owner()) file->second = Failed();
            reportError(failure);
        }
    };
    // Every save in place, so each changed file's result is known.
    auto settle = [&] {
        reportAll(directory.Commit());
        for (const auto& [index, result] : saving) watch.FileDone(index, result);
        saving.clear();
    };
    auto failed = [&](std::size_t i, const Exception& error) {
        // The earlier files' failures come first, as the files did.
        settle();
        reportError(error);
        watch.FileDone(i, Failed());
    };
    directory.RemoveStaleTemporaries();
    // A file read ahead that cannot hold the text is found so on a helper's
    // thread; nothing else is decided there.
    TReadAhead ahead(directory,
                     [&searchText, &rules](std::string_view bytes) { return NothingToDo(bytes, searchText, rules); });
    std::size_t wanted = 0;
    for (std::size_t i = 0, count; i < (count = entries.Count()); ++i) {
        if (watch.StopRequested(i)) break;
        watch.FileStarting(i, count);
        // The next files' names as the list holds them now, asked for in
        // batches; each is read afresh and compared at its turn.
        wanted = std::max(wanted, i + 1);
        if (wanted <= i + TReadAhead::Window / 2) {
            const std::size_t first = wanted;
            std::vector<AnsiString> names;
            for (; wanted < std::min(count, i + 1 + TReadAhead::Window); ++wanted)
                names.push_back(listed.Strings(wanted));
            ahead.Want(first, names);
        }
        directory.SetSaveOwner(i);
        workingList.Clear();
        try {
            const TFileResult result =
                ReplaceInFile(directory, entries, i, searchText, replaceText, makeBackups, rules, ahead, watch);
            if (result.outcome == TFileResult::TOutcome::Stopped) {
                // What the file began is dropped; the files before it are saved.
                settle();
                watch.FileDone(i, result);
                break;
            }
            if (result.outcome != TFileResult::TOutcome::Changed) watch.FileDone(i, result);
            else saving.emplace_back(i, result);
        } catch (const Exception& error) {
            failed(i, error);
        } catch (const std::bad_alloc&) {
            workingList.Clear();
            failed(i, Exception("Not enough memory to process file \"" + entries.Strings(i) + "\""));
        }
        reportAll(directory.TakeFailures());
        // A dry run saves nothing, so its files are done as they end.
        if (directory.IsDryRun()) settle();
    }
    settle();
    try {
        directory.Flush();
    } catch (const Exception& error) {
        reportError(error);
    }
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
