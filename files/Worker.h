#pragma once

#include <functional>
#include <pthread.h>

// A thread with a small stack, for the file layer's helpers, which only wait
// on system calls: where the address space is tight (a low RLIMIT_AS), a
// thread that cannot be had is no error, the caller does the work itself.
class TWorker {
public:
    TWorker() = default;
    // Joins the thread if it runs.
    ~TWorker();
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // Runs work on a new thread; false, with nothing started, when no thread
    // can be made.
    bool Start(std::function<void()> work);

    // Waits for the thread's end, if it was started.
    void Join();

    // The cores the process may run on (its affinity, where the system has
    // one), at least 1.
    static unsigned Cores();

private:
    static void* Main(void* self);

    std::function<void()> FWork;
    pthread_t FThread{};
    bool FRunning = false;
};
