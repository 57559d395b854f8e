#pragma once

#include "commands/RunView.h"

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// One run seen through a modal progress box: once the run has worked for
// RunProgressDelay, the box shows the files done out of the count and the name
// of the file in hand, with a Cancel button. After Cancel (the button or
// Escape; Enter does not cancel) the run is asked to stop after the file in
// hand, so that file is finished and no other begins. Until the box shows, no
// events are handled, so the window takes no input. A wait cursor shows for
// the whole run, a busy one (which still takes clicks) once the box is up.
class TRunProgress : public TRunView {
public:
    // Watches one run, with the wait cursor from now on; the box, when it
    // shows, belongs to owner.
    explicit TRunProgress(QWidget* owner);
    // Removes the box and the run's cursor.
    ~TRunProgress() override;
    TRunProgress(const TRunProgress&) = delete;
    TRunProgress& operator=(const TRunProgress&) = delete;

    // True once the user has cancelled, or a failure has escaped a handler
    // (the event loops are ending and error boxes would no longer show), after
    // a first file has been in hand.
    bool StopRequested(std::size_t index) override;

    // Takes count as the run's count.
    void FileStarting(std::size_t index, std::size_t count) override;

    // Takes the entry as the file in hand and shows it in the box, unless
    // cancelled.
    void EntryRead(std::size_t index, const AnsiString& name) override;

    // Takes how far into the file in hand the run is, shown beside its name
    // once the file has been in hand for RunProgressDelay, and updates the box.
    void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t size) override;

    // Runs showBox, which shows a modal box (a file's error) and returns once
    // the user has closed it. The progress box is first brought up to date, if
    // it shows or is due to, so that it names the file in hand; meanwhile the
    // run's cursor is off and its clock stopped, so the time the user spends
    // in the box does not count towards the delay.
    void ShowModal(const std::function<void()>& showBox) const;

    // Shows e in the application's error display, through ShowModal.
    void ReportError(const Exception& e) override;

    // True once the user has cancelled.
    bool Cancelled() const;

private:
    // The time spent working so far, in milliseconds.
    qint64 Worked() const;

    // Shows or updates the box once the run has worked long enough; an
    // update that is not due leaves a shown box as it is.
    void Show(bool due) const;

    QWidget* FOwner;
    QElapsedTimer FClock;
    mutable qint64 FIdle = 0;
    mutable std::unique_ptr<QProgressDialog> FBox;
    mutable qint64 FLastUpdate = 0;
    std::size_t FCount = 0;
    bool FStarted = false;
    mutable std::size_t FInHand = 0;
    mutable AnsiString FInHandName;
    // When the file in hand started (in worked time), and how far into it
    // the run is, "" until a long file tells.
    qint64 FInHandSince = 0;
    AnsiString FInFile;
};
