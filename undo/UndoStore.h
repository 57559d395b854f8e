#pragma once

#include "files/Directory.h"
#include "files/FileKey.h"
#include "text/AnsiString.h"
#include "undo/UndoRecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The undo records of the user's runs, each a folder of the store's folder
// holding its record and the bytes of what the run replaced. The store is
// opened once, and everything in it is reached from there. Prune keeps the
// last MostRuns runs, none older than MostDays days, and no more bytes than
// Limit(), the oldest going first, but never one that a run or an undo
// still needs.
class TUndoStore {
public:
    static constexpr std::size_t MostRuns = 20;
    static constexpr std::uint64_t MostBytes = std::uint64_t{2} << 30;
    static constexpr std::int64_t MostDays = 30;

    // The store in folder, made where it is missing, private to the user.
    // Throws Exception naming it where it cannot be made or opened, or where
    // it is not the user's own or others may write to it.
    explicit TUndoStore(AnsiString folder);
    ~TUndoStore();

    // Whether folder holds a store already; looking makes none, so that
    // one who only looks for runs to undo gets no state folder.
    static bool IsIn(const AnsiString& folder);

    const AnsiString& Folder() const { return FFolder; }

    // The store held open, for the records' writer.
    const TDirectory& Directory() const { return *FDirectory; }

    // The records kept, the oldest first: one whose first lines cannot be
    // read among them, as damaged (readable false).
    std::vector<TUndoRecord> Records() const;

    // The record that an undo over the directory of identity directory (any
    // directory where it is null) takes back: the last run over it that
    // changed a file; where that run is an undo cut short (killed, stopped,
    // a file failed) and the run it undid is still kept, that run, so that
    // its undo is finished rather than undone.
    std::optional<TUndoRecord> ToUndo(const TFileKey* directory) const;

    // The record of id (see TUndoRecord::Id), where it is kept and readable.
    std::optional<TUndoRecord> Find(const AnsiString& id) const;

    // Why record cannot be undone now, for the user: a later kept run over
    // its directory (but an undo of record itself cut short) changed one of
    // its names. Empty where it can.
    AnsiString Blocked(const TUndoRecord& record) const;

    // The most bytes a record may hold: MostBytes, a tenth of the free space
    // where the store is, and what leaves a tenth of that file system's room
    // free, whichever is least.
    std::uint64_t Limit() const;

    // The size of the blocks of the store's file system, which a file takes
    // whole.
    std::uint64_t Block() const;

    // Makes a new record's folder, named after every folder of the store
    // (by a sequence number, not a clock): its name.
    AnsiString NewFolder() const;

    // The record folder name of the store, opened.
    std::unique_ptr<TDirectory> OpenFolder(const AnsiString& name) const;

    // Removes the records older than MostDays days at now (seconds since
    // 1970), then the oldest until no more than MostRuns are kept and they
    // hold no more than Limit(), but none of keep (folder names). A record's
    // age is its own time stamp; for a run that has not ended (killed, or
    // running still) the later of that and its file's last change, and for
    // a damaged record that change alone; one whose file cannot be opened
    // has no age. A record that a younger undo cut short takes back is as
    // young as that undo, which its next undo finishes from it.
    void Prune(const std::vector<AnsiString>& keep, std::int64_t now) const;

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
    std::unique_ptr<TDirectory> FDirectory;
};
