/*
 * Sets up the application, creates the main form and runs it, showing exceptions that escape.
 */
#include "text/Exception.h"
#include "win/Application.h"
#include "win/Main.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Declared outside the try, so it still exists while the handlers run.
    TApplication application(instance);
    try {
        Application->Initialize();
        Application->SetTitle("Swapster");
        Application->CreateForm(frmMain);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(""));
    }
    return 0;
}
