#pragma once

#include "files/FileKey.h"
#include "files/UndoRecord.h"
#include "text/AnsiString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The undo records of the user's runs, each a folder of the store's folder
// holding its record and the bytes of what the run replaced. The store keeps
// the last MostRuns runs, and no more bytes than Limit(), the oldest going
// first.
class TUndoStore {
public:
    static constexpr std::size_t MostRuns = 20;
    static constexpr std::uint64_t MostBytes = std::uint64_t{2} << 30;

    // The store in folder, made where it is missing, private to the user.
    // Throws Exception naming it.
    explicit TUndoStore(AnsiString folder);

    // Whether folder holds a store already; looking makes none, so that
    // one who only looks for runs to undo gets no state folder.
    static bool IsIn(const AnsiString& folder);

    const AnsiString& Folder() const { return FFolder; }

    // The records kept, the oldest first; a folder that holds none (a run
    // that has not kept anything yet) is left out.
    std::vector<TUndoRecord> Records() const;

    // The last record over the directory of identity directory.
    std::optional<TUndoRecord> Last(const TFileKey& directory) const;

    // The last record over any directory.
    std::optional<TUndoRecord> Last() const;

    // The most bytes the records may hold: MostBytes or a tenth of the free
    // space where the store is, whichever is less.
    std::uint64_t Limit() const;

    // Makes room for one more record of at most bytes: the oldest records go
    // until it is one of MostRuns and all fit Limit(). False, removing
    // nothing, where it would not fit even alone.
    bool MakeRoom(std::uint64_t bytes) const;

    // The folder that holds record and what it keeps.
    AnsiString RecordFolder(const TUndoRecord& record) const;

    // Reads the kept bytes of entry of record in pieces, in order, while
    // piece says to go on. Throws Exception naming the file.
    void ReadKept(const TUndoRecord& record, const TUndoEntry& entry,
                  const std::function<bool(std::string_view)>& piece) const;

    // Removes record and what it keeps.
    void Remove(const TUndoRecord& record) const;

private:
    AnsiString FFolder;
};
