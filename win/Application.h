#pragma once

#include "text/AnsiString.h"
#include "text/Exception.h"

#include <exception>
#include <functional>

#include <windows.h>

// The application object on Win32: owns the main window, runs the message
// loop and shows the errors that escape the handlers. There is one;
// Application points to it.
class TApplication {
public:
    // Makes this the application object that Application points to.
    explicit TApplication(HINSTANCE instance);
    // Destroys the main window with the application.
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Prepares the application (the common controls); call once first.
    void Initialize();

    // The program's instance, whose resources hold the icon.
    HINSTANCE Instance() const;

    // The title: the caption of the error display.
    AnsiString Title() const;
    void SetTitle(const AnsiString& title);

    // Creates a window of class TForm and stores it in reference; the first
    // window created this way is the main window, and closing it ends Run.
    template <class TForm>
    void CreateForm(TForm*& reference)
    {
        reference = new TForm();
        if (!FMainForm) {
            FMainForm = reference->Handle();
            FDestroyMainForm = [reference] { delete reference; };
        }
    }

    // Shows the main window and handles messages until the main window closes
    // or Terminate is called; returns at once after an earlier Terminate. A
    // failure other than an Exception that escaped a handler ends the loop
    // and is thrown from here.
    void Run();

    // Makes Run return once the current message has been handled.
    void Terminate();

    // True once Terminate has been called.
    bool Terminated() const;

    // True from the moment a failure other than an Exception escaped a
    // handler until Run throws it: work in progress should stop.
    bool FailureEscaped() const;

    // The window that owns the program's message boxes: the main window, or
    // none before there is one.
    HWND Handle() const;

    // The error display: e's message in a modal box captioned with the title,
    // with an OK button and the error icon, over owner (none: Handle());
    // returns once the user has closed it.
    void ShowException(const Exception& e, HWND owner = nullptr);

    // Runs handler, a window's handler of one message: an Exception from it
    // goes to ShowException and the loop goes on; any other failure ends the
    // loop and is thrown again by Run. Nothing escapes into the system.
    void HandleMessage(const std::function<void()>& handler);

private:
    HINSTANCE FInstance;
    AnsiString FTitle;
    HWND FMainForm = nullptr;
    std::function<void()> FDestroyMainForm;
    bool FTerminated = false;
    std::exception_ptr FEscaped;
};

// The application object while it exists, else null.
extern TApplication* Application;
