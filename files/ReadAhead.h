#pragma once

#include "text/AnsiString.h"
#include "files/Directory.h"
#include "files/SourceFile.h"
#include "files/Worker.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string_view>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Small files of a run opened and read on helper threads ahead of their
// turn, so that the run's thread spends its time on the text. What it hands
// over is only ever used where reading at the turn would give the same (see
// TSourceFile::StillCurrent); anything else, a failure included, is left to
// the turn's own open, which reports it as always.
class TReadAhead {
public:
    // Whether the run has nothing to do with a file that holds bytes; asked on
    // the helpers' threads, so it must be safe to call there.
    using TNothingToDo = std::function<bool(std::string_view bytes)>;

    // Reads files of directory of at most Largest bytes, with a few threads
    // where the machine has the cores; with none, Take always finds nothing.
    // A file read ahead is judged by nothingToDo, when given.
    explicit TReadAhead(const TDirectory& directory, TNothingToDo nothingToDo = {});
    // Stops the helpers; what they read is dropped.
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // How far ahead of its turn a file is asked for, and the largest read.
    static constexpr std::size_t Window = 16;
    static constexpr std::size_t Largest = std::size_t{1} << 20;

    // Asks for the files of entries first, first + 1, ... (names) to be
    // read, all at once: the helpers are woken once for the lot.
    void Want(std::size_t first, const std::vector<AnsiString>& names);

    // The file of entry index, read ahead under name and still current, or
    // null. Waits for a read under way; one not begun is dropped. Tells in
    // nothingToDo whether the file was found to need nothing.
    std::unique_ptr<TSourceFile> Take(std::size_t index, const AnsiString& name, bool* nothingToDo = nullptr);

    // Forgets the file of entry index, which the run leaves alone: a read
    // under way is waited for and closed.
    void Drop(std::size_t index);

    // Closes file later on a helper's thread, when one is about anyway (on
    // Windows at once, so that it keeps no later save from its name).
    void Dispose(std::unique_ptr<TSourceFile> file);

private:
    struct TRead {
        AnsiString name;
        std::unique_ptr<TSourceFile> file;
        bool done = false;
        bool nothingToDo = false;
    };

    // The read of entry index, once done; none where it was not begun.
    std::optional<TRead> Claim(std::size_t index);
    void Run();

    const TDirectory& FDirectory;
    const TNothingToDo FNothingToDo;
    std::mutex FLock;
    // The helpers wait for work, the run's thread for a read under way.
    std::condition_variable FWork;
    std::condition_variable FDone;
    bool FTaking = false;
    std::deque<std::size_t> FWanted;
    std::map<std::size_t, TRead> FReads;
    std::vector<std::unique_ptr<TSourceFile>> FDisposed;
    bool FStopping = false;
    std::vector<std::unique_ptr<TWorker>> FHelpers;
};
