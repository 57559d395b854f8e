// TStringList on a 64 MiB file: read and loaded, Text read and set, written
// back. Argument:
// 0 for a file with CR LF line ends (kept as loaded), 1 for LF-only line ends
// (every one rewritten).
#include "bench/BenchText.h"
#include "files/FileIO.h"
#include "text/StringList.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t FileSize = 64 * 1024 * 1024;

AnsiString LineBreak(const benchmark::State& state) { return state.range(0) ? "\n" : "\r\n"; }

struct TFixture {
    // Must stay declared before file, whose initializer calls directory.File(); members are
    // initialized in the order of declaration.
    TBenchDirectory directory;
    AnsiString file = directory.File("page.htm");
    explicit TFixture(const AnsiString& lineBreak) { WriteWholeFile(file, MakeBenchText(FileSize, 1000, lineBreak)); }
};

// Throughput is counted against the nominal FileSize, although the made text runs slightly past
// it.
void SetBytes(benchmark::State& state) { state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize)); }

void BM_StringList_ReadAndSetText(benchmark::State& state)
{
    const TFixture fixture(LineBreak(state));
    TStringList list;
    // The read from disk is timed together with SetText; BM_StringList_SetText times the latter
    // without it.
    for (auto _ : state) list.SetText(ReadWholeFile(fixture.file));
    SetBytes(state);
}

void BM_StringList_CopyText(benchmark::State& state)
{
    const TFixture fixture(LineBreak(state));
    TStringList list;
    // Loaded once outside the loop, so that only the copying of the text is timed.
    list.SetText(ReadWholeFile(fixture.file));
    for (auto _ : state) {
        AnsiString text = list.Text();
        benchmark::DoNotOptimize(text.data());
    }
    SetBytes(state);
}

void BM_StringList_SetText(benchmark::State& state)
{
    const AnsiString text = MakeBenchText(FileSize, 1000, LineBreak(state));
    TStringList list;
    for (auto _ : state) {
        state.PauseTiming();
        // SetText takes over the string it is given, so each iteration needs a fresh copy, made
        // while the clock is paused.
        AnsiString copy = text;
        state.ResumeTiming();
        list.SetText(std::move(copy));
    }
    SetBytes(state);
}

void BM_StringList_WriteView(benchmark::State& state)
{
    const TFixture fixture(LineBreak(state));
    TStringList list;
    list.SetText(ReadWholeFile(fixture.file));
    // Overwrites the file the list was loaded from; the list is not reloaded, so every iteration
    // writes the same bytes.
    for (auto _ : state) WriteWholeFile(fixture.file, list.View());
    SetBytes(state);
}

} // namespace

BENCHMARK(BM_StringList_ReadAndSetText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Only the CR LF case is run, since loading turns LF-only ends into CR LF and the list would hold
// the same text for both.
BENCHMARK(BM_StringList_CopyText)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringList_SetText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringList_WriteView)->Arg(0)->Unit(benchmark::kMillisecond);
