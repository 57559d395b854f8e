// How a window's progress box follows a run, on a clock the test turns: when
// the box first shows and is updated, what it says, that the time in error
// boxes is not the run's, and when the run is asked to stop.
#include "commands/RunWatch.h"

#include "support/ScopedOverride.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A progress box that records what it shows, each time as its two lines and
// its bar (or "error" for an error box), on the clock now, which moves only
// when told.
class TRecordingWatch : public TRunWatch {
public:
    explicit TRecordingWatch(TClock::time_point& now) : TRunWatch([&now] { return now; }), FTime(now) {}

    std::vector<std::string> Shown;
    bool Cancel = false;
    bool End = false;
    // How long the user takes to close each error box.
    TClock::duration InErrorBox{};

    // Lets time pass.
    void Wait(TClock::duration time) { FTime += time; }

    bool Cancelled() const override { return Cancel; }

private:
    bool Ending() const override { return End; }
    bool ShowBox() override
    {
        Shown.push_back(DoneText() + "\n" + InHandText() + " (bar " + std::to_string(BarPosition()) + "/" +
                        std::to_string(BarRange()) + ")");
        return true;
    }
    void ShowError(const Exception&) override
    {
        Shown.push_back("error");
        Wait(InErrorBox);
    }

    TClock::time_point& FTime;
};

class RunWatchTest : public testing::Test {
protected:
    const TScopedOverride<std::chrono::milliseconds> delay{RunProgressDelay, 500ms};
    TRunWatch::TClock::time_point now{};
    TRecordingWatch watch{now};
};

TEST_F(RunWatchTest, TheBoxShowsOnceTheRunHasWorkedForTheDelayThenAtMostEvery50ms)
{
    watch.FileStarting(0, 3);
    watch.EntryRead(0, "a.htm");
    watch.Wait(499ms);
    watch.EntryRead(0, "a.htm");
    EXPECT_TRUE(watch.Shown.empty());
    watch.Wait(1ms);
    watch.FileStarting(1, 3);
    watch.EntryRead(1, "b.htm");
    watch.Wait(49ms);
    watch.FileStarting(2, 3);
    watch.EntryRead(2, "c.htm");
    watch.Wait(1ms);
    watch.FileStarting(3, 4);
    watch.EntryRead(3, "d.htm");
    // The count as the run read it last.
    EXPECT_EQ(watch.Shown, (std::vector<std::string>{"1 of 3 files done\nb.htm (bar 1000/3000)",
                                                     "3 of 4 files done\nd.htm (bar 3000/4000)"}));
}

TEST_F(RunWatchTest, HowFarIntoAFileShowsOnceItHasBeenInHandForTheDelayAndGoesWithIt)
{
    constexpr std::uint64_t MiB = 1 << 20;
    watch.FileStarting(0, 2);
    watch.EntryRead(0, "big.log");
    watch.Wait(400ms);
    watch.FileProgress(0, 100 * MiB, 2048 * MiB);
    watch.Wait(100ms);
    watch.FileProgress(0, 412 * MiB, 2048 * MiB);
    // Read again before its backup and rewrite: the same file goes on.
    watch.Wait(100ms);
    watch.EntryRead(0, "big.log");
    watch.Wait(100ms);
    watch.FileStarting(1, 2);
    watch.EntryRead(1, "next.log");
    watch.Wait(100ms);
    watch.FileProgress(1, 1 * MiB, 3 * MiB);
    // The bar goes with the bytes, never back while the same file goes on.
    EXPECT_EQ(watch.Shown, (std::vector<std::string>{"0 of 2 files done\nbig.log: 412 of 2,048 MiB (bar 201/2000)",
                                                     "0 of 2 files done\nbig.log: 412 of 2,048 MiB (bar 201/2000)",
                                                     "1 of 2 files done\nnext.log (bar 1000/2000)",
                                                     "1 of 2 files done\nnext.log (bar 1333/2000)"}));
}

// One large file: one file, its bytes on the bar, then the last flush; a
// Cancel meanwhile says at once that the run is stopping, and the box goes
// on being brought up to date (and its events handled) until it has.
TEST_F(RunWatchTest, OneLargeFileFillsTheBarThenWritesToTheDiskAndCancelSaysStopping)
{
    constexpr std::uint64_t MiB = 1 << 20;
    watch.FileStarting(0, 1);
    watch.EntryRead(0, "big.log");
    watch.Wait(600ms);
    watch.FileProgress(0, 150 * MiB, 314572838);
    watch.Wait(100ms);
    watch.FileProgress(0, 299 * MiB + MiB / 2, 314572838);
    watch.Wait(100ms);
    watch.WritingToDisk();
    watch.Cancel = true;
    watch.Wait(100ms);
    watch.WritingToDisk();
    EXPECT_EQ(watch.Shown,
              (std::vector<std::string>{"0 of 1 file done\nbig.log: 150 of 300 MiB (bar 499/1000)",
                                        "0 of 1 file done\nbig.log: 300 of 300 MiB (bar 998/1000)",
                                        "0 of 1 file done\nbig.log: writing to the disk (bar 1000/1000)",
                                        "Stopping\xe2\x80\xa6\nbig.log: writing to the disk (bar 1000/1000)"}));
}

TEST_F(RunWatchTest, AnErrorBoxBringsTheBoxUpToDateFirstAndItsTimeIsNotTheRuns)
{
    watch.InErrorBox = 10s;
    watch.FileStarting(0, 3);
    watch.EntryRead(0, "a.htm");
    watch.Wait(100ms);
    watch.ReportError(Exception("a.htm: no"));
    watch.Wait(399ms);
    watch.EntryRead(1, "b.htm");
    EXPECT_EQ(watch.Shown, (std::vector<std::string>{"error"}));

    // Once the box is due, an error box comes after it, however soon.
    watch.Wait(1ms);
    watch.EntryRead(1, "b.htm");
    watch.ReportError(Exception("b.htm: no"));
    EXPECT_EQ(watch.Shown, (std::vector<std::string>{"error", "1 of 3 files done\nb.htm (bar 1000/3000)",
                                                     "1 of 3 files done\nb.htm (bar 1000/3000)", "error"}));
}

TEST_F(RunWatchTest, CancelOrTheProgramEndingStopsTheRunOnceAFileHasBeenInHand)
{
    const struct {
        bool started;
        bool cancel;
        bool end;
        bool stops;
    } cases[] = {
        // clang-format off
        {false, true,  true,  false},
        {true,  false, false, false},
        {true,  true,  false, true},
        {true,  false, true,  true},
        // clang-format on
    };
    for (const auto& c : cases) {
        TRecordingWatch once(now);
        if (c.started) once.FileStarting(0, 1);
        once.Cancel = c.cancel;
        once.End = c.end;
        EXPECT_EQ(once.StopRequested(0), c.stops) << c.started << c.cancel << c.end;
    }
}

TEST_F(RunWatchTest, OnceCancelledTheBoxIsLeftAsItIs)
{
    RunProgressDelay = 0ms;
    watch.FileStarting(0, 2);
    watch.EntryRead(0, "a.htm");
    watch.Cancel = true;
    watch.Wait(1s);
    watch.FileProgress(0, 1, 2);
    watch.EntryRead(1, "b.htm");
    watch.ReportError(Exception("a.htm: no"));
    EXPECT_EQ(watch.Shown, (std::vector<std::string>{"0 of 2 files done\na.htm (bar 0/2000)", "error"}));
}

} // namespace
