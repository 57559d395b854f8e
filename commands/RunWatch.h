#pragma once

#include "commands/RunView.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

// A run as a window's progress box follows it, whatever the toolkit that
// draws the box: the run's clock, which leaves out the time spent in error
// boxes; the file in hand and, once it has been in hand for
// RunProgressDelay, how far into it the run is; when the box first shows
// (once the run has worked for RunProgressDelay) and how often it is brought
// up to date after that. Cancel, or the program ending, stops the run once a
// first file has been in hand. Each toolkit draws the box, handles its
// events and shows the error boxes.
class TRunWatch : public TRunView {
public:
    using TClock = std::chrono::steady_clock;

    TRunWatch(const TRunWatch&) = delete;
    TRunWatch& operator=(const TRunWatch&) = delete;

    // True once the user has cancelled or the program is ending, after a
    // first file has been in hand.
    bool StopRequested(std::size_t index) override;

    // Takes count as the run's count.
    void FileStarting(std::size_t index, std::size_t count) override;

    // Takes the entry as the file in hand and shows it in the box, unless
    // cancelled.
    void EntryRead(std::size_t index, const AnsiString& name) override;

    // Takes how far into the file in hand the run is, shown beside its name
    // once the file has been in hand for RunProgressDelay, and updates the
    // box, unless cancelled.
    void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size) override;

    // The run waits for its last saves to reach the disk: the box says so
    // beside the file in hand, its bar full, and handles its events (Cancel
    // among them), cancelled or not.
    void WritingToDisk() override;

    // Brings the box up to date, if it shows or is due to, so that it names
    // the file in hand (unless cancelled), then shows e (see ShowError); the
    // time until that returns does not count as the run's work.
    void ReportError(const Exception& e) override;

    // True once the user has cancelled.
    virtual bool Cancelled() const = 0;

protected:
    // Starts the run's clock, which reads the time from now (tests give a
    // clock of their own).
    explicit TRunWatch(std::function<TClock::time_point()> now = TClock::now);

    // The files done out of the run's count.
    std::size_t Done() const;
    std::size_t Count() const;
    // The box's bar: its position out of its range, the files done and how
    // far into the file in hand the run is, so that one large file moves it.
    int BarPosition() const;
    int BarRange() const;
    // The box's first line: "3 of 10 files done", "0 of 1 file done", with
    // a comma in each group of three digits; "Stopping…" once cancelled.
    AnsiString DoneText() const;
    // The box's second line: the name of the file in hand, with how far into
    // it the run is where that shows ("big.log: 412 of 2,048 MiB") or
    // "writing to the disk" while the last saves are flushed; the name keeps
    // its bytes.
    AnsiString InHandText() const;

private:
    // True once the program is ending (a failure escaped a handler, or the
    // event loop was told to end): no error box would show any more.
    virtual bool Ending() const = 0;
    // Shows the box, or brings the one shown up to date, with Done, Count,
    // DoneText and InHandText, and handles the events waiting (Cancel among
    // them); false when the box cannot be shown, which is then tried again
    // at the next update.
    virtual bool ShowBox() = 0;
    // Shows e in a modal error box, with the run's cursor off meanwhile, and
    // returns once the user has closed it.
    virtual void ShowError(const Exception& e) = 0;

    // The time spent working so far.
    TClock::duration Worked() const;
    // Shows or updates the box once the run has worked long enough; an
    // update that is not due leaves a shown box as it is.
    void Show(bool due);

    std::function<TClock::time_point()> FNow;
    TClock::time_point FStart;
    TClock::duration FIdle{};
    TClock::duration FLastUpdate{};
    bool FBoxShown = false;
    std::size_t FCount = 0;
    bool FStarted = false;
    std::size_t FInHand = 0;
    AnsiString FInHandName;
    // When the file in hand started (in worked time), and how far into it
    // the run is, "" until a long file tells.
    TClock::duration FInHandSince{};
    AnsiString FInFile;
    // How far into the file in hand the run has gone, 0 to 1, never back.
    double FInHandPart = 0;
};
