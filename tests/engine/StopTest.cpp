// A stop at each step of a file's save: what has not begun to take its name
// is dropped whole (temporaries gone, the file and its backup's name as they
// were), and what has goes on.
#include "engine/ReplaceInFiles.h"

#include "files/EntryVector.h"
#include "files/SaveSeam.h"
#include "files/SourceFile.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Asks the run to stop when told to, and tells the step that waits for it
// once the run has acted on the stop: it asks again only after it has
// dropped what it drops.
class TStopper : public TRunObserver {
public:
    bool StopRequested(std::size_t) override
    {
        const std::lock_guard lock(FLock);
        if (FWanted && !FAnswered) {
            FAnswered = true;
            FWritingAtAnswer = FWriting;
        }
        return FWanted;
    }

    void FileProgress(std::size_t, std::uint64_t, std::uint64_t) override
    {
        const std::lock_guard lock(FLock);
        if (FInRead) FWanted = true;
    }

    void WritingToDisk() override
    {
        const std::lock_guard lock(FLock);
        ++FWriting;
        FChanged.notify_all();
    }

    void FileDone(std::size_t, const TFileResult& result) override { outcomes.push_back(result.outcome); }

    // Stops at the first piece of a read after the first.
    void StopInRead() { FInRead = true; }

    // Asks for the stop and waits until the run has acted on it.
    void StopAndWait()
    {
        std::unique_lock lock(FLock);
        FWanted = true;
        FChanged.wait(lock, [this] { return FAnswered && FWriting > FWritingAtAnswer; });
    }

    std::vector<TFileResult::TOutcome> outcomes;

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FInRead = false;
    bool FWanted = false;
    bool FAnswered = false;
    int FWriting = 0;
    int FWritingAtAnswer = 0;
};

struct TStopCase {
    const char* name;
    bool backups;
    // The save step and name at which the stop comes; none for a stop while
    // the file is read.
    std::optional<TSaveStep> step;
    const char* at;
    // Whether the file and its backup have taken their new content.
    bool replaced;
};

// clang-format off
const TStopCase Cases[] = {
    {"WhileRead", true, std::nullopt, "", false},
    {"BackupFlushed", true, TSaveStep::DataFlushed, "big.txt.BAK", false},
    {"FileFlushed", true, TSaveStep::DataFlushed, "big.txt", false},
    {"FileFlushedWithoutBackup", false, TSaveStep::DataFlushed, "big.txt", false},
    {"BackupRenamed", true, TSaveStep::Renamed, "big.txt.BAK", true},
    {"FileRenamed", true, TSaveStep::Renamed, "big.txt", true},
};
// clang-format on

class StopTest : public testing::TestWithParam<TStopCase> {};

TEST_P(StopTest, DropsWhatHasNotBegunToTakeItsName)
{
    const TStopCase& c = GetParam();
    TemporaryDirectory dir;
    // Several pieces, the text in the last.
    AnsiString lines;
    for (int i = 0; i < 4000; ++i) lines += "line " + std::to_string(i) + "\r\n";
    const AnsiString original = lines + "one\r\n";
    const AnsiString changed = lines + "two\r\n";
    dir.Write("big.txt", original);
    dir.Write("big.txt.BAK", "older backup\r\n");

    const TScopedOverride<std::size_t> pieces(SourcePieceSize, 4096);
    TStopper stopper;
    if (!c.step) stopper.StopInRead();
    bool stopped = false;
    const TScopedOverride seam(SaveSeam, decltype(SaveSeam)([&](TSaveStep step, const AnsiString& name) {
                                   if (!c.step || stopped || step != *c.step || name != c.at) return;
                                   stopped = true;
                                   stopper.StopAndWait();
                               }));
    {
        const TDirectory directory(dir.Path());
        const TEntryVector entries({"big.txt"});
        std::vector<AnsiString> errors;
        TStringList workingList;
        ReplaceInFiles(
            directory, entries, "one", "two", c.backups, workingList,
            [&](const Exception& e) { errors.push_back(e.Message()); }, &stopper);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    EXPECT_EQ(stopped, c.step.has_value());
    EXPECT_EQ(stopper.outcomes, std::vector<TFileResult::TOutcome>{c.replaced ? TFileResult::TOutcome::Changed
                                                                              : TFileResult::TOutcome::Stopped});
    EXPECT_TRUE(dir.Read("big.txt") == (c.replaced ? changed : original)) << "big.txt";
    EXPECT_TRUE(dir.Read("big.txt.BAK") == (c.replaced && c.backups ? original : "older backup\r\n")) << "big.txt.BAK";
    EXPECT_EQ(dir.Names(), (std::vector<AnsiString>{"big.txt", "big.txt.BAK"}));
    EXPECT_TRUE(dir.Temporaries().empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, StopTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TStopCase>& info) { return info.param.name; });

} // namespace
