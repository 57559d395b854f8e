#include "ui/RunProgress.h"

#include "engine/BytesDone.h"
#include "widgets/Application.h"
#include "widgets/DisplayName.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace {

// Updating the box and handling its events costs time on every file; a
// person sees no difference between this and every file.
constexpr qint64 UpdateInterval = 50;

int Clamped(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// While it exists, the run's cursor is off and the time passing is added to
// idle; both however the scope is left.
class TAside {
public:
    TAside(qint64& idle, const QElapsedTimer& clock, Qt::CursorShape runCursor)
        : FIdle(idle), FClock(clock), FStart(clock.elapsed()), FRunCursor(runCursor)
    {
        QGuiApplication::restoreOverrideCursor();
    }
    TAside(const TAside&) = delete;
    TAside& operator=(const TAside&) = delete;
    ~TAside()
    {
        QGuiApplication::setOverrideCursor(FRunCursor);
        FIdle += FClock.elapsed() - FStart;
    }

private:
    qint64& FIdle;
    const QElapsedTimer& FClock;
    const qint64 FStart;
    const Qt::CursorShape FRunCursor;
};

} // namespace

TRunProgress::TRunProgress(QWidget* owner) : FOwner(owner)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FClock.start();
}

TRunProgress::~TRunProgress()
{
    // Hidden while whole, so that the window under it gets the keyboard back.
    if (FBox) FBox->hide();
    FBox.reset();
    QGuiApplication::restoreOverrideCursor();
}

bool TRunProgress::StopRequested(std::size_t)
{
    // The file in hand is always finished: only one after it is refused.
    return FStarted && (Cancelled() || (Application && Application->FailureEscaped()));
}

void TRunProgress::FileStarting(std::size_t, std::size_t count)
{
    FCount = count;
    FStarted = true;
}

void TRunProgress::EntryRead(std::size_t index, const AnsiString& name)
{
    if (Cancelled()) return;
    if (index != FInHand || FInHandName.empty()) {
        FInHandSince = Worked();
        FInFile.clear();
    }
    FInHand = index;
    FInHandName = name;
    // Told at each step of a file, so one long file shows the box too.
    Show(Worked() - FLastUpdate >= UpdateInterval);
}

void TRunProgress::FileProgress(std::size_t, std::uint64_t done, std::uint64_t size)
{
    if (Cancelled()) return;
    // A file that goes by quickly shows none of it.
    if (Worked() - FInHandSince >= RunProgressDelay.count()) FInFile = BytesDone(done, size);
    Show(Worked() - FLastUpdate >= UpdateInterval);
}

void TRunProgress::ShowModal(const std::function<void()>& showBox) const
{
    if (!Cancelled()) Show(true);
    const TAside aside(FIdle, FClock, FBox ? Qt::BusyCursor : Qt::WaitCursor);
    showBox();
}

void TRunProgress::ReportError(const Exception& e)
{
    ShowModal([&e] { Application->ShowException(e); });
}

bool TRunProgress::Cancelled() const { return FBox && FBox->wasCanceled(); }

qint64 TRunProgress::Worked() const { return FClock.elapsed() - FIdle; }

void TRunProgress::Show(bool due) const
{
    const qint64 now = Worked();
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
        // Not a default button: Enter, pressed to close the error boxes of a
        // run, must not cancel the rest of it. (The box's own button: one set
        // in its place would double the box's Escape shortcut, and a doubled
        // shortcut does nothing.)
        if (auto* cancel = FBox->findChild<QPushButton*>()) {
            cancel->setAutoDefault(false);
            cancel->setDefault(false);
        }
        // Escape reaches the box as a key, not as its shortcut, while the box
        // is not yet the active window; rejecting the box would only hide it.
        QObject::connect(FBox.get(), &QDialog::rejected, FBox.get(), &QProgressDialog::cancel);
        // The run goes on while the box is up: the cursor says so but takes clicks.
        QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
    }
    const std::size_t count = FCount;
    FBox->setMaximum(Clamped(count));
    QString inHand = DisplayName(FInHandName);
    if (!FInFile.empty()) inHand += QStringLiteral(": ") + QString::fromStdString(FInFile);
    FBox->setLabelText(
        QCoreApplication::translate("TRunProgress", "%1 of %2 files done\n%3").arg(FInHand).arg(count).arg(inHand));
    FBox->show();
    // A modal box handles its events here: the Cancel button, and painting.
    FBox->setValue(Clamped(FInHand));
    QCoreApplication::processEvents();
}
