// The Qt Preview window over 10,000 pages of 4 KiB, half of them holding the
// search text, offscreen: from show() until its list is full, against the
// same directory's dry run, the two in turn; and the time until the list
// first shows a row (looked at whenever the window handles its events, which
// is when a user would see it). PREVIEW_EVERY=MS sets PreviewEventsEvery.
#include "bench/BenchText.h"
#include "engine/ReplaceInFiles.h"
#include "files/EntryVector.h"
#include "files/ListFiles.h"
#include "ui/Preview.h"
#include "widgets/Application.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Pages = 10000;

// The directory of the pages, made once, without a flush for each.
AnsiString Pages10000()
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
    AnsiString path = directory.File("");
    path.pop_back();
    return path;
}

// The window's fill, from show() until its list is full; the time until the
// list first shows a row goes to firstRow (ms).
double WindowFill(const AnsiString& path, double& firstRow)
{
    TfrmPreview preview({path, BenchNeedle, BenchReplacement, "*.htm", false});
    const auto start = std::chrono::steady_clock::now();
    firstRow = -1;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (firstRow < 0 && preview.lstFiles->topLevelItemCount() > 0)
            firstRow = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });
    look.start(0);
    preview.show();
    while (preview.Preview().Filling() || preview.Preview().Count() == 0) QCoreApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return preview.lstFiles->topLevelItemCount() == Pages / 2 ? ms : -1;
}

// The same directory's dry run, as swapster-batch --dry-run makes it.
double DryRun(const AnsiString& path)
{
    const auto start = std::chrono::steady_clock::now();
    const TDirectory directory(path, false, true);
    const TEntryVector entries(ListFiles(directory, "*.htm"));
    TStringList list;
    ReplaceInFiles(directory, entries, BenchNeedle, BenchReplacement, false, list, [](const Exception&) {});
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The window's fill and the dry run in turn, each pair's ratio taken, so that
// a machine whose speed drifts meanwhile moves both alike.
void BM_PreviewWindow_FillAgainstDryRun(benchmark::State& state)
{
    const AnsiString path = Pages10000();
    std::vector<double> window, dry, ratios, firstRows;
    for (auto _ : state) {
        double firstRow = 0;
        const double filled = WindowFill(path, firstRow);
        const double dryRun = DryRun(path);
        if (filled < 0) state.SkipWithError("not every page listed");
        window.push_back(filled);
        dry.push_back(dryRun);
        ratios.push_back(filled / dryRun);
        firstRows.push_back(firstRow);
    }
    state.counters["window_ms"] = Median(window);
    state.counters["dry_run_ms"] = Median(dry);
    state.counters["ratio"] = Median(ratios);
    state.counters["first_row_ms"] = Median(firstRows);
    state.counters["first_row_max_ms"] = *std::max_element(firstRows.begin(), firstRows.end());
}

} // namespace

BENCHMARK(BM_PreviewWindow_FillAgainstDryRun)->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const char* every = std::getenv("PREVIEW_EVERY"))
        PreviewEventsEvery = std::chrono::milliseconds(std::atoi(every));
    TApplication application(argc, argv);
    application.Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
