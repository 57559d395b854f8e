#include "engine/RunUndo.h"

#include "engine/ReplaceInTree.h"
#include "files/EntryVector.h"
#include "files/ListFiles.h"
#include "files/Worker.h"
#include "text/Exception.h"
#include "text/FileMask.h"
#include "undo/UndoFolder.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace {

// What a kept file takes at least: whole blocks of the usual size, and one
// for an empty file.
constexpr std::uint64_t Block = 4096;

std::uint64_t InBlocks(std::uint64_t bytes) { return std::max<std::uint64_t>(1, (bytes + Block - 1) / Block) * Block; }

// bytes as a user reads them, rounded up where they must fit and down where
// they are the room, so that the one stays more than the other.
AnsiString SizeText(std::uint64_t bytes, bool up)
{
    static const char* const Units[] = {"KiB", "MiB", "GiB"};
    std::uint64_t unit = 1024;
    int which = 0;
    while (which < 2 && bytes >= unit * 1024) {
        unit *= 1024;
        ++which;
    }
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const std::uint64_t tenths = up ? (bytes * 10 + unit - 1) / unit : bytes * 10 / unit;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + Units[which];
}

AnsiString TooLarge(std::uint64_t bytes, std::uint64_t limit)
{
    if (limit == 0)
        return "The files hold " + SizeText(bytes, true) +
               ", and the undo records' file system is nearly full: this run keeps no undo record";
    AnsiString files = SizeText(bytes, true);
    AnsiString room = SizeText(limit, false);
    // So close that rounding would make them one: the bytes themselves.
    if (files == room) {
        files = std::to_string(bytes) + " bytes";
        room = std::to_string(limit) + " bytes";
    }
    return "The files hold " + files + ", more than the undo records may keep (" + room +
           "): this run keeps no undo record";
}

} // namespace

TRunUndo::TRunUndo(const TDirectory& directory, std::uint64_t bytes, const AnsiString& search,
                   const AnsiString& replace, const AnsiString& storeFolder, const AnsiString& undoes)
    : FDirectory(directory), FUndoes(undoes)
{
    if (!UndoFolder::Kept()) return;
    try {
        FStore = std::make_unique<TUndoStore>(storeFolder.empty() ? UndoFolder::Default() : storeFolder);
        // Only a look: the records that make room go once the run has ended.
        if (const std::uint64_t limit = FStore->Limit(); bytes > limit) {
            FWhyNot = TooLarge(bytes, limit);
            return;
        }
        FWriter = std::make_unique<TUndoWriter>(*FStore, directory, search, replace, std::time(nullptr), undoes);
        directory.SetSaveHook(FWriter.get());
    } catch (const Exception& error) {
        FWriter.reset();
        FWhyNot = error.Message() + ": this run keeps no undo record";
    }
}

TRunUndo::~TRunUndo()
{
    if (!FWriter) return;
    // A run that ended by an exception may leave saves that the writer is
    // still told of.
    FDirectory.Settle();
    FDirectory.SetSaveHook(nullptr);
}

void TRunUndo::End(const TErrorReporter& reportError, bool whole)
{
    if (!FWriter) return;
    FDirectory.Settle();
    FDirectory.SetSaveHook(nullptr);
    const std::unique_ptr<TUndoWriter> writer = std::move(FWriter);
    try {
        writer->End(whole);
    } catch (const Exception& error) {
        reportError(error);
    }
    FStopped = writer->Stopped();
    FFolder = writer->Folder();
}

void TRunUndo::Prune() noexcept
{
    if (!FStore) return;
    try {
        std::vector<AnsiString> keep;
        for (const AnsiString* folder : {&FFolder, &FUndoes})
            if (!folder->empty()) keep.push_back(*folder);
        FStore->Prune(keep, std::time(nullptr));
    } catch (...) {
        // The records stay for the next run to prune.
    }
}

std::uint64_t TRunUndo::Bytes(const TDirectory& directory, const TEntries& entries, bool backups)
{
    // One look at each file before the run starts, which would add its time
    // to a run over many files: a thread for each core looks at once.
    constexpr std::size_t Alone = 256;
    const std::size_t lookers = std::min<std::size_t>(16, TWorker::Cores());
    const std::size_t count = entries.Count();
    // A backup the run would overwrite is one of the directory's names that
    // end in the suffix, which one listing tells: only those are looked at,
    // not every listed file's backup name. Compared as the mask compares, so
    // that a system whose names ignore case finds its own.
    std::optional<std::unordered_set<std::u32string>> listedBackups;
    if (backups) {
        try {
            listedBackups.emplace();
            for (const AnsiString& name : ListFiles(directory, "*.BAK")) listedBackups->insert(FoldCase(name));
        } catch (const Exception&) {
            listedBackups.reset();
        }
    }
    const auto sum = [&](std::size_t from, std::size_t to) {
        std::uint64_t bytes = 0;
        for (std::size_t i = from; i < to; ++i) {
            const AnsiString name = entries.Strings(i);
            const std::uint64_t file = directory.Bytes(name);
            if (file == 0 && !directory.Holds(name)) continue;
            bytes += InBlocks(file);
            // The backup the run overwrites is kept too.
            if (backups) {
                const AnsiString backupName = name + ".BAK";
                if (listedBackups && listedBackups->count(FoldCase(backupName)) == 0) continue;
                const std::uint64_t backup = directory.Bytes(backupName);
                if (backup > 0) bytes += InBlocks(backup);
            }
        }
        return bytes;
    };
    if (count <= Alone) return sum(0, count);
    std::vector<std::future<std::uint64_t>> parts;
    const std::size_t share = (count + lookers - 1) / lookers;
    try {
        for (std::size_t from = share; from < count; from += share)
            parts.push_back(std::async(std::launch::async, sum, from, std::min(count, from + share)));
    } catch (const std::system_error&) {
        // No more threads to be had: this one looks at the rest.
        const std::size_t from = share * (parts.size() + 1);
        std::uint64_t bytes = sum(0, share) + (from < count ? sum(from, count) : 0);
        for (std::future<std::uint64_t>& part : parts) bytes += part.get();
        return bytes;
    }
    std::uint64_t bytes = sum(0, share);
    for (std::future<std::uint64_t>& part : parts) bytes += part.get();
    return bytes;
}

std::uint64_t TRunUndo::BytesBelow(const TDirectory& root, const TEntries& names, bool backups)
{
    std::uint64_t bytes = 0;
    const std::size_t count = names.Count();
    for (std::size_t first = 0; first < count;) {
        TListedGroup group = GroupAt(names, first);
        try {
            const std::unique_ptr<TDirectory> below = OpenBelow(root, group.path, false);
            bytes += Bytes(below ? *below : root, TEntryVector(std::move(group.names)), backups);
        } catch (const Exception&) {
            // The run tells it for each of its files.
        }
        first = group.end;
    }
    return bytes;
}
