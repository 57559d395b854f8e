#pragma once

#include <QMainWindow>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class TMemo;

// The main window: the drive, directory and file lists, the two text boxes,
// the mask, the backup switch and the Swapster button, with their menu. The
// components come from Main.ui and belong to the window.
class TfrmMain : public QMainWindow {
public:
    // Builds the window from its description, fixed in size and centred on
    // the screen, and runs FormCreate.
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    TDriveComboBox* drvFiles;
    TDirectoryListBox* dirFiles;
    TFileListBox* filFiles;
    TMemo* txtRemove;
    QLabel* lblRemove;
    QLineEdit* txtMask;
    QLabel* lblMask;
    QPushButton* cmdOK;
    QLabel* lblReplace;
    TMemo* txtReplace;
    QCheckBox* chkBackup;
    QMenuBar* mnuMain;
    QMenu* mnuFile;
    QAction* mnuReplace;
    QAction* N1;
    QAction* mnuExit;
    QMenu* mnuHelp;
    QAction* mnuEmail;
    QAction* mnuHomepage;
    QAction* N2;
    QAction* mnuAbout;

    // Selects drive "C", which moves the lists to the directory the program
    // was started from.
    void FormCreate(QObject* Sender);
};

// The main window while it exists, else null.
extern TfrmMain* frmMain;
