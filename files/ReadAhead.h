#pragma once

#include "text/AnsiString.h"
#include "files/Directory.h"
#include "files/SourceFile.h"
#include "files/Worker.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <string_view>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Small files of a run opened, read and judged on a pool of helper threads
// ahead of their turn, so that the run's thread spends its time on the
// files that need it, in the order of the list. What it hands over is only
// ever used where reading at the turn would give the same (see
// TSourceFile::StillCurrent); anything else, a failure included, is left to
// the turn's own open, which reports it as always.
class TReadAhead {
public:
    // Whether the run has nothing to do with a file that holds bytes; asked on
    // the helpers' threads, so it must be safe to call there.
    using TNothingToDo = std::function<bool(std::string_view bytes)>;

    // Reads files of directory of at most Largest bytes, on as many helpers
    // as the machine has cores besides the run's (at most MostHelpers); with
    // none, Take always finds nothing. A file read ahead is judged by
    // nothingToDo, when given, and one that needs nothing is closed at once.
    // For a run of files entries, no more helpers than one for every
    // FilesPerHelper of them: a run over a tree starts one for each of its
    // directories, which would otherwise spend more on threads than on reads.
    explicit TReadAhead(const TDirectory& directory, TNothingToDo nothingToDo = {},
                        std::size_t files = static_cast<std::size_t>(-1));
    // Stops the helpers; what they read is dropped.
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // How far ahead of its turn a file is asked for, the largest read, the
    // most helpers, and the most bytes held for files that the run will
    // read at their turn: the helpers wait beyond it.
    static constexpr std::size_t Window = 256;
    static constexpr std::size_t Largest = std::size_t{1} << 20;
    static constexpr unsigned MostHelpers = 16;
    static constexpr std::size_t FilesPerHelper = 32;
    static constexpr std::size_t MostHeld = std::size_t{16} << 20;

    // Asks for the files of entries first, first + 1, ... (names) to be
    // read, all at once: the helpers are woken once for the lot. The files
    // asked for and not yet taken span at most Window + 1 entries; those
    // beyond are left to their turn.
    void Want(std::size_t first, const std::vector<AnsiString>& names);

    // The file of entry index, read ahead under name and still current, or
    // null; the entries before it are dropped. Waits for a read under way;
    // one not begun is dropped. Tells in nothingToDo whether the file was
    // found to need nothing, and then returns null: while the run has
    // changed nothing in the directory (see TDirectory::Changes) that is
    // taken without a second look at its name, since only the run's own
    // saves are ordered with its reads.
    std::unique_ptr<TSourceFile> Take(std::size_t index, const AnsiString& name, bool* nothingToDo = nullptr);

    // Forgets the file of entry index, named name, which the run leaves
    // alone: a read under way is waited for, its file closed.
    void Drop(std::size_t index, const AnsiString& name);

private:
    // A slot goes from Empty to Wanted on the run's thread, to Reading and
    // Done on a helper's, and back to Empty on the run's.
    enum TState : int { Empty, Wanted, Reading, Done };
    struct TRead {
        std::atomic<int> state = Empty;
        AnsiString name;
        // What the helper found; a file the run left here is freed by the
        // helper that takes the slot next.
        std::unique_ptr<TSourceFile> file;
        bool nothingToDo = false;
    };
    static constexpr std::size_t Slots = Window + 1;

    TRead& Slot(std::size_t index) { return FReads[index % Slots]; }
    // For a helper: the next entry wanted, now Reading; false where there is
    // none or too much is held.
    bool Claim(std::size_t& index);
    // Waits for the slot's read under way, if any: Done, or Empty where it
    // was not begun and is dropped.
    int Settled(std::size_t index);
    // Wakes the helpers that wait for work or room.
    void Wake();
    void Run();

    const TDirectory& FDirectory;
    const TNothingToDo FNothingToDo;
    // Entries from FFirst (the turn) to FEnd are asked for, in a ring; the
    // helpers begin each in turn from FNext on.
    std::unique_ptr<TRead[]> FReads;
    std::atomic<std::size_t> FFirst = 0;
    std::atomic<std::size_t> FNext = 0;
    std::atomic<std::size_t> FEnd = 0;
    // Bytes read and held for the run's thread.
    std::atomic<std::size_t> FHeld = 0;
    // Changes whenever the helpers may find work or room again.
    std::atomic<unsigned> FTick = 0;
    std::atomic<bool> FStopping = false;
    // Only who must wait takes the lock: the helpers for FTick to change,
    // the run's thread for the read of entry FAwaited.
    std::mutex FSleep;
    std::condition_variable FWork;
    std::condition_variable FDone;
    std::atomic<std::size_t> FAwaited = Nobody;
    static constexpr std::size_t Nobody = ~std::size_t{0};
    std::vector<std::unique_ptr<TWorker>> FHelpers;
};
