// The peak memory of one run of swapster-batch (found next to this program)
// over a directory holding one 64 MiB file with 1000 occurrences: load,
// search, replace and save. Argument: 0 for CR LF line ends, 1 for LF-only
// ones, 2 for CR LF with backups on. Reported as counters: the child's
// maximum resident set and its ratio to the file's size.
#include "bench/BenchText.h"
#include "files/FileIO.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::size_t FileSize = 64 * 1024 * 1024;

AnsiString BatchDriver()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "swapster-batch";
    AnsiString path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "swapster-batch";
}

void BM_PeakMemory_OneFile(benchmark::State& state)
{
    const AnsiString driver = BatchDriver();
    const AnsiString lineBreak = state.range(0) == 1 ? "\n" : "\r\n";
    const AnsiString text = MakeBenchText(FileSize, 1000, lineBreak);
    long peakKiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const TBenchDirectory directory;
        WriteWholeFile(directory.File("page.htm"), text);
        AnsiString dir = directory.File("");
        AnsiString search = BenchNeedle, replace = BenchReplacement, mask = "*.htm", backup = "--backup";
        char* argv[] = {const_cast<char*>(driver.c_str()),
                        dir.data(),
                        mask.data(),
                        search.data(),
                        replace.data(),
                        state.range(0) == 2 ? backup.data() : nullptr,
                        nullptr};
        state.ResumeTiming();
        pid_t child;
        if (::posix_spawn(&child, driver.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError(("cannot start " + driver).c_str());
            break;
        }
        int status = 0;
        struct rusage usage {};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("swapster-batch failed");
            break;
        }
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
    }
    state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024;
    state.counters["peak_per_file_size"] = static_cast<double>(peakKiB) * 1024 / FileSize;
}

} // namespace

BENCHMARK(BM_PeakMemory_OneFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
