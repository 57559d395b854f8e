#include "ui/RunProgress.h"

#include "widgets/Application.h"
#include "widgets/DisplayName.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>

namespace {

// While it exists, the run's cursor is off; it comes back however the scope
// is left.
class TCursorAside {
public:
    explicit TCursorAside(Qt::CursorShape runCursor) : FRunCursor(runCursor)
    {
        QGuiApplication::restoreOverrideCursor();
    }
    TCursorAside(const TCursorAside&) = delete;
    TCursorAside& operator=(const TCursorAside&) = delete;
    ~TCursorAside() { QGuiApplication::setOverrideCursor(FRunCursor); }

private:
    const Qt::CursorShape FRunCursor;
};

} // namespace

TRunProgress::TRunProgress(QWidget* owner) : FOwner(owner) { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

TRunProgress::~TRunProgress()
{
    // Hidden while whole, so that the window under it gets the keyboard back.
    if (FBox) FBox->hide();
    FBox.reset();
    QGuiApplication::restoreOverrideCursor();
}

bool TRunProgress::Cancelled() const { return FBox && FBox->wasCanceled(); }

bool TRunProgress::Ending() const { return Application && Application->FailureEscaped(); }

void TRunProgress::ShowError(const Exception& e)
{
    const TCursorAside aside(FBox ? Qt::BusyCursor : Qt::WaitCursor);
    Application->ShowException(e);
}

bool TRunProgress::ShowBox()
{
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
        // Cancel hides the box; it comes back at once saying that the run
        // stops, until it has (a large file's last flush may take seconds).
        const auto stopping = [this] {
            if (!Cancelled()) return;
            if (auto* cancel = FBox->findChild<QPushButton*>()) cancel->setEnabled(false);
            Label();
            FBox->show();
        };
        QObject::connect(FBox.get(), &QProgressDialog::canceled, FBox.get(), stopping);
        QObject::connect(FBox.get(), &QDialog::rejected, FBox.get(), stopping);
        // The run goes on while the box is up: the cursor says so but takes clicks.
        QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
    }
    FBox->setMaximum(BarRange());
    Label();
    FBox->show();
    // A modal box handles its events here: the Cancel button, and painting.
    FBox->setValue(BarPosition());
    QCoreApplication::processEvents();
    return true;
}

void TRunProgress::Label()
{
    FBox->setLabelText(QString::fromStdString(DoneText()) + QLatin1Char('\n') + DisplayName(InHandText()));
}
