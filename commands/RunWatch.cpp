#include "commands/RunWatch.h"

#include "engine/BytesDone.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

namespace {

// Updating the box and handling its events costs time on every file; a
// person sees no difference between this and every file.
constexpr std::chrono::milliseconds UpdateInterval{50};

// The bar's steps for each file, where the count leaves room for them.
constexpr std::size_t StepsPerFile = 1000;
constexpr std::size_t MostFilesInSteps = 1000000;

std::size_t Steps(std::size_t count) { return count <= MostFilesInSteps ? StepsPerFile : 1; }

} // namespace

TRunWatch::TRunWatch(std::function<TClock::time_point()> now) : FNow(std::move(now)), FStart(FNow()) {}

bool TRunWatch::StopRequested(std::size_t) { return FStarted && (Cancelled() || Ending()); }

void TRunWatch::FileStarting(std::size_t, std::size_t count)
{
    FCount = count;
    FStarted = true;
}

void TRunWatch::EntryRead(std::size_t index, const AnsiString& name)
{
    if (Cancelled()) return;
    // The entry is read again before a file's backup and rewrite: the same
    // file goes on, with its time in hand and how far into it the run is.
    if (index != FInHand || FInHandName.empty()) {
        FInHandSince = Worked();
        FInFile.clear();
        FInHandPart = 0;
    }
    FInHand = index;
    FInHandName = name;
    // Told at each step of a file, so one long file shows the box too.
    Show(Worked() - FLastUpdate >= UpdateInterval);
}

void TRunWatch::FileProgress(std::size_t, std::uint64_t done, std::uint64_t size)
{
    if (Cancelled()) return;
    // A file that goes by quickly shows none of it.
    if (Worked() - FInHandSince >= RunProgressDelay) FInFile = BytesDone(done, size);
    if (size > 0) FInHandPart = std::max(FInHandPart, static_cast<double>(done) / static_cast<double>(size));
    Show(Worked() - FLastUpdate >= UpdateInterval);
}

void TRunWatch::WritingToDisk()
{
    FInFile = "writing to the disk";
    FInHandPart = 1;
    Show(Worked() - FLastUpdate >= UpdateInterval);
}

void TRunWatch::ReportError(const Exception& e)
{
    if (!Cancelled()) Show(true);
    // However the box is left: the user's time there is not the run's.
    struct TIdle {
        TRunWatch& Watch;
        const TClock::time_point Start;
        ~TIdle() { Watch.FIdle += Watch.FNow() - Start; }
    } idle{*this, FNow()};
    ShowError(e);
}

std::size_t TRunWatch::Done() const { return FInHand; }

std::size_t TRunWatch::Count() const { return FCount; }

int TRunWatch::BarRange() const { return static_cast<int>(std::min<std::size_t>(FCount * Steps(FCount), INT_MAX)); }

int TRunWatch::BarPosition() const
{
    const std::size_t steps = Steps(FCount);
    const auto part = static_cast<std::size_t>(FInHandPart * static_cast<double>(steps));
    return static_cast<int>(std::min<std::size_t>(FInHand * steps + std::min(part, steps), INT_MAX));
}

AnsiString TRunWatch::DoneText() const
{
    if (Cancelled()) return "Stopping\xe2\x80\xa6";
    return Grouped(FInHand) + " of " + Grouped(FCount) + (FCount == 1 ? " file done" : " files done");
}

AnsiString TRunWatch::InHandText() const { return FInFile.empty() ? FInHandName : FInHandName + ": " + FInFile; }

TRunWatch::TClock::duration TRunWatch::Worked() const { return FNow() - FStart - FIdle; }

void TRunWatch::Show(bool due)
{
    const TClock::duration now = Worked();
    if (now < RunProgressDelay || (FBoxShown && !due)) return;
    FLastUpdate = now;
    FBoxShown = ShowBox();
}
