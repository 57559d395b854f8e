#include "app/Swapster.xpm"
#include "files/Descriptors.h"
#include "widgets/Application.h"
#include "text/Exception.h"
#include "ui/Main.h"

#include <QIcon>
#include <QPixmap>

#include <csignal>

int main(int argc, char* argv[])
{
    // A file that would outgrow the size limit is reported as an error of
    // that file instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A run keeps a few files open at once; the soft limit need not bound it.
    RaiseDescriptorLimit();

    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->SetTitle("Swapster");
        Application->setApplicationVersion(SWAPSTER_VERSION);
        Application->setWindowIcon(QIcon(QPixmap(Swapster_xpm)));
        Application->CreateForm(frmMain);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(""));
    }
    return 0;
}
