#pragma once

#include "files/posix/TemporaryFile.h"
#include "files/Worker.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <sys/types.h>

// Temporaries without a name (O_TMPFILE) for one directory, made ahead of
// need on a thread of their own: making a file may take long where the file
// system searches for a free inode (ext4 without a journal passes over the
// recently freed ones), and the run's thread need not wait for that. Those
// not taken vanish when the supply goes, as they have no name.
class TTemporarySupply {
public:
    // For the directory dirFd, the files with mode less the umask. Nothing is
    // made before the first Take.
    TTemporarySupply(int dirFd, mode_t mode);
    // Stops making them and closes those not taken.
    ~TTemporarySupply();
    TTemporarySupply(const TTemporarySupply&) = delete;
    TTemporarySupply& operator=(const TTemporarySupply&) = delete;

    // A temporary made ahead, or null where none is ready or none can be
    // made: the caller makes its own then, and meets any error itself.
    std::unique_ptr<TTemporaryFile> Take();

private:
    // How many are kept ready.
    static constexpr std::size_t Ready = 16;

    void Run();

    const int FDirFd;
    const mode_t FMode;
    std::mutex FLock;
    std::condition_variable FWanted;
    std::deque<std::unique_ptr<TTemporaryFile>> FReady;
    bool FStarted = false;
    bool FStopping = false;
    TWorker FMaker;
};
