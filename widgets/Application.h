#pragma once

#include "text/AnsiString.h"
#include "text/Exception.h"

#include <QApplication>
#include <QPointer>

#include <exception>

class QWidget;

// The application object: owns the main window, runs the event loop and shows
// the errors that escape event handlers. There is one; Application points to it.
class TApplication : public QApplication {
public:
    // Makes this the application object that Application points to. The
    // arguments are not interpreted: the program takes no options, and Qt's
    // own (-reverse, -style, ...) are not obeyed either.
    TApplication(int& argc, char** argv);
    // Destroys the main window with the application.
    ~TApplication() override;

    // Prepares the application; call once before anything else.
    void Initialize();

    // The title: shown by the desktop for the program and the caption of the
    // error display.
    AnsiString Title() const;
    void SetTitle(const AnsiString& title);

    // Creates a window of class TForm and stores it in reference; the first
    // window created this way is the main window, and closing it ends Run.
    template <class TForm>
    void CreateForm(TForm*& reference)
    {
        reference = new TForm();
        if (!FMainForm) SetMainForm(reference);
    }

    // Shows the main window and handles events until the main window closes
    // or Terminate is called; returns at once after an earlier Terminate. A
    // failure other than an Exception that escaped an event handler ends the
    // loop and is thrown from here.
    void Run();

    // Makes Run return once the current event has been handled.
    void Terminate();

    // True once Terminate has been called.
    bool Terminated() const;

    // True from the moment a failure other than an Exception escaped an event
    // handler until Run throws it: the event loops are ending, and work in
    // progress should stop at the next safe point.
    bool FailureEscaped() const;

    // The window that owns the program's message boxes: the main window, or
    // none before there is one.
    QWidget* Handle() const;

    // The error display: e's message in a modal box captioned with the title,
    // with an OK button; returns once the user has closed it.
    void ShowException(const Exception& e);

    // Delivers event to receiver; an Exception escaping the handler goes to
    // ShowException and event delivery goes on. Any other failure ends the
    // event loops and is thrown again by Run. A window or box that is shown
    // asks to be made the active window, and a box that is closed hands that
    // back to the box or window under it, so that the keyboard reaches them
    // even with no window manager to do that.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void SetMainForm(QWidget* form);
    void HandActivation(QWidget* widget, bool shown);

    AnsiString FTitle;
    QPointer<QWidget> FMainForm;
    bool FTerminated = false;
    std::exception_ptr FEscaped;
};

// The application object while it exists, else null.
extern TApplication* Application;
