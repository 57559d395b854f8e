/*
 * Keeps one main form and runs Qt's event loop around it. An Exception thrown by an event handler
 * is shown by notify and the loop goes on; anything else is stored in FEscaped, ends the loops and
 * is rethrown by Run after exec has returned. SetMainForm must come before Run for the form to be
 * shown, and the destructor deletes that form.
 */
#include "platform/Application.h"

#include "platform/MessageBox.h"

#include <QWidget>

#include <utility>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) { Application = this; }

TApplication::~TApplication()
{
    delete FMainForm.data();
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() { setQuitOnLastWindowClosed(false); }

AnsiString TApplication::Title() const { return applicationDisplayName().toStdString(); }

void TApplication::SetTitle(const AnsiString& title)
{
    setApplicationName(QString::fromStdString(title));
    setApplicationDisplayName(QString::fromStdString(title));
}

void TApplication::SetMainForm(QWidget* form)
{
    FMainForm = form;
}

void TApplication::Run()
{
    // Qt's exit does nothing to a loop not yet started, so a Terminate made before Run has to be
    // caught here.
    if (!FTerminated && !FEscaped) {
        if (FMainForm) FMainForm->show();
        exec();
    }
    // The exchange empties FEscaped before the throw, so FailureEscaped is false again afterwards.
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

void TApplication::ShowException(const Exception& e) { MessageBoxA(Handle(), e.Message(), Title(), MB_OK | MB_ICONERROR); }

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        const bool handled = QApplication::notify(receiver, event);
        // Only the main window's closing ends the program, not that of a box.
        if (receiver == FMainForm && event->type() == QEvent::Close && event->isAccepted()) Terminate();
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
