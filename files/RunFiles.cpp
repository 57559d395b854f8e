#include "files/RunFiles.h"

#include <algorithm>
#include <chrono>

TRunFiles::TRunFiles(const TDirectory& directory, const TEntries& entries, TReadAhead::TNothingToDo nothingToDo,
                     TReport report)
    : FDirectory(directory), FEntries(entries), FReport(std::move(report)), FAhead(directory, std::move(nothingToDo), entries.Count())
{
    // The helpers read nothing before the first Next.
    directory.RemoveStaleTemporaries();
}

TReadAhead& TRunFiles::Next(std::size_t index)
{
    FInHand = index;
    // Asked for half a window at a time, so that the helpers are woken
    // once for a batch; each file is read afresh and compared at its turn.
    FWanted = std::max(FWanted, index + 1);
    // With a Window of 16, entry 0 asks for 1 to 16; the next batch waits until entry 9, which
    // asks for 17 to 25.
    if (FWanted <= index + TReadAhead::Window / 2) {
        const std::size_t first = FWanted;
        const std::size_t end = std::min(FEntries.Count(), index + 1 + TReadAhead::Window);
        std::vector<AnsiString> names;
        for (; FWanted < end; ++FWanted) names.push_back(FEntries.Strings(FWanted));
        FAhead.Want(first, names);
    }
    FDirectory.SetSaveOwner(index);
    return FAhead;
}

void TRunFiles::Saving(TDone done) { FSaving.push_back({FInHand, std::move(done)}); }

void TRunFiles::Report(const std::vector<TSaveFailure>& failures)
{
    for (const TSaveFailure& failure : failures) {
        const auto file =
            std::lower_bound(FSaving.begin(), FSaving.end(), failure.Owner(),
                             [](const TSaving& saving, std::size_t owner) { return saving.index < owner; });
        const bool found = file != FSaving.end() && file->index == failure.Owner();
        // A save dropped by a stop is no error: its file is told as stopped.
        if (failure.Stopped()) {
            if (found) file->stopped = true;
            continue;
        }
        if (found) file->failed = true;
        FReport(failure);
    }
}

void TRunFiles::Collect()
{
    Report(FDirectory.TakeFailures());
    if (FDirectory.IsDryRun()) Settle();
}

void TRunFiles::Settle()
{
    Report(FDirectory.Commit());
    std::vector<TSaving> settled;
    settled.swap(FSaving);
    for (const TSaving& saving : settled)
        saving.done(saving.failed ? TSettled::Failed : saving.stopped ? TSettled::Stopped : TSettled::Saved);
}

void TRunFiles::Stop()
{
    FDirectory.DropPending();
    Settle();
}

void TRunFiles::End(const TStopAsked& stopAsked)
{
    // The last flushes may take seconds on a large file: the one who asked
    // for the run may stop it meanwhile.
    // Asked on until the saves are settled, so that the one who asked sees
    // the run going on (stopping) meanwhile.
    if (stopAsked) {
        bool dropped = false;
        while (!FDirectory.SettledWithin(std::chrono::milliseconds(50))) {
            if (stopAsked() && !dropped) {
                FDirectory.DropPending();
                dropped = true;
            }
        }
    }
    Settle();
    try {
        FDirectory.Flush();
    } catch (const Exception& error) {
        FReport(error);
    }
}
