// The preview against the dry run it is made of, over 10,000 pages of 4 KiB,
// half of them holding the search text, the two in turn: a preview's list
// filled (the rows, the digest of each changed file's bytes, the window
// brought up to date every PreviewEventsEvery) over a form that only takes
// the rows, with the time to its first row; the directory listed and
// dry-run as swapster-batch --dry-run does. And the peak
// memory of showing one 2 GiB file's changes (1000 occurrences), in a child
// process: BM_Preview_ChangesOfALargeFile.
#include "bench/BenchText.h"
#include "commands/FileChanges.h"
#include "commands/Preview.h"
#include "engine/ReplaceInFiles.h"
#include "files/EntryVector.h"
#include "files/ListFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Pages = 10000;

// The directory of the pages, made once.
const TBenchDirectory& Pages10000()
{
    static const TBenchDirectory directory;
    static const bool made = [] {
        const AnsiString with = MakeBenchText(4096, 3);
        const AnsiString without = MakeBenchText(4096, 0);
        for (int i = 0; i < Pages; ++i) {
            std::FILE* file = std::fopen(directory.File("page" + std::to_string(i) + ".htm").c_str(), "wb");
            const AnsiString& page = i % 2 ? with : without;
            if (file) std::fwrite(page.data(), 1, page.size(), file);
            if (file) std::fclose(file);
        }
        return true;
    }();
    (void)made;
    return directory;
}

AnsiString DirectoryOf(const TBenchDirectory& directory)
{
    AnsiString path = directory.File("");
    path.pop_back();
    return path;
}

// A window that takes the rows and notes when it first had one.
class TRowsOnly : public TPreviewForm {
public:
    TPreview* Preview = nullptr;
    std::size_t Rows = 0;
    std::chrono::steady_clock::time_point FirstRow{};

    void ShowFiles() override
    {
        Rows += Preview->TakeAdded().size();
        if (Rows > 0 && FirstRow == std::chrono::steady_clock::time_point{})
            FirstRow = std::chrono::steady_clock::now();
    }
    void ClearFiles() override { Rows = 0; }
    void HandleEvents() override {}
    void ShowChanges(const TShownParts&) override {}
    void SetReplaceEnabled(bool) override {}
    void SetCancelEnabled(bool) override {}
    void SetTicksEnabled(bool) override {}
    void ShowMessage(const AnsiString&, const AnsiString&) override {}
    bool AskYesNo(const AnsiString&, const AnsiString&) override { return false; }
    std::unique_ptr<TRunView> ShowRun() override { return nullptr; }
};

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A preview's fill and the dry run in turn, each pair's ratio taken, so that
// a machine whose speed drifts meanwhile moves both alike.
void BM_Preview_FillAgainstDryRun(benchmark::State& state)
{
    const AnsiString path = DirectoryOf(Pages10000());
    std::vector<double> fills, dryRuns, ratios, firstRows;
    for (auto _ : state) {
        TRowsOnly form;
        TPreview preview({path, BenchNeedle, BenchReplacement, "*.htm", false}, form);
        form.Preview = &preview;
        auto start = std::chrono::steady_clock::now();
        preview.Fill();
        const double fill = Since(start);
        if (form.Rows != Pages / 2) state.SkipWithError("not every page listed");
        firstRows.push_back(std::chrono::duration<double, std::milli>(form.FirstRow - start).count());
        start = std::chrono::steady_clock::now();
        {
            const TDirectory directory(path, false, true);
            const TEntryVector entries(ListFiles(directory, "*.htm"));
            TStringList list;
            ReplaceInFiles(directory, entries, BenchNeedle, BenchReplacement, false, list, [](const Exception&) {});
        }
        const double dryRun = Since(start);
        fills.push_back(fill);
        dryRuns.push_back(dryRun);
        ratios.push_back(fill / dryRun);
    }
    state.counters["fill_ms"] = Median(fills);
    state.counters["dry_run_ms"] = Median(dryRuns);
    state.counters["ratio"] = Median(ratios);
    state.counters["first_row_ms"] = Median(firstRows);
}

// Follows the one file of a run with changes.
class TShowing : public TRunObserver {
public:
    explicit TShowing(TFileChanges& changes) : FChanges(changes) {}
    TTextWatch* WatchText(std::size_t) override { return &FChanges; }

private:
    TFileChanges& FChanges;
};

void BM_Preview_ChangesOfALargeFile(benchmark::State& state)
{
    constexpr std::size_t Size = std::size_t{2} << 30;
    const TBenchDirectory directory;
    {
        // Written in pieces of 64 MiB, 1000 occurrences in all.
        const AnsiString piece = MakeBenchText(64 << 20, 1000 / 32);
        std::FILE* file = std::fopen(directory.File("big.log").c_str(), "wb");
        for (std::size_t written = 0; file && written < Size; written += piece.size())
            std::fwrite(piece.data(), 1, piece.size(), file);
        if (file) std::fclose(file);
    }
    long peakKiB = 0;
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) {
            TFileChanges changes;
            TShowing showing(changes);
            const TDirectory dir(DirectoryOf(directory), false, true);
            TStringList list;
            ReplaceInFiles(
                dir, TEntryVector({"big.log"}), BenchNeedle, BenchReplacement, false, list,
                [](const Exception&) { ::_exit(2); }, &showing);
            ::_exit(changes.Count() > TFileChanges::MostShown ? 0 : 3);
        }
        int status = 0;
        struct rusage usage {};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the changes were not made");
            break;
        }
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
    }
    state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024;
}

} // namespace

BENCHMARK(BM_Preview_FillAgainstDryRun)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_Preview_ChangesOfALargeFile)->Unit(benchmark::kMillisecond)->Iterations(2);
