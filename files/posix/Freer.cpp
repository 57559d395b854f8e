/*
 * Destroys temporaries on one background thread fed by a locked queue. The first Free builds the
 * queue and starts the thread; program exit sets the stop flag, wakes the thread and joins it.
 */
#include "files/posix/Freer.h"

#include "files/Worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// The thread and what waits for it, made on first use.
class TFreeing {
public:
    TFreeing()
    {
        FStarted = FThread.Start([this] { Run(); });
    }

    ~TFreeing()
    {
        {
            const std::lock_guard lock(FLock);
            FStopping = true;
        }
        FWork.notify_one();
        FThread.Join();
    }

    void Add(std::unique_ptr<TTemporaryFile> temporary)
    {
        // Without a thread, returning destroys the temporary in the caller.
        if (!FStarted) return;
        {
            const std::lock_guard lock(FLock);
            FWaiting.push_back(std::move(temporary));
        }
        FWork.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock lock(FLock);
        for (;;) {
            FWork.wait(lock, [this] { return FStopping || !FWaiting.empty(); });
            // Reached with an empty queue only when stopping, so everything queued before the stop
            // is still freed.
            if (FWaiting.empty()) return;
            std::unique_ptr<TTemporaryFile> next = std::move(FWaiting.front());
            FWaiting.pop_front();
            // The lock is dropped while the file is freed, so a slow one does not hold up Add.
            lock.unlock();
            next.reset();
            lock.lock();
        }
    }

    std::mutex FLock;
    std::condition_variable FWork;
    std::deque<std::unique_ptr<TTemporaryFile>> FWaiting;
    bool FStopping = false;
    bool FStarted = false;
    // Last, so that it stops before the rest goes.
    TWorker FThread;
};

} // namespace

void TFreer::Free(std::unique_ptr<TTemporaryFile> temporary)
{
    static TFreeing freeing;
    freeing.Add(std::move(temporary));
}
