#include "files/ReadAhead.h"

#include "files/Descriptors.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {

// Opening and reading wait on the system more than they compute: a few
// helpers keep the run's thread supplied; one core is left to the run.
constexpr unsigned MostHelpers = 4;

// A file that the run is done with is closed on a helper's thread, out of
// the run's way, except on Windows, where a file held open would keep a
// later save of the run from taking its name.
#if defined(_WIN32)
constexpr bool CloseOnHelpers = false;
#else
constexpr bool CloseOnHelpers = true;
#endif

} // namespace

TReadAhead::TReadAhead(const TDirectory& directory, TNothingToDo nothingToDo)
    : FDirectory(directory), FNothingToDo(std::move(nothingToDo))
{
    // A dry run reads some files as the run's earlier saves would have left
    // them, which only the turn's own open knows.
    if (directory.IsDryRun()) return;
    // Files read ahead are held open: only where descriptors are plenty.
    if (FreeDescriptors() < 8 * Window) return;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned helpers = std::min(MostHelpers, cores > 1 ? cores - 1 : 0);
    for (unsigned i = 0; i < helpers; ++i) {
        auto helper = std::make_unique<TWorker>();
        if (!helper->Start([this] { Run(); })) break;
        FHelpers.push_back(std::move(helper));
    }
}

TReadAhead::~TReadAhead()
{
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWork.notify_all();
    FHelpers.clear();
}

void TReadAhead::Want(std::size_t first, const std::vector<AnsiString>& names)
{
    if (FHelpers.empty() || names.empty()) return;
    {
        const std::lock_guard lock(FLock);
        for (std::size_t k = 0; k < names.size(); ++k)
            if (FReads.try_emplace(first + k, TRead{names[k], nullptr, false}).second) FWanted.push_back(first + k);
    }
    FWork.notify_all();
}

std::optional<TReadAhead::TRead> TReadAhead::Claim(std::size_t index)
{
    std::unique_lock lock(FLock);
    const auto found = FReads.find(index);
    if (found == FReads.end()) return std::nullopt;
    const auto waiting = std::find(FWanted.begin(), FWanted.end(), index);
    if (waiting != FWanted.end()) {
        FWanted.erase(waiting);
        FReads.erase(found);
        return std::nullopt;
    }
    FTaking = true;
    FDone.wait(lock, [&] { return found->second.done; });
    FTaking = false;
    TRead read = std::move(found->second);
    FReads.erase(found);
    return read;
}

std::unique_ptr<TSourceFile> TReadAhead::Take(std::size_t index, const AnsiString& name, bool* nothingToDo)
{
    if (nothingToDo) *nothingToDo = false;
    std::optional<TRead> read = Claim(index);
    if (!read || !read->file || read->name != name || !read->file->StillCurrent(name)) return nullptr;
    if (nothingToDo) *nothingToDo = read->nothingToDo;
    return std::move(read->file);
}

void TReadAhead::Drop(std::size_t index) { Claim(index); }

void TReadAhead::Dispose(std::unique_ptr<TSourceFile> file)
{
    if (!CloseOnHelpers || FHelpers.empty()) return;
    // No helper is woken for it: the next files asked for wake them.
    const std::lock_guard lock(FLock);
    FDisposed.push_back(std::move(file));
}

void TReadAhead::Run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FWork.wait(lock, [this] { return FStopping || !FWanted.empty(); });
        if (FStopping) return;
        if (!FDisposed.empty()) {
            std::vector<std::unique_ptr<TSourceFile>> disposed = std::move(FDisposed);
            FDisposed.clear();
            lock.unlock();
            disposed.clear();
            lock.lock();
            continue;
        }
        const std::size_t index = FWanted.front();
        FWanted.pop_front();
        const AnsiString name = FReads.at(index).name;
        lock.unlock();
        std::unique_ptr<TSourceFile> file = TSourceFile::ReadAhead(FDirectory, name, Largest);
        const bool nothingToDo = file && FNothingToDo && FNothingToDo(file->Ahead());
        lock.lock();
        TRead& read = FReads.at(index);
        read.file = std::move(file);
        read.nothingToDo = nothingToDo;
        read.done = true;
        if (FTaking) FDone.notify_one();
    }
}
