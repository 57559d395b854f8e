#include "ui/RunProgress.h"

#include "platform/Application.h"
#include "platform/DisplayName.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>
#include <climits>

std::chrono::milliseconds RunProgressDelay{500};

namespace {

// Updating the box and handling its events costs time on every file; a
// person sees no difference between this and every file.
constexpr qint64 UpdateInterval = 50;

int Clamped(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

} // namespace

TRunProgress::TRunProgress(const TEntries& entries, QWidget* owner) : FEntries(entries), FOwner(owner)
{
    FClock.start();
}

TRunProgress::~TRunProgress() = default;

std::size_t TRunProgress::Count() const
{
    const std::size_t count = FEntries.Count();
    // After a failure the event loops are ending and error boxes would no
    // longer show: stop as after Cancel.
    if (Cancelled() || (Application && Application->FailureEscaped())) return std::min(count, FInHand + 1);
    return count;
}

AnsiString TRunProgress::Strings(std::size_t index) const
{
    AnsiString name = FEntries.Strings(index);
    if (!Cancelled()) {
        FInHand = index;
        FInHandName = name;
        // Asked for at each step of a file, so one long file shows the box too.
        Show(FClock.elapsed() - FLastUpdate >= UpdateInterval);
    }
    return name;
}

void TRunProgress::Refresh() const
{
    if (!Cancelled()) Show(true);
}

bool TRunProgress::Cancelled() const { return FBox && FBox->wasCanceled(); }

void TRunProgress::Show(bool due) const
{
    const qint64 now = FClock.elapsed();
    if (now < RunProgressDelay.count() || (FBox && !due)) return;
    FLastUpdate = now;
    if (!FBox) {
        FBox = std::make_unique<QProgressDialog>(FOwner);
        FBox->setWindowTitle(QStringLiteral("Swapster"));
        FBox->setWindowModality(Qt::ApplicationModal);
        FBox->setAutoClose(false);
        FBox->setAutoReset(false);
        FBox->setMinimumDuration(0);
        FBox->setMinimumWidth(360);
    }
    const std::size_t count = FEntries.Count();
    FBox->setMaximum(Clamped(count));
    FBox->setLabelText(
        QCoreApplication::translate("TRunProgress", "%1 of %2 files done\n%3")
            .arg(FInHand)
            .arg(count)
            .arg(DisplayName(FInHandName)));
    FBox->show();
    // A modal box handles its events here: the Cancel button, and painting.
    FBox->setValue(Clamped(FInHand));
    QCoreApplication::processEvents();
}
