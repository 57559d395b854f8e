#include "ui/Main.h"

#include "engine/ReplaceInFiles.h"
#include "widgets/Application.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/DriveComboBox.h"
#include "widgets/Edit.h"
#include "widgets/FileListBox.h"
#include "widgets/Memo.h"
#include "widgets/MessageBox.h"
#include "ui/RunProgress.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QUrl>

#include <new>
#include <utility>

TfrmMain* frmMain = nullptr;

std::function<std::unique_ptr<TStringList>()> NewWorkingList = [] { return std::make_unique<TStringList>(); };

namespace {

const QString DesignFont = QStringLiteral("MS Sans Serif");
constexpr int FontPixels = 11;

const AnsiString Homepage = SWAPSTER_HOMEPAGE;
const AnsiString Email = SWAPSTER_EMAIL;

// Runs an action when it goes out of scope, however the scope is left.
class TScopeExit {
public:
    explicit TScopeExit(std::function<void()> action) : FAction(std::move(action)) {}
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;
    ~TScopeExit()
    {
        try {
            FAction();
        } catch (...) {
            // Whatever ended the scope is the error that matters.
        }
    }

private:
    std::function<void()> FAction;
};

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setupUi(this);

    QFont look = font();
    if (!QFontDatabase::hasFamily(DesignFont)) {
        look = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        look.setStyleHint(QFont::SansSerif);
    }
    look.setPixelSize(FontPixels);
    setFont(look);

    // The client area below the menu bar has the designed size, and so the
    // window cannot be resized or maximized.
    client->setFixedSize(616, 331);
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Button);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));

    drvFiles->SetDirList(dirFiles);
    dirFiles->SetFileList(filFiles);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOKClick(cmdOK); });
    connect(mnuReplace, &QAction::triggered, this, [this] { cmdOKClick(mnuReplace); });
    connect(txtRemove, &QPlainTextEdit::textChanged, this, [this] { txtRemoveChange(txtRemove); });
    connect(txtMask, &QLineEdit::textChanged, this, [this] { txtRemoveChange(txtMask); });
    connect(mnuExit, &QAction::triggered, this, [this] { mnuExitClick(mnuExit); });
    connect(mnuAbout, &QAction::triggered, this, [this] { mnuAboutClick(mnuAbout); });
    connect(mnuHomepage, &QAction::triggered, this, [this] { mnuHomepageClick(mnuHomepage); });
    connect(mnuEmail, &QAction::triggered, this, [this] { mnuEmailClick(mnuEmail); });
    connect(mnuFile, &QMenu::aboutToShow, this, [this] { mnuFileClick(mnuFile); });
    // F10 opens the menu, as on Windows.
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this,
            [this] { mnuMain->setActiveAction(mnuFile->menuAction()); });

    // The focus starts on the drive list (and shows there, see showEvent).
    drvFiles->setFocus();

    try {
        FormCreate(this);
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::cmdOKClick(QObject*)
{
    // Over a directory that has gone, the run would find no files and say nothing.
    dirFiles->CheckDirectory();
    const AnsiString search = txtRemove->GetText();
    const AnsiString replace = txtReplace->GetText();
    const AnsiString mask = txtMask->text().toStdString();
    const bool backups = chkBackup->isChecked();

    std::unique_ptr<TStringList> workingList;
    try {
        workingList = NewWorkingList();
    } catch (const std::bad_alloc&) {
    }
    if (!workingList) {
        MessageBoxA(Application->Handle(), "Memory allocation error!", "Error", MB_OK);
        return;
    }
    // Disabling the button moves the focus away from it; it comes back, so
    // that the next key goes where the user left it.
    const QPointer<QWidget> focused = focusWidget();
    cmdOK->setEnabled(false);
    FRunning = true;
    // Declared after the list, so it runs before the list is released.
    const TScopeExit restore([this, focused] {
        filFiles->SetMask("*.*");
        filFiles->Refresh();
        cmdOK->setEnabled(true);
        if (focused && focused->isEnabled()) focused->setFocus();
        FRunning = false;
    });
    // Declared after the guard, so the progress box and the wait cursor are
    // gone before the list is restored; made before the listing, which is
    // part of the run's work.
    TRunProgress progress(this);
    filFiles->SetMask(mask);
    filFiles->Refresh();
    ReplaceInFiles(
        filFiles->Items(), search, replace, backups, *workingList,
        [&progress](const Exception& e) { progress.ShowModal([&e] { Application->ShowException(e); }); }, &progress);
}

void TfrmMain::txtRemoveChange(QObject*)
{
    if (txtRemove->GetText().empty()) {
        cmdOK->setEnabled(false);
        return;
    }
    cmdOK->setEnabled(!txtMask->text().isEmpty());
}

void TfrmMain::mnuExitClick(QObject*) { Application->Terminate(); }

void TfrmMain::mnuAboutClick(QObject*)
{
    MessageBoxA(Application->Handle(), "Swapster v1.00\nWritten by the Swapster developers.\n\n" + Homepage + "\n",
                "About", MB_OK);
}

void TfrmMain::mnuHomepageClick(QObject*) { QDesktopServices::openUrl(QUrl(QString::fromStdString(Homepage))); }

void TfrmMain::mnuEmailClick(QObject*) { QDesktopServices::openUrl(QUrl(QString::fromStdString(Email))); }

void TfrmMain::mnuFileClick(QObject*) { mnuReplace->setEnabled(cmdOK->isEnabled()); }

void TfrmMain::FormCreate(QObject*) { drvFiles->SetDrive('C'); }

void TfrmMain::FormActivate(QObject*)
{
    // During a run the directory stays put: its files are opened by name.
    if (!FRunning) dirFiles->CheckDirectory();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Showing the window hides the focus until a key moves it; it shows from
    // the start instead, so that the first arrow key does not change the
    // drive unseen.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate(this);
}
