// The byte search under the engine: glibc's memmem against FindBytesPortable,
// which stands in for it where the C library has none (Windows). Each case
// searches a whole 64 MiB text for a needle it does not hold, as a run does
// on a file without the search text. Argument: 0 memmem, 1 FindBytesPortable.
#include "bench/BenchText.h"
#include "text/ByteSearch.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr std::size_t MiB = 1024 * 1024;

const AnsiString& Html()
{
    static const AnsiString text = MakeBenchText(64 * MiB, 0);
    return text;
}

const AnsiString& Letters()
{
    static const AnsiString text(64 * MiB, 'a');
    return text;
}

// A stretch of the text with its last byte changed: every byte but one
// matches somewhere, and its first and last bytes are common ones.
AnsiString NearMiss(std::size_t length)
{
    AnsiString needle = Html().substr(1000, length);
    needle.back() = '#';
    return needle;
}

void Search(benchmark::State& state, const AnsiString& text, const AnsiString& needle)
{
    const bool portable = state.range(0) == 1;
    for (auto _ : state) {
        const void* hit = portable ? FindBytesPortable(text.data(), text.size(), needle.data(), needle.size())
                                   : ::memmem(text.data(), text.size(), needle.data(), needle.size());
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Search_OneByte(benchmark::State& state) { Search(state, Html(), "\x01"); }
void BM_Search_TwoRareBytes(benchmark::State& state) { Search(state, Html(), "q~"); }
void BM_Search_CommonPair(benchmark::State& state) { Search(state, Html(), "e#"); }
void BM_Search_BenchNeedle(benchmark::State& state) { Search(state, Html(), BenchNeedle); }
void BM_Search_Word(benchmark::State& state) { Search(state, Html(), "dolore magna aliquam"); }
void BM_Search_NearMiss64(benchmark::State& state) { Search(state, Html(), NearMiss(64)); }
void BM_Search_NearMiss1000(benchmark::State& state) { Search(state, Html(), NearMiss(1000)); }
void BM_Search_PeriodicWorstCase(benchmark::State& state)
{
    Search(state, Letters(), AnsiString(100, 'a') + "b" + AnsiString(100, 'a'));
}

} // namespace

BENCHMARK(BM_Search_OneByte)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_TwoRareBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_CommonPair)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_BenchNeedle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Word)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_NearMiss64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_NearMiss1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_PeriodicWorstCase)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
