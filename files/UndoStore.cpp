/*
 * Keeps undo records as subfolders of one folder and reads them from disk again at each call, with
 * no list held in memory. Records gives them in the order of their names, the oldest first; both
 * forms of Last walk that list backwards, and MakeRoom removes from its front. Room for a new
 * record has to be made through MakeRoom beforehand, as nothing else here enforces the limits.
 */
#include "files/UndoStore.h"

#include "files/UndoFolder.h"
#include "text/Exception.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr const char* RecordName = "record";

} // namespace

TUndoStore::TUndoStore(AnsiString folder) : FFolder(std::move(folder)) { UndoFolder::MakePrivate(FFolder); }

bool TUndoStore::IsIn(const AnsiString& folder)
{
    std::error_code error;
    // The overload with an error code gives false instead of throwing where the folder is missing
    // or cannot be looked at.
    return std::filesystem::is_directory(std::filesystem::path(std::u8string(folder.begin(), folder.end())), error);
}

std::vector<TUndoRecord> TUndoStore::Records() const
{
    std::vector<TUndoRecord> records;
    for (const AnsiString& name : UndoFolder::Folders(FFolder)) {
        const AnsiString folder = UndoFolder::Join(FFolder, name);
        AnsiString text;
        try {
            UndoFolder::ReadPieces(UndoFolder::Join(folder, RecordName), [&text](std::string_view piece) {
                text.append(piece);
                return true;
            });
            TUndoRecord record = TUndoRecord::Parse(text, folder);
            // Only the name, not the path: the methods that take a record join it to FFolder
            // again.
            record.folder = name;
            records.push_back(std::move(record));
        } catch (const Exception&) {
            // Being made by a run now, or cut before its first entry: nothing to undo.
        }
    }
    return records;
}

std::optional<TUndoRecord> TUndoStore::Last(const TFileKey& directory) const
{
    std::vector<TUndoRecord> records = Records();
    // Matched by identity and not by path, so a directory renamed since the run is still found.
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        if (record->directoryKey == directory && !record->entries.empty()) return std::move(*record);
    return std::nullopt;
}

std::optional<TUndoRecord> TUndoStore::Last() const
{
    std::vector<TUndoRecord> records = Records();
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        if (!record->entries.empty()) return std::move(*record);
    return std::nullopt;
}

// With 5 GiB free the limit is half a GiB; above 20 GiB free it stays at MostBytes.
std::uint64_t TUndoStore::Limit() const { return std::min(MostBytes, UndoFolder::FreeSpace(FFolder) / 10); }

bool TUndoStore::MakeRoom(std::uint64_t bytes) const
{
    const std::uint64_t limit = Limit();
    // Past this test the loop below can reach its goal: with all records gone, only bytes is left
    // to count.
    if (bytes > limit) return false;
    std::vector<TUndoRecord> records = Records();
    std::uint64_t kept = bytes;
    for (const TUndoRecord& record : records) kept += record.KeptBytes();
    // The new record counts too: with 20 kept, runs is 21 and the oldest goes even if the bytes
    // fit.
    std::size_t runs = records.size() + 1;
    for (const TUndoRecord& record : records) {
        if (runs <= MostRuns && kept <= limit) break;
        kept -= record.KeptBytes();
        --runs;
        Remove(record);
    }
    return true;
}

AnsiString TUndoStore::RecordFolder(const TUndoRecord& record) const
{
    return UndoFolder::Join(FFolder, record.folder);
}

void TUndoStore::ReadKept(const TUndoRecord& record, const TUndoEntry& entry,
                          const std::function<bool(std::string_view)>& piece) const
{
    UndoFolder::ReadPieces(UndoFolder::Join(UndoFolder::Join(FFolder, record.folder), entry.kept), piece);
}

void TUndoStore::Remove(const TUndoRecord& record) const
{
    UndoFolder::Remove(UndoFolder::Join(FFolder, record.folder));
}
