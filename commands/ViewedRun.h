#pragma once

#include "commands/RunView.h"

// A run's observer that shows the run in a window's view (its progress box
// and Cancel), for observers that do more with what they are told.
class TViewedRun : public TRunObserver {
public:
    explicit TViewedRun(TRunView& view) : FView(view) {}

    bool StopRequested(std::size_t index) override { return FView.StopRequested(index); }
    void FileStarting(std::size_t index, std::size_t count) override { FView.FileStarting(index, count); }
    void EntryRead(std::size_t index, const AnsiString& name) override { FView.EntryRead(index, name); }
    void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size) override
    {
        FView.FileProgress(index, done, size);
    }
    void FileDone(std::size_t index, const TFileResult& result) override { FView.FileDone(index, result); }

protected:
    TRunView& FView;
};
