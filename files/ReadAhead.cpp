#include "files/ReadAhead.h"

#include "files/Descriptors.h"

#include <algorithm>
#include <utility>

TReadAhead::TReadAhead(const TDirectory& directory, TNothingToDo nothingToDo, std::size_t files)
    : FDirectory(directory), FNothingToDo(std::move(nothingToDo)), FReads(new TRead[Slots])
{
    // A dry run reads some files as the run's earlier saves would have left
    // them, which only the turn's own open knows.
    if (directory.IsDryRun()) return;
    // Files read ahead are held open until their turn: only where descriptors
    // are plenty.
    if (FreeDescriptors() < 4 * Window) return;
    // Opening and reading wait on the system: the looks at the next files go
    // on beside the run's thread on the other cores.
    const unsigned cores = TWorker::Cores();
    const std::size_t wanted = files / FilesPerHelper + (files % FilesPerHelper != 0);
    const unsigned helpers =
        static_cast<unsigned>(std::min<std::size_t>({MostHelpers, cores > 1 ? cores - 1 : 0, wanted}));
    for (unsigned i = 0; i < helpers; ++i) {
        auto helper = std::make_unique<TWorker>();
        if (!helper->Start([this] { Run(); })) break;
        FHelpers.push_back(std::move(helper));
    }
}

TReadAhead::~TReadAhead()
{
    FStopping = true;
    Wake();
    FHelpers.clear();
}

void TReadAhead::Wake()
{
    {
        const std::lock_guard lock(FSleep);
        FTick.fetch_add(1);
    }
    FWork.notify_all();
}

void TReadAhead::Want(std::size_t first, const std::vector<AnsiString>& names)
{
    if (FHelpers.empty() || names.empty()) return;
    // Every slot before FFirst + Slots is empty: its earlier entry was taken
    // or dropped.
    const std::size_t ring = FFirst.load() + Slots;
    std::size_t end = FEnd.load();
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::size_t index = first + k;
        if (index < end) continue;
        if (index >= ring) break;
        TRead& read = Slot(index);
        read.name = names[k];
        read.state.store(Wanted, std::memory_order_release);
        end = index + 1;
    }
    FEnd.store(end);
    Wake();
}

int TReadAhead::Settled(std::size_t index)
{
    TRead& read = Slot(index);
    int state = Wanted;
    if (read.state.compare_exchange_strong(state, Empty)) return Empty;
    if (state != Reading) return state;
    // The helper that reads it tells once it is done, seeing FAwaited.
    FAwaited = index;
    {
        std::unique_lock lock(FSleep);
        FDone.wait(lock, [&] { return read.state.load() != Reading; });
    }
    FAwaited = Nobody;
    return read.state.load();
}

std::unique_ptr<TSourceFile> TReadAhead::Take(std::size_t index, const AnsiString& name, bool* nothingToDo)
{
    if (nothingToDo) *nothingToDo = false;
    if (FHelpers.empty()) return nullptr;
    const std::size_t end = FEnd.load();
    const bool full = FHeld.load() >= MostHeld;
    // Entries passed over (the list changed under the run) are dropped.
    for (std::size_t passed = FFirst.load(); passed < index && passed < end; ++passed) {
        TRead& read = Slot(passed);
        if (Settled(passed) == Done && read.file && !read.nothingToDo) FHeld -= read.file->Size();
        read.state.store(Empty);
    }
    if (index >= end) {
        FFirst = std::max(FFirst.load(), index);
        return nullptr;
    }
    TRead& read = Slot(index);
    const int state = Settled(index);
    std::unique_ptr<TSourceFile> file;
    bool none = false;
    if (state == Done && read.name == name) {
        none = read.nothingToDo;
        // A file found to need nothing was decided from what it held when
        // read; before the run's first change in the directory it holds the
        // same. After one, it is looked at again where its helper kept it
        // (closed, where a change had come by then), else opened afresh.
        if (!none || FDirectory.Changes() != 0) file = std::move(read.file);
        else if (nothingToDo) *nothingToDo = true;
    }
    if (file && !none) FHeld -= file->Size();
    read.state.store(Empty);
    FFirst = index + 1;
    if (full && FHeld.load() < MostHeld) Wake();
    if (!file || !file->StillCurrent(name)) return nullptr;
    if (!none) return file;
    if (nothingToDo) *nothingToDo = true;
    return nullptr;
}

void TReadAhead::Drop(std::size_t index, const AnsiString& name) { Take(index, name, nullptr); }

bool TReadAhead::Claim(std::size_t& index)
{
    if (FHeld.load() >= MostHeld) return false;
    std::size_t next = FNext.load();
    for (;;) {
        const std::size_t at = std::max(next, FFirst.load());
        if (at >= FEnd.load()) return false;
        if (!FNext.compare_exchange_weak(next, at + 1)) continue;
        int wanted = Wanted;
        if (Slot(at).state.compare_exchange_strong(wanted, Reading, std::memory_order_acquire)) {
            index = at;
            return true;
        }
        next = at + 1;
    }
}

void TReadAhead::Run()
{
    for (;;) {
        const unsigned tick = FTick.load();
        if (FStopping) return;
        std::size_t index;
        if (!Claim(index)) {
            std::unique_lock lock(FSleep);
            FWork.wait(lock, [&] { return FTick.load() != tick; });
            continue;
        }
        TRead& read = Slot(index);
        read.file.reset();
        std::unique_ptr<TSourceFile> file = TSourceFile::ReadAhead(FDirectory, read.name, Largest);
        const bool nothingToDo = file && FNothingToDo && FNothingToDo(file->Ahead());
        // Only what the file was found to hold is kept of one that needs
        // nothing: its descriptor and content go now, on this thread, and
        // the file too while the run has changed nothing (its turn opens it
        // afresh where a change came meanwhile).
        if (nothingToDo) file->Release();
        else if (file) FHeld += file->Size();
        if (nothingToDo && FDirectory.Changes() == 0) file.reset();
        read.file = std::move(file);
        read.nothingToDo = nothingToDo;
        read.state.store(Done);
        if (FAwaited.load() == index) {
            const std::lock_guard lock(FSleep);
            FDone.notify_one();
        }
    }
}
