#include "widgets/Application.h"

#include "widgets/MessageBox.h"

#include <QWidget>

#include <utility>

TApplication* Application = nullptr;

namespace {

// What Qt is given in place of the program's arguments: the program's name
// alone. Qt keeps a reference to the count, so both outlive the application.
int QtArgumentCount = 1;
char* QtArguments[] = {nullptr, nullptr};

int& ProgramNameOnly(int argc, char** argv)
{
    static char fallback[] = "swapster";
    QtArguments[0] = argc > 0 && argv && argv[0] ? argv[0] : fallback;
    QtArgumentCount = 1;
    return QtArgumentCount;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(ProgramNameOnly(argc, argv), QtArguments)
{
    Application = this;
}

TApplication::~TApplication()
{
    delete FMainForm.data();
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() { setQuitOnLastWindowClosed(false); }

AnsiString TApplication::Title() const { return FTitle; }

void TApplication::SetTitle(const AnsiString& title)
{
    FTitle = title;
    // Not the display name: the X platform would append that to the caption
    // of every window, which made "About" read "About — Swapster".
    setApplicationName(QString::fromStdString(title));
}

void TApplication::SetMainForm(QWidget* form) { FMainForm = form; }

void TApplication::Run()
{
    if (!FTerminated && !FEscaped) {
        if (FMainForm) FMainForm->show();
        exec();
    }
    if (FEscaped) std::rethrow_exception(std::exchange(FEscaped, nullptr));
}

void TApplication::Terminate()
{
    FTerminated = true;
    exit(0);
}

bool TApplication::Terminated() const { return FTerminated; }

bool TApplication::FailureEscaped() const { return static_cast<bool>(FEscaped); }

QWidget* TApplication::Handle() const { return FMainForm; }

void TApplication::ShowException(const Exception& e)
{
    MessageBoxA(Handle(), e.Message(), Title(), MB_OK | MB_ICONERROR);
}

void TApplication::HandActivation(QWidget* widget, bool shown)
{
    const Qt::WindowType type = widget->windowType();
    if (!widget->isWindow() || (type != Qt::Window && type != Qt::Dialog)) return;
    if (shown) {
        widget->activateWindow();
        return;
    }
    if (type != Qt::Dialog) return;
    // A box that goes hands the keyboard back: to the box still up under it,
    // else to the window it belongs to, else to the main window.
    QWidget* next = activeModalWidget();
    if (!next || next == widget) next = widget->parentWidget() ? widget->parentWidget()->window() : FMainForm.data();
    if (next && next != widget && next->isVisible()) next->activateWindow();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        const bool handled = QApplication::notify(receiver, event);
        // Only the main window's closing ends the program, not that of a box.
        if (receiver == FMainForm && event->type() == QEvent::Close && event->isAccepted()) Terminate();
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && receiver->isWidgetType())
            HandActivation(static_cast<QWidget*>(receiver), event->type() == QEvent::Show);
        return handled;
    } catch (const Exception& e) {
        ShowException(e);
        return false;
    } catch (...) {
        // Qt cannot unwind through its event loops: end them all and let Run
        // rethrow, so the failure reaches the program's last resort.
        if (!FEscaped) FEscaped = std::current_exception();
        exit(0);
        return false;
    }
}
