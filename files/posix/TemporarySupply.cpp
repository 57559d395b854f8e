#include "files/posix/TemporarySupply.h"

#include <utility>

TTemporarySupply::TTemporarySupply(int dirFd, mode_t mode) : FDirFd(dirFd), FMode(mode) {}

TTemporarySupply::~TTemporarySupply()
{
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWanted.notify_one();
    FMaker.Join();
}

std::unique_ptr<TTemporaryFile> TTemporarySupply::Take()
{
    std::unique_lock lock(FLock);
    if (!FStarted) {
        // A run that saves nothing makes none: the first save makes its own.
        FStarted = true;
        lock.unlock();
        // Without a thread, none is ever ready.
        (void)FMaker.Start([this] { Run(); });
        return nullptr;
    }
    if (FReady.empty()) return nullptr;
    std::unique_ptr<TTemporaryFile> file = std::move(FReady.front());
    FReady.pop_front();
    // The maker is woken for several at a time.
    const bool low = FReady.size() <= Ready / 2;
    lock.unlock();
    if (low) FWanted.notify_one();
    return file;
}

void TTemporarySupply::Run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FWanted.wait(lock, [this] { return FStopping || FReady.size() <= Ready / 2; });
        if (FStopping) return;
        while (!FStopping && FReady.size() < Ready) {
            lock.unlock();
            std::unique_ptr<TTemporaryFile> file = TTemporaryFile::Anonymous(FDirFd, FMode);
            lock.lock();
            // Where none can be made, the run's own attempts say why.
            if (!file) return;
            FReady.push_back(std::move(file));
        }
    }
}
