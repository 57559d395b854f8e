#pragma once

#include "text/AnsiString.h"
#include "files/Directory.h"
#include "files/NameList.h"
#include "files/Worker.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Reads the names that ListFiles would list on a thread of its own, so that
// a window stays responsive over a directory of millions of files, and hands
// them on while it reads, in sorted batches, to merge into one TNameList.
class TNameReader {
public:
    // What a Take hands on.
    struct TBatches {
        // Sorted batches, each to merge into the names taken before.
        std::vector<TNameList> batches;
        // The directory could not be read: the names taken before are no
        // listing of it.
        bool failed = false;
    };

    // Starts reading directory (held open until the reading ends) under
    // mask. wake is called on the reading thread when a batch waits and none
    // waited before, and once the reading ends; it must only ask the owner's
    // thread to Take. Where no thread can be had, the reading is done here.
    TNameReader(std::unique_ptr<TDirectory> directory, const AnsiString& mask, std::function<void()> wake);
    // Stops the reading and waits for its thread.
    ~TNameReader();
    TNameReader(const TNameReader&) = delete;
    TNameReader& operator=(const TNameReader&) = delete;

    // The batches read since the last Take, in the order to merge them.
    TBatches Take();

    // Waits for the reading to end; a Take then takes the rest.
    void Finish();

    // Whether the reading has ended and every batch is taken.
    bool Done();

private:
    void Read();
    void HandOn(TNameList& batch, bool last);

    std::unique_ptr<TDirectory> FDirectory;
    const AnsiString FMask;
    const std::function<void()> FWake;
    std::atomic<bool> FStop = false;
    std::mutex FLock;
    TBatches FReady;
    bool FEnded = false;
    // Read by the reading thread only.
    std::size_t FHanded = 0;
    std::chrono::steady_clock::time_point FLastHanded;
    TWorker FThread;
};
