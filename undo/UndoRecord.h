#pragma once

#include "files/FileKey.h"
#include "text/AnsiString.h"

#include <cstdint>
#include <optional>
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
    // What the name held before the run, and what the run left there, each
    // with the SHA-256 digest of its bytes (hexadecimal; "" where the record
    // holds none: an older record's original, a removal's left).
    TFileKey original;
    TFileKey left;
    AnsiString originalDigest;
    AnsiString digest;
    // The save never took its name (it failed): the name holds what it did.
    bool dropped = false;
    // For a file rewritten in place: whether its rewrite came to its end.
    bool rewritten = false;
};

// The undo record of one run: where, when, what it replaced, and every name
// it changed, in the order they changed.
struct TUndoRecord {
    // The record's folder in the store; its name sorts as the runs came.
    AnsiString folder;
    // Whether its first lines could be read; a damaged record holds nothing
    // else but its folder.
    bool readable = true;
    // The lines that could not be read and were left out.
    std::size_t damaged = 0;
    AnsiString directory;
    TFileKey directoryKey;
    // Seconds since 1970, UTC.
    std::int64_t time = 0;
    // When the record's file last changed, as the store read it (seconds
    // since 1970); none where the file could not be opened.
    std::optional<std::int64_t> modified;
    AnsiString search;
    AnsiString replace;
    // For an undo's own record: the folder of the record it undid.
    AnsiString undoes;
    std::vector<TUndoEntry> entries;
    // Whether the run ended (a killed run's record has no end), and whether
    // it did all it was to do (it was not stopped, no file failed).
    bool complete = false;
    bool whole = false;
    // Where the record stops covering the run, which went on without it:
    // the first name it does not cover, and why.
    AnsiString stopsAt;
    AnsiString stopReason;

    // The number of the run's own files (not backups) it holds that took
    // their names.
    std::size_t Files() const;

    // The id a user gives for it: the sequence number in its folder's name
    // (the folder's name itself for an older record's).
    AnsiString Id() const;

    // The bytes its kept files hold.
    std::uint64_t KeptBytes() const;

    // The record's first lines, before any entry.
    AnsiString Header() const;

    // One entry's line.
    static AnsiString Line(const TUndoEntry& entry);

    // The line that closes the record of a run that ended, whole or not.
    static AnsiString EndLine(bool whole);

    // The line that tells that the save of the last entry of name never
    // took its name.
    static AnsiString DroppedLine(const AnsiString& name);

    // The line that tells that the rewrite in place of the last entry of
    // name came to its end.
    static AnsiString RewrittenLine(const AnsiString& name);

    // The line that tells where the record stops covering the run.
    static AnsiString StopsLine(const AnsiString& name, const AnsiString& reason);

    // The record that text holds: its entries, each line that is not one
    // (a write cut short, a kill) skipped and counted. Throws Exception
    // naming path where its first lines are no record's.
    static TUndoRecord Parse(const AnsiString& text, const AnsiString& path);
};
