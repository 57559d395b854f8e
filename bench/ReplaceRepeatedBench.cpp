// ReplaceRepeated against the literal pass algorithm and against one
// replace-all pass over the same text. Arguments: text size in MiB, number of
// occurrences of BenchNeedle; the SelfFeeding cases replace "a" by "ab".
#include "bench/BenchText.h"
#include "engine/ReplaceRepeated.h"
#include "text/SysUtils.h"
#include "reference/LiteralReplaceRepeated.h"

#include <benchmark/benchmark.h>

#include <map>
#include <utility>

namespace {

constexpr std::size_t MiB = 1024 * 1024;

// Every occurrence replaced in one left-to-right pass, none searched again:
// the least work any replacement over the whole text can do.
AnsiString ReplaceAllOnce(AnsiString text, const AnsiString& oldPattern, const AnsiString& newPattern)
{
    AnsiString result;
    result.reserve(text.size());
    std::size_t done = 0;
    for (std::size_t at; (at = AnsiFind(text, oldPattern, done)) != AnsiString::npos;) {
        result.append(text, done, at - done);
        result.append(newPattern);
        done = at + oldPattern.size();
    }
    result.append(text, done, AnsiString::npos);
    return result;
}

const AnsiString& Text(std::size_t mebibytes, std::size_t occurrences)
{
    static std::map<std::pair<std::size_t, std::size_t>, AnsiString> made;
    AnsiString& text = made[{mebibytes, occurrences}];
    if (text.empty()) text = MakeBenchText(mebibytes * MiB, occurrences);
    return text;
}

enum class TAlgorithm { Engine, Literal, ReplaceAll };

void Run(benchmark::State& state, TAlgorithm algorithm, const AnsiString& oldPattern, const AnsiString& newPattern,
         std::size_t occurrences)
{
    const AnsiString& text = Text(static_cast<std::size_t>(state.range(0)), occurrences);
    std::size_t resultSize = 0;
    for (auto _ : state) {
        // Each algorithm gets its own copy, as ReplaceInFiles hands over a
        // moved one: made untimed, and the same for all so that the allocator
        // sees the same pattern.
        state.PauseTiming();
        AnsiString copy = text;
        state.ResumeTiming();
        AnsiString result;
        if (algorithm == TAlgorithm::Engine) result = ReplaceRepeated(std::move(copy), oldPattern, newPattern);
        else if (algorithm == TAlgorithm::Literal)
            result = LiteralReplaceRepeated(std::move(copy), oldPattern, newPattern);
        else result = ReplaceAllOnce(std::move(copy), oldPattern, newPattern);
        resultSize = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["result_MiB"] = static_cast<double>(resultSize) / MiB;
}

void Needle(benchmark::State& state, TAlgorithm algorithm)
{
    Run(state, algorithm, BenchNeedle, BenchReplacement, static_cast<std::size_t>(state.range(1)));
}

void SelfFeeding(benchmark::State& state, TAlgorithm algorithm) { Run(state, algorithm, "a", "ab", 0); }

void NeedleArguments(benchmark::internal::Benchmark* b)
{
    for (int64_t size : {1, 64})
        for (int64_t occurrences : {0, 10, 1000}) b->Args({size, occurrences});
    b->Unit(benchmark::kMillisecond);
}

void SelfFeedingArguments(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond); }

void BM_ReplaceRepeated(benchmark::State& state) { Needle(state, TAlgorithm::Engine); }
void BM_ReplaceAllOnce(benchmark::State& state) { Needle(state, TAlgorithm::ReplaceAll); }
void BM_LiteralPasses(benchmark::State& state) { Needle(state, TAlgorithm::Literal); }
void BM_ReplaceRepeated_SelfFeeding(benchmark::State& state) { SelfFeeding(state, TAlgorithm::Engine); }
void BM_ReplaceAllOnce_SelfFeeding(benchmark::State& state) { SelfFeeding(state, TAlgorithm::ReplaceAll); }
void BM_LiteralPasses_SelfFeeding(benchmark::State& state) { SelfFeeding(state, TAlgorithm::Literal); }

} // namespace

BENCHMARK(BM_ReplaceRepeated)->Apply(NeedleArguments);
BENCHMARK(BM_ReplaceAllOnce)->Apply(NeedleArguments);
BENCHMARK(BM_LiteralPasses)->Args({1, 0})->Args({1, 10})->Args({1, 1000})->Unit(benchmark::kMillisecond);
// A literal call on 64 MiB with 1000 passes copies 64 GiB: one iteration is enough.
BENCHMARK(BM_LiteralPasses)
    ->Args({64, 0})
    ->Args({64, 10})
    ->Args({64, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ReplaceRepeated_SelfFeeding)->Apply(SelfFeedingArguments);
BENCHMARK(BM_ReplaceAllOnce_SelfFeeding)->Apply(SelfFeedingArguments);
BENCHMARK(BM_LiteralPasses_SelfFeeding)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralPasses_SelfFeeding)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
