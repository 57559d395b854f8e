#include "files/NameReader.h"

#include "text/Exception.h"
#include "files/ListFiles.h"

#include <exception>
#include <utility>

namespace {

// The first batch comes at once, so that the list shows rows at once; later
// ones at most this often, or when they hold as many names as were handed
// on before, so that merging them costs the reading's owner little.
constexpr std::size_t FirstBatch = 512;
constexpr auto BatchInterval = std::chrono::milliseconds(100);

} // namespace

TNameReader::TNameReader(std::unique_ptr<TDirectory> directory, const AnsiString& mask, std::function<void()> wake)
    : FDirectory(std::move(directory)), FMask(mask), FWake(std::move(wake))
{
    if (!FThread.Start([this] { Read(); })) Read();
}

TNameReader::~TNameReader()
{
    FStop = true;
    FThread.Join();
}

TNameReader::TBatches TNameReader::Take()
{
    const std::lock_guard<std::mutex> hold(FLock);
    return std::exchange(FReady, TBatches());
}

void TNameReader::Finish() { FThread.Join(); }

bool TNameReader::Done()
{
    const std::lock_guard<std::mutex> hold(FLock);
    return FEnded && FReady.batches.empty() && !FReady.failed;
}

void TNameReader::Read()
{
    TNameList batch;
    bool failed = false;
    FLastHanded = std::chrono::steady_clock::now();
    try {
        EachFile(*FDirectory, FMask, [&](std::string_view name) {
            batch.Add(name);
            const std::size_t count = batch.Count();
            if (count >= FirstBatch && count % 256 == 0 &&
                (FHanded == 0 || count >= FHanded || std::chrono::steady_clock::now() - FLastHanded >= BatchInterval))
                HandOn(batch, false);
            return !FStop;
        });
    } catch (const std::exception&) {
        // Our Exception, or memory run out: no listing, and the thread ends.
        failed = true;
    }
    FDirectory.reset();
    if (failed) batch.Clear();
    {
        const std::lock_guard<std::mutex> hold(FLock);
        if (failed) FReady = {{}, true};
    }
    HandOn(batch, true);
}

void TNameReader::HandOn(TNameList& batch, bool last)
{
    batch.Sort();
    FHanded += batch.Count();
    FLastHanded = std::chrono::steady_clock::now();
    bool woken;
    {
        const std::lock_guard<std::mutex> hold(FLock);
        // The owner's thread has not taken the last batch yet: it takes this
        // one with it. The end is told whatever waits.
        woken = !last && (!FReady.batches.empty() || FReady.failed);
        if (batch.Count() > 0) FReady.batches.push_back(std::move(batch));
        batch = TNameList();
        FEnded = last;
    }
    if (!woken && FWake) FWake();
}
