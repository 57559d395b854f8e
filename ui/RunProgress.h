#pragma once

#include "platform/Entries.h"

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// How long a run works before its progress box shows. Tests set it to zero.
extern std::chrono::milliseconds RunProgressDelay;

// The entries of one run, seen through a modal progress box: once the run has
// worked for RunProgressDelay, the box shows the files done out of the count
// and the name of the file in hand, with a Cancel button. After Cancel (the
// button or Escape; Enter does not cancel) the count ends at the file in hand,
// so that file is finished and no other begins. Until the box shows, no events
// are handled, so the window takes no input. A wait cursor shows for the whole
// run, a busy one (which still takes clicks) once the box is up.
class TRunProgress : public TEntries {
public:
    // Watches entries for one run, with the wait cursor from now on; the box,
    // when it shows, belongs to owner.
    TRunProgress(const TEntries& entries, QWidget* owner);
    // Removes the box and the run's cursor.
    ~TRunProgress() override;
    TRunProgress(const TRunProgress&) = delete;
    TRunProgress& operator=(const TRunProgress&) = delete;

    // The entries' count, cut short after the file in hand once cancelled.
    std::size_t Count() const override;

    // The entry; its index is taken as the file in hand and shown in the box.
    AnsiString Strings(std::size_t index) const override;

    // Runs showBox, which shows a modal box (a file's error) and returns once
    // the user has closed it. The progress box is first brought up to date, if
    // it shows or is due to, so that it names the file in hand; meanwhile the
    // run's cursor is off and its clock stopped, so the time the user spends
    // in the box does not count towards the delay.
    void ShowModal(const std::function<void()>& showBox) const;

    // True once the user has cancelled.
    bool Cancelled() const;

private:
    // The time spent working so far, in milliseconds.
    qint64 Worked() const;

    // Shows or updates the box once the run has worked long enough; an
    // update that is not due leaves a shown box as it is.
    void Show(bool due) const;

    const TEntries& FEntries;
    QWidget* FOwner;
    QElapsedTimer FClock;
    mutable qint64 FIdle = 0;
    mutable std::unique_ptr<QProgressDialog> FBox;
    mutable qint64 FLastUpdate = 0;
    mutable std::size_t FInHand = 0;
    mutable AnsiString FInHandName;
};
