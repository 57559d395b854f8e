#pragma once

#include "platform/Entries.h"

#include <QElapsedTimer>

#include <chrono>
#include <memory>

class QProgressDialog;
class QWidget;

// How long a run goes on before its progress box shows. Tests set it to zero.
extern std::chrono::milliseconds RunProgressDelay;

// The entries of one run, seen through a modal progress box: once the run has
// lasted RunProgressDelay, the box shows the files done out of the count and
// the name of the file in hand, with a Cancel button. After Cancel the count
// ends at the file in hand, so that file is finished and no other begins.
// Until the box shows, no events are handled, so the window takes no input.
class TRunProgress : public TEntries {
public:
    // Watches entries for one run; the box, when it shows, belongs to owner.
    TRunProgress(const TEntries& entries, QWidget* owner);
    ~TRunProgress() override;
    TRunProgress(const TRunProgress&) = delete;
    TRunProgress& operator=(const TRunProgress&) = delete;

    // The entries' count, cut short after the file in hand once cancelled.
    std::size_t Count() const override;

    // The entry; its index is taken as the file in hand and shown in the box.
    AnsiString Strings(std::size_t index) const override;

    // Brings the box up to date now, if it shows or is due to show, so that
    // it names the file in hand while that file's error box is up.
    void Refresh() const;

    // True once the user has pressed Cancel.
    bool Cancelled() const;

private:
    // Shows or updates the box once the run has lasted long enough; an
    // update that is not due leaves a shown box as it is.
    void Show(bool due) const;

    const TEntries& FEntries;
    QWidget* FOwner;
    QElapsedTimer FClock;
    mutable std::unique_ptr<QProgressDialog> FBox;
    mutable qint64 FLastUpdate = 0;
    mutable std::size_t FInHand = 0;
    mutable AnsiString FInHandName;
};
