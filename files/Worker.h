#pragma once

#include <functional>
#include <pthread.h>

// A thread with a small stack, for the file layer's helpers, which only wait
// on system calls: where the address space is tight (a low RLIMIT_AS), a
// thread that cannot be had is no error, the caller does the work itself.
// A thread whose work has ended waits a while for the next worker's: a run
// over a tree starts its helpers anew in each directory.
class TWorker {
public:
    TWorker() = default;
    // Joins the thread if it runs.
    ~TWorker();
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // Runs work on a thread of its own (one left waiting by an earlier
    // worker, or a new one); false, with nothing started, when no thread can
    // be had.
    bool Start(std::function<void()> work);

    // Waits for the end of the work, if it was started.
    void Join();

    // The cores the process may run on (its affinity, where the system has
    // one), at least 1.
    static unsigned Cores();

private:
    friend struct TWorkerSeat;
    static void* Main(void* seat);

    std::function<void()> FWork;
    bool FRunning = false;
    // Set, under the threads' lock, once the work has ended.
    bool FDone = false;
};
