/*
 * Builds the main window and connects its widgets to the program's commands. Signals from the
 * button, text boxes and menu go through thin handlers to FCommands, which in turn reads the
 * boxes, sets enabled states and shows dialogs through the private TMainForm overrides at the end.
 * The constructor's order matters: widgets exist first, then lists are linked and signals
 * connected, and only then does FormCreate select a drive. A run is bracketed by RunStarting and
 * RunEnded, which share FFocused.
 */
#include "ui/Main.h"

#include "widgets/Application.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/DriveComboBox.h"
#include "widgets/Edit.h"
#include "widgets/FileListBox.h"
#include "widgets/Memo.h"
#include "widgets/MessageBox.h"
#include "ui/Preview.h"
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

// The constructor does not set this pointer; the destructor only clears it.
TfrmMain* frmMain = nullptr;

namespace {

const QString DesignFont = QStringLiteral("MS Sans Serif");
// A size in pixels, not points, keeps the text in proportion to the client area, which is fixed in
// pixels too.
constexpr int FontPixels = 11;

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    // Creates every widget used below, so nothing may touch them before it.
    setupUi(this);

    QFont look = font();
    if (!QFontDatabase::hasFamily(DesignFont)) {
        look = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        look.setStyleHint(QFont::SansSerif);
    }
    // Set after the fallback is chosen, so that either font gets the same size.
    look.setPixelSize(FontPixels);
    setFont(look);

    // The client area below the menu bar has the designed size, and so the
    // window cannot be resized or maximized.
    client->setFixedSize(616, 331);
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Button);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // CustomizeWindowHint drops the default decorations, leaving just those listed; the maximize
    // button is left out.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Must come before the centring, which reads size(). A window 616 wide on an available width
    // of 1920 starts 960 - 308 = 652 from the left edge.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));

    // Linked before FormCreate, so that its drive selection reaches the directory and file lists.
    drvFiles->SetDirList(dirFiles);
    dirFiles->SetFileList(filFiles);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOKClick(cmdOK); });
    connect(mnuReplace, &QAction::triggered, this, [this] { cmdOKClick(mnuReplace); });
    connect(txtRemove, &QPlainTextEdit::textChanged, this, [this] { txtRemoveChange(txtRemove); });
    connect(txtMask, &QLineEdit::textChanged, this, [this] { txtRemoveChange(txtMask); });
    connect(mnuPreview, &QAction::triggered, this, [this] { mnuPreviewClick(mnuPreview); });
    connect(mnuUndo, &QAction::triggered, this, [this] { mnuUndoClick(mnuUndo); });
    connect(mnuExit, &QAction::triggered, this, [this] { mnuExitClick(mnuExit); });
    connect(mnuAbout, &QAction::triggered, this, [this] { mnuAboutClick(mnuAbout); });
    connect(mnuHomepage, &QAction::triggered, this, [this] { mnuHomepageClick(mnuHomepage); });
    connect(mnuEmail, &QAction::triggered, this, [this] { mnuEmailClick(mnuEmail); });
    // aboutToShow is emitted before the menu appears, so its entries are up to date when seen.
    connect(mnuFile, &QMenu::aboutToShow, this, [this] { mnuFileClick(mnuFile); });
    // F10 opens the menu, as on Windows.
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this,
            [this] { mnuMain->setActiveAction(mnuFile->menuAction()); });

    // The focus starts on the drive list (and shows there, see showEvent).
    drvFiles->setFocus();

    // An Exception escaping the constructor would destroy the half-built window; caught here, it
    // is shown and the window stays.
    try {
        FormCreate(this);
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
}

TfrmMain::~TfrmMain()
{
    // Another window may be the current one by now, and its pointer must survive.
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::cmdOKClick(QObject*) { FCommands.Replace(); }

void TfrmMain::txtRemoveChange(QObject*) { FCommands.SearchOrMaskChanged(); }

void TfrmMain::mnuExitClick(QObject*) { Application->Terminate(); }

void TfrmMain::mnuAboutClick(QObject*) { FCommands.About(); }

void TfrmMain::mnuHomepageClick(QObject*) { FCommands.OpenHomepage(); }

void TfrmMain::mnuEmailClick(QObject*) { FCommands.OpenEmail(); }

void TfrmMain::mnuPreviewClick(QObject*) { FCommands.Preview(); }

void TfrmMain::mnuUndoClick(QObject*) { FCommands.UndoLastRun(); }

void TfrmMain::mnuFileClick(QObject*) { FCommands.FileMenuOpening(); }

void TfrmMain::FormCreate(QObject*) { drvFiles->SetDrive('C'); }

void TfrmMain::FormActivate(QObject*) { FCommands.WindowActivated(); }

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
    // ActivationChange arrives on losing activation as well as on gaining it; isActiveWindow keeps
    // the gain alone.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate(this);
}

AnsiString TfrmMain::SearchText() const { return txtRemove->GetText(); }

AnsiString TfrmMain::ReplaceText() const { return txtReplace->GetText(); }

AnsiString TfrmMain::MaskText() const { return txtMask->text().toStdString(); }

bool TfrmMain::BackupsChecked() const { return chkBackup->isChecked(); }

bool TfrmMain::ButtonEnabled() const { return cmdOK->isEnabled(); }

// Changes the button alone; the menu entry for the same command has its own state, set by
// SetMenuEntryEnabled.
void TfrmMain::SetButtonEnabled(bool enabled) { cmdOK->setEnabled(enabled); }

void TfrmMain::SetMenuEntryEnabled(bool enabled) { mnuReplace->setEnabled(enabled); }

void TfrmMain::SetUndoEntryEnabled(bool enabled) { mnuUndo->setEnabled(enabled); }

void TfrmMain::SetPreviewEntryEnabled(bool enabled) { mnuPreview->setEnabled(enabled); }

void TfrmMain::CheckDirectory() { dirFiles->CheckDirectory(); }

TFileList& TfrmMain::FileList() { return *filFiles; }

void TfrmMain::ShowMessage(const AnsiString& text, const AnsiString& caption)
{
    MessageBoxA(Application->Handle(), text, caption, MB_OK);
}

bool TfrmMain::AskYesNo(const AnsiString& text, const AnsiString& caption)
{
    // Any answer other than Yes counts as no.
    return MessageBoxA(Application->Handle(), text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TfrmMain::OpenAddress(const AnsiString& address)
{
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

void TfrmMain::RunStarting()
{
    // Disabling the button moves the focus away from it; it comes back, so
    // that the next key goes where the user left it.
    FFocused = focusWidget();
}

void TfrmMain::RunEnded()
{
    // FFocused is null if nothing had the focus or the widget was destroyed meanwhile. A disabled
    // widget cannot take the focus, so the button must be enabled again before this call to get it
    // back.
    if (FFocused && FFocused->isEnabled()) FFocused->setFocus();
    FFocused = nullptr;
}

std::unique_ptr<TRunView> TfrmMain::ShowRun() { return std::make_unique<TRunProgress>(this); }

void TfrmMain::ShowPreview(const TPreviewSettings& settings)
{
    TfrmPreview preview(settings, this);
    // Blocks until the preview closes, so settings need only outlive this call.
    preview.exec();
}
