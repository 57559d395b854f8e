#pragma once

#include "commands/RunWatch.h"

#include <memory>

class QProgressDialog;
class QWidget;

// One run seen through a modal progress box (see TRunWatch for when it shows
// and what): the files done out of the count and the name of the file in
// hand, with a Cancel button. Cancel (the button or Escape; Enter does not
// cancel) stops the run: the box says "Stopping…" at once, its button off,
// until the run has stopped. Until the box shows, no events are handled, so the
// window takes no input. A wait cursor shows for the whole run, a busy one
// (which still takes clicks) once the box is up, and the usual one over an
// error box.
class TRunProgress : public TRunWatch {
public:
    // Watches one run, with the wait cursor from now on; the box, when it
    // shows, belongs to owner.
    explicit TRunProgress(QWidget* owner);
    // Removes the box and the run's cursor.
    ~TRunProgress() override;

    // True once the user has cancelled in the box.
    bool Cancelled() const override;

private:
    bool Ending() const override;
    bool ShowBox() override;
    // Shows e in the application's error display.
    void ShowError(const Exception& e) override;
    // Puts DoneText and InHandText in the box.
    void Label();

    QWidget* FOwner;
    std::unique_ptr<QProgressDialog> FBox;
};
