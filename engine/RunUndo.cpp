/*
 * Ties a run's saves to an undo record through the directory's save hook. The constructor takes a
 * byte total, such as Bytes sums up, makes that much room in the store, then creates the writer
 * and hooks it. FWriter stays set while the hook is in place, until End or the destructor takes it
 * out.
 */
#include "engine/RunUndo.h"

#include "files/UndoFolder.h"
#include "text/Exception.h"

#include <algorithm>
#include <future>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Rounds up, so 1 byte reads as 1 MiB and 1048577 bytes as 2 MiB.
AnsiString MiB(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

} // namespace

TRunUndo::TRunUndo(const TDirectory& directory, std::uint64_t bytes, const AnsiString& search,
                   const AnsiString& replace, const AnsiString& storeFolder)
    : FDirectory(directory)
{
    if (!UndoFolder::Kept()) return;
    try {
        FStore = std::make_unique<TUndoStore>(storeFolder.empty() ? UndoFolder::Default() : storeFolder);
        if (!FStore->MakeRoom(bytes)) {
            FWhyNot = "The files hold " + MiB(bytes) + ", more than the undo records may keep (" +
                      MiB(FStore->Limit()) + "): this run keeps no undo record";
            return;
        }
        FWriter = std::make_unique<TUndoWriter>(*FStore, directory, search, replace, std::time(nullptr));
        directory.SetSaveHook(FWriter.get());
    } catch (const Exception& error) {
        // Keeps() goes by FWriter, so a failure at any step must leave it null.
        FWriter.reset();
        FWhyNot = error.Message() + ": this run keeps no undo record";
    }
}

TRunUndo::~TRunUndo()
{
    // Null after End; otherwise the directory would keep a pointer to a writer about to be
    // destroyed.
    if (FWriter) FDirectory.SetSaveHook(nullptr);
}

void TRunUndo::End(const TErrorReporter& reportError)
{
    if (!FWriter) return;
    FDirectory.SetSaveHook(nullptr);
    // Moved out, so a second End returns at once and the writer is freed even where its End
    // throws.
    const std::unique_ptr<TUndoWriter> writer = std::move(FWriter);
    try {
        writer->End();
    } catch (const Exception& error) {
        reportError(error);
    }
}

std::uint64_t TRunUndo::Bytes(const TDirectory& directory, const TEntries& entries)
{
    // One look at each file before the run starts, which would add its time
    // to a run over many files: several threads look at once.
    constexpr std::size_t Alone = 4096;
    constexpr std::size_t Lookers = 8;
    const std::size_t count = entries.Count();
    const auto sum = [&](std::size_t from, std::size_t to) {
        std::uint64_t bytes = 0;
        for (std::size_t i = from; i < to; ++i) bytes += directory.Bytes(entries.Strings(i));
        return bytes;
    };
    if (count <= Alone) return sum(0, count);
    std::vector<std::future<std::uint64_t>> parts;
    // Rounded up: 4097 entries give shares of 513, seven for tasks and the first for this thread,
    // the last holding 506.
    const std::size_t share = (count + Lookers - 1) / Lookers;
    try {
        for (std::size_t from = share; from < count; from += share)
            parts.push_back(std::async(std::launch::async, sum, from, std::min(count, from + share)));
    } catch (const std::system_error&) {
        // No more threads to be had: this one looks at the rest.
        const std::size_t from = share * (parts.size() + 1);
        // With shares of 513 and two tasks started, the rest begins at 1539.
        std::uint64_t bytes = sum(0, share) + (from < count ? sum(from, count) : 0);
        for (std::future<std::uint64_t>& part : parts) bytes += part.get();
        return bytes;
    }
    // Should a look throw, the futures' destructors still wait for their tasks, which use
    // directory and entries by reference.
    std::uint64_t bytes = sum(0, share);
    for (std::future<std::uint64_t>& part : parts) bytes += part.get();
    return bytes;
}
