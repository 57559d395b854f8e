#pragma once

#include "files/FileKey.h"
#include "text/AnsiString.h"

#include <cstdint>
#include <vector>

// One name a run changed, as its undo record holds it.
struct TUndoEntry {
    enum class TKind {
        // The run replaced a file that held the kept bytes.
        Replaced,
        // The run made a new file (a backup).
        Created,
        // The run removed a file that held the kept bytes.
        Removed,
    };
    TKind kind = TKind::Replaced;
    // A backup the run made or overwrote, not a file of its list.
    bool backup = false;
    // The name in the run's directory.
    AnsiString name;
    // The kept bytes' file in the record's folder ("" for none) and its size.
    AnsiString kept;
    std::uint64_t size = 0;
    bool copied = false;
    // Its permission bits, where the system has them: a removed file is
    // made again with them.
    std::uint32_t mode = 0;
    // What the name held before the run, and what the run left there with
    // the SHA-256 digest of its bytes (hexadecimal).
    TFileKey original;
    TFileKey left;
    AnsiString digest;
};

// The undo record of one run: where, when, what it replaced, and every name
// it changed, in the order they changed.
struct TUndoRecord {
    // The record's folder in the store; its name sorts as the runs came.
    AnsiString folder;
    AnsiString directory;
    TFileKey directoryKey;
    // Seconds since 1970, UTC.
    std::int64_t time = 0;
    AnsiString search;
    AnsiString replace;
    std::vector<TUndoEntry> entries;
    // Whether the run ended (a killed run's record has no end).
    bool complete = false;

    // The number of the run's own files (not backups) it holds.
    std::size_t Files() const;

    // The bytes its kept files hold.
    std::uint64_t KeptBytes() const;

    // The record's first lines, before any entry.
    AnsiString Header() const;

    // One entry's line.
    static AnsiString Line(const TUndoEntry& entry);

    // The line that closes the record of a run that ended.
    static AnsiString EndLine();

    // The record that text holds, its entries up to the first line not
    // whole (a kill may cut the last one). Throws Exception naming path
    // where text is no record.
    static TUndoRecord Parse(const AnsiString& text, const AnsiString& path);
};
