#include "ui/Main.h"

#include "platform/DirectoryListBox.h"
#include "platform/DriveComboBox.h"
#include "platform/FileListBox.h"
#include "platform/Memo.h"
#include "ui_Main.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>

TfrmMain* frmMain = nullptr;

namespace {

const QString DesignFont = QStringLiteral("MS Sans Serif");
constexpr int FontPixels = 11;

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    Ui::TfrmMain form;
    form.setupUi(this);
    drvFiles = form.drvFiles;
    dirFiles = form.dirFiles;
    filFiles = form.filFiles;
    txtRemove = form.txtRemove;
    lblRemove = form.lblRemove;
    txtMask = form.txtMask;
    lblMask = form.lblMask;
    cmdOK = form.cmdOK;
    lblReplace = form.lblReplace;
    txtReplace = form.txtReplace;
    chkBackup = form.chkBackup;
    mnuMain = form.mnuMain;
    mnuFile = form.mnuFile;
    mnuReplace = form.mnuReplace;
    N1 = form.N1;
    mnuExit = form.mnuExit;
    mnuHelp = form.mnuHelp;
    mnuEmail = form.mnuEmail;
    mnuHomepage = form.mnuHomepage;
    N2 = form.N2;
    mnuAbout = form.mnuAbout;

    QFont look = font();
    if (!QFontDatabase::hasFamily(DesignFont)) {
        look = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        look.setStyleHint(QFont::SansSerif);
    }
    look.setPixelSize(FontPixels);
    setFont(look);

    // The client area below the menu bar has the designed size, and so the
    // window cannot be resized or maximized.
    form.client->setFixedSize(616, 331);
    form.client->setAutoFillBackground(true);
    form.client->setBackgroundRole(QPalette::Button);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));

    drvFiles->SetDirList(dirFiles);
    dirFiles->SetFileList(filFiles);

    FormCreate(this);
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate(QObject*) { drvFiles->SetDrive('C'); }
