#pragma once

#include "commands/RunWatch.h"

#include <windows.h>

// One run seen through a progress box on Win32 (see TRunWatch for when it
// shows and what): a box over the window shows the files done out of the
// count and the name of the file in hand, with a Cancel button; the window
// takes no input while it is up. Cancel (the button, Escape or the box's
// close button; Enter does not cancel) stops the run: the box says
// "Stopping…" at once, its button off, until the run has stopped. Until the box shows,
// no messages are handled. A wait cursor shows for the whole run, the one of
// a program working in the background once the box is up, and the usual one
// over an error box.
class TRunProgress : public TRunWatch {
public:
    // Watches one run of the window owner, with the wait cursor from now on;
    // the box takes font.
    TRunProgress(HWND owner, HFONT font);
    // Removes the box and the run's cursor, and hands the keyboard back to owner.
    ~TRunProgress() override;

    // True once the user has cancelled in the box.
    bool Cancelled() const override;

    // The cursor that the windows show now: a run's, or null when no run is
    // in hand or its error box is up.
    static HCURSOR RunCursor();

private:
    bool Ending() const override;
    bool ShowBox() override;
    // Shows e in the error display over the box (or the window).
    void ShowError(const Exception& e) override;
    void Create();
    // Puts DoneText and InHandText in the box.
    void Label();
    // The user has cancelled: the box says "Stopping…" at once, its button off.
    void Cancel();
    // Handles the messages waiting, which reach the box (and paint the window).
    void Pump();
    static LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND FOwner;
    HFONT FFont;
    HWND FBox = nullptr;
    HWND FDoneLabel = nullptr;
    HWND FNameLabel = nullptr;
    HWND FBar = nullptr;
    bool FCancelled = false;
    bool FQuit = false;
};
