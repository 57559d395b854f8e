#pragma once

#include "commands/RunView.h"

#include <chrono>

#include <windows.h>

// One run seen through a progress box on Win32: once the run has worked for
// RunProgressDelay, a box over the window shows the files done out of the
// count and the name of the file in hand, with a Cancel button; the window
// takes no input while it is up. After Cancel (the button, Escape or the
// box's close button; Enter does not cancel) the run is asked to stop after
// the file in hand. Until the box shows, no messages are handled. A wait
// cursor shows for the whole run, the one of a program working in the
// background once the box is up.
class TRunProgress : public TRunView {
public:
    // Watches one run of the window owner, with the wait cursor from now on;
    // the box takes font.
    TRunProgress(HWND owner, HFONT font);
    // Removes the box and the run's cursor, and hands the keyboard back to owner.
    ~TRunProgress() override;
    TRunProgress(const TRunProgress&) = delete;
    TRunProgress& operator=(const TRunProgress&) = delete;

    // True once the user has cancelled, or a failure has escaped a handler,
    // after a first file has been in hand.
    bool StopRequested(std::size_t index) override;

    // Takes count as the run's count.
    void FileStarting(std::size_t index, std::size_t count) override;

    // Takes the entry as the file in hand and shows it in the box, unless cancelled.
    void EntryRead(std::size_t index, const AnsiString& name) override;

    // Takes how far into the file in hand the run is, shown beside its name
    // once the file has been in hand for RunProgressDelay, and updates the box.
    void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size) override;

    // Brings the box up to date, if it shows or is due to, then shows e in the
    // error display over it; meanwhile the cursor is the usual one and the
    // run's clock is stopped.
    void ReportError(const Exception& e) override;

    // True once the user has cancelled.
    bool Cancelled() const;

    // The cursor that the windows show now: a run's, or null when no run is
    // in hand or its error box is up.
    static HCURSOR RunCursor();

private:
    using TClock = std::chrono::steady_clock;

    // The time spent working so far.
    TClock::duration Worked() const;
    // Shows or updates the box once the run has worked long enough; an update
    // that is not due leaves a shown box as it is.
    void Show(bool due);
    void Create();
    // Handles the messages waiting, which reach the box (and paint the window).
    void Pump();
    static LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND FOwner;
    HFONT FFont;
    HWND FBox = nullptr;
    HWND FDoneLabel = nullptr;
    HWND FNameLabel = nullptr;
    HWND FBar = nullptr;
    TClock::time_point FStart = TClock::now();
    TClock::duration FIdle{};
    TClock::duration FLastUpdate{};
    std::size_t FCount = 0;
    bool FStarted = false;
    bool FCancelled = false;
    bool FQuit = false;
    std::size_t FInHand = 0;
    AnsiString FInHandName;
    // When the file in hand started (in worked time), and how far into it
    // the run is, "" until a long file tells.
    TClock::duration FInHandSince{};
    AnsiString FInFile;
};
