// One 64 MiB file's text from the disk to the text that is saved, without
// the save: the path of ReplaceInFiles today (read into a string, check the
// line ends, AnsiPos, ReplaceRepeated, SetText) against the path that the
// list and the engine allow (the file mapped, LoadFromBytes, one
// ReplaceRepeatedIfFound, SetCrLfText). Argument: 0 for CR LF line ends, 1
// for LF-only ones; every run ends with the list holding the same text.
#include "bench/BenchText.h"
#include "engine/ReplaceRepeated.h"
#include "files/FileIO.h"
#include "text/StringList.h"
#include "text/SysUtils.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t FileSize = 64 * 1024 * 1024;

struct TFixture {
    TBenchDirectory directory;
    AnsiString file = directory.File("page.htm");
    explicit TFixture(const benchmark::State& state)
    {
        WriteWholeFile(file, MakeBenchText(FileSize, 1000, state.range(0) ? "\n" : "\r\n"));
    }
};

// A read-only private mapping of a whole file, unmapped with the last owner.
class TMapping {
public:
    explicit TMapping(const AnsiString& fileName)
    {
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
            FSize = static_cast<std::size_t>(st.st_size);
            FAddress = ::mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, fd, 0);
        }
        if (fd >= 0) ::close(fd);
    }
    TMapping(const TMapping&) = delete;
    TMapping& operator=(const TMapping&) = delete;
    ~TMapping()
    {
        if (FAddress != MAP_FAILED) ::munmap(FAddress, FSize);
    }
    std::string_view Bytes() const
    {
        return FAddress == MAP_FAILED ? std::string_view()
                                      : std::string_view(static_cast<const char*>(FAddress), FSize);
    }

private:
    void* FAddress = MAP_FAILED;
    std::size_t FSize = 0;
};

void SetBytes(benchmark::State& state) { state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize)); }

void BM_OneFile_ReadCheckSearchReplaceCheck(benchmark::State& state)
{
    const TFixture fixture(state);
    TStringList list;
    for (auto _ : state) {
        list.Clear();
        list.SetText(ReadWholeFile(fixture.file));
        if (AnsiPos(BenchNeedle, list.Text()) == 0) state.SkipWithError("no occurrence");
        AnsiString text = list.TakeText();
        list.SetText(ReplaceRepeated(std::move(text), BenchNeedle, BenchReplacement));
        benchmark::DoNotOptimize(list.View().data());
    }
    SetBytes(state);
}

void BM_OneFile_MapCheckReplace(benchmark::State& state)
{
    const TFixture fixture(state);
    TStringList list;
    for (auto _ : state) {
        list.Clear();
        auto mapping = std::make_shared<const TMapping>(fixture.file);
        list.LoadFromBytes(mapping->Bytes(), mapping);
        mapping.reset();
        std::optional<AnsiString> result = ReplaceRepeatedIfFound(list.View(), BenchNeedle, BenchReplacement);
        if (!result) state.SkipWithError("no occurrence");
        if (KeepsLineBreaks(BenchNeedle, BenchReplacement)) list.SetCrLfText(std::move(*result));
        else list.SetText(std::move(*result));
        benchmark::DoNotOptimize(list.View().data());
    }
    SetBytes(state);
}

} // namespace

BENCHMARK(BM_OneFile_ReadCheckSearchReplaceCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneFile_MapCheckReplace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
