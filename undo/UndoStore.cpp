#include "undo/UndoStore.h"

#include "text/Exception.h"
#include "undo/UndoFolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace {

constexpr const char* RecordName = "record";

// A record folder's name: "r" and its sequence number, so that the names
// sort as the records were made whatever the clock says, and after the
// names of older records (which began with the time).
constexpr std::size_t SequenceDigits = 10;

bool Sequence(const AnsiString& name, std::uint64_t& number)
{
    if (name.size() != SequenceDigits + 1 || name[0] != 'r') return false;
    number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    return true;
}

// Whether two records name one file of one directory.
AnsiString SharedName(const TUndoRecord& a, const TUndoRecord& b)
{
    std::set<AnsiString> names;
    for (const TUndoEntry& entry : a.entries)
        if (!entry.dropped) names.insert(entry.name);
    for (const TUndoEntry& entry : b.entries)
        if (!entry.dropped && names.count(entry.name)) return entry.name;
    return AnsiString();
}

// When record was last written to as far as its age goes, seconds since
// 1970; none where nothing tells.
std::optional<std::int64_t> Stamp(const TUndoRecord& record)
{
    if (!record.readable) return record.modified;
    // A run still going keeps appending to its record.
    if (!record.complete && record.modified) return std::max(record.time, *record.modified);
    return record.time;
}

bool Aged(const TUndoRecord& record, std::int64_t now)
{
    const std::optional<std::int64_t> stamp = Stamp(record);
    return stamp && now - *stamp > TUndoStore::MostDays * 24 * 60 * 60;
}

// Whether record is past its days, and no younger undo cut short still needs
// it to be finished.
bool Old(const TUndoRecord& record, const std::vector<TUndoRecord>& records, std::int64_t now)
{
    if (!Aged(record, now)) return false;
    for (const TUndoRecord& undo : records)
        if (undo.readable && undo.undoes == record.folder && !undo.whole && !Aged(undo, now)) return false;
    return true;
}

} // namespace

TUndoStore::TUndoStore(AnsiString folder) : FFolder(std::move(folder)), FDirectory(UndoFolder::OpenPrivate(FFolder)) {}

TUndoStore::~TUndoStore() = default;

bool TUndoStore::IsIn(const AnsiString& folder)
{
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(std::u8string(folder.begin(), folder.end())), error);
}

std::vector<TUndoRecord> TUndoStore::Records() const
{
    std::vector<TUndoRecord> records;
    for (const AnsiString& name : UndoFolder::Folders(*FDirectory)) {
        TUndoRecord record;
        std::optional<std::int64_t> modified;
        try {
            AnsiString text;
            const TDirectory folder(*FDirectory, name);
            std::int64_t changed = 0;
            UndoFolder::ReadPieces(
                folder, RecordName,
                [&text](std::string_view piece) {
                    text.append(piece);
                    return true;
                },
                &changed);
            modified = changed;
            record = TUndoRecord::Parse(text, UndoFolder::Join(FFolder, name));
        } catch (const Exception&) {
            // Cut before its first lines were whole, or written over: listed
            // as damaged, and pruned as any other.
            record = TUndoRecord();
            record.readable = false;
        }
        record.folder = name;
        record.modified = modified;
        records.push_back(std::move(record));
    }
    return records;
}

std::optional<TUndoRecord> TUndoStore::ToUndo(const TFileKey* directory) const
{
    std::vector<TUndoRecord> records = Records();
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (!record->readable || record->entries.empty() || (directory && !(record->directoryKey == *directory)))
            continue;
        if (!record->undoes.empty() && !record->whole) {
            for (TUndoRecord& undone : records)
                if (undone.folder == record->undoes && undone.readable && undone.directoryKey == record->directoryKey)
                    return std::move(undone);
        }
        return std::move(*record);
    }
    return std::nullopt;
}

std::optional<TUndoRecord> TUndoStore::Find(const AnsiString& id) const
{
    for (TUndoRecord& record : Records())
        if (record.readable && record.Id() == id) return std::move(record);
    return std::nullopt;
}

AnsiString TUndoStore::Blocked(const TUndoRecord& record) const
{
    const std::vector<TUndoRecord> records = Records();
    bool later = false;
    for (const TUndoRecord& other : records) {
        if (other.folder == record.folder) {
            later = true;
            continue;
        }
        if (!later || !other.readable || !(other.directoryKey == record.directoryKey)) continue;
        // Its own undo cut short: this undo finishes it.
        if (other.undoes == record.folder && !other.whole) continue;
        const AnsiString name = SharedName(record, other);
        if (!name.empty())
            return "run " + record.Id() + " cannot be undone: run " + other.Id() + ", which came later, changed \"" +
                   name + "\" too (undo that one first)";
    }
    return AnsiString();
}

std::uint64_t TUndoStore::Limit() const
{
    const UndoFolder::TRoom room = UndoFolder::Room(*FDirectory);
    const std::uint64_t reserve = room.total / 10;
    const std::uint64_t beyondReserve = room.free > reserve ? room.free - reserve : 0;
    return std::min({MostBytes, room.free / 10, beyondReserve});
}

std::uint64_t TUndoStore::Block() const { return UndoFolder::Room(*FDirectory).block; }

AnsiString TUndoStore::NewFolder() const
{
    std::uint64_t next = 1;
    for (const AnsiString& name : UndoFolder::Folders(*FDirectory)) {
        std::uint64_t number = 0;
        if (Sequence(name, number)) next = std::max(next, number + 1);
    }
    for (;; ++next) {
        char name[32];
        std::snprintf(name, sizeof name, "r%0*llu", static_cast<int>(SequenceDigits),
                      static_cast<unsigned long long>(next));
        // Another run took that number meanwhile: the next one.
        if (UndoFolder::MakeFolder(*FDirectory, name)) return name;
    }
}

std::unique_ptr<TDirectory> TUndoStore::OpenFolder(const AnsiString& name) const
{
    return std::make_unique<TDirectory>(*FDirectory, name);
}

void TUndoStore::Prune(const std::vector<AnsiString>& keep, std::int64_t now) const
{
    const std::vector<TUndoRecord> records = Records();
    const auto needed = [&keep](const TUndoRecord& record) {
        return std::find(keep.begin(), keep.end(), record.folder) != keep.end();
    };
    // The records' folder names sort as the runs came, their time stamps as
    // the clock said: the old ones are looked for among all.
    std::vector<const TUndoRecord*> left;
    for (const TUndoRecord& record : records) {
        if (!needed(record) && Old(record, records, now)) Remove(record);
        else left.push_back(&record);
    }
    const std::uint64_t limit = Limit();
    std::uint64_t kept = 0;
    for (const TUndoRecord* record : left) kept += record->KeptBytes();
    std::size_t runs = left.size();
    for (const TUndoRecord* record : left) {
        if (runs <= MostRuns && kept <= limit) break;
        if (needed(*record)) continue;
        kept -= record->KeptBytes();
        --runs;
        Remove(*record);
    }
}

AnsiString TUndoStore::RecordFolder(const TUndoRecord& record) const
{
    return UndoFolder::Join(FFolder, record.folder);
}

void TUndoStore::ReadKept(const TUndoRecord& record, const TUndoEntry& entry,
                          const std::function<bool(std::string_view)>& piece) const
{
    const TDirectory folder(*FDirectory, record.folder);
    UndoFolder::ReadPieces(folder, entry.kept, piece);
}

void TUndoStore::Remove(const TUndoRecord& record) const { UndoFolder::Remove(*FDirectory, record.folder); }
