// The Replace command and its enabling, driven through the window as a user
// would: typing into the boxes, clicking the button or choosing File > Swapster.
#include "ui/Main.h"

#include "support/MessageBoxRecorder.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"
#include "support/WorkingDirectory.h"
#include "widgets/Application.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/Edit.h"
#include "widgets/FileListBox.h"
#include "widgets/Memo.h"
#include "ui/RunProgress.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Types text into a box, each "\n" as the Enter key.
void Type(QWidget* box, const AnsiString& text)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        QTest::keyClicks(box, QString::fromStdString(text.substr(start, end - start)));
        if (end == AnsiString::npos) break;
        QTest::keyClick(box, Qt::Key_Return);
        start = end + 1;
    }
}

class ReplaceCommandTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(workingDirectory.Enter(dir.Path())); }
    void TearDown() override { form.reset(); }

    // Creates the window on the fixture's directory.
    void Open()
    {
        form = std::make_unique<TfrmMain>();
        form->show();
    }

    // Fills the boxes as a user would: the mask box is cleared first.
    void Fill(const AnsiString& search, const AnsiString& replace, const AnsiString& mask, bool backups)
    {
        Type(form->txtRemove, search);
        Type(form->txtReplace, replace);
        form->txtMask->selectAll();
        QTest::keyClick(form->txtMask, Qt::Key_Delete);
        Type(form->txtMask, mask);
        if (backups != form->chkBackup->isChecked()) Tick();
        ASSERT_EQ(form->chkBackup->isChecked(), backups);
    }

    void Click() { QTest::mouseClick(form->cmdOK, Qt::LeftButton); }

    // Clicks the check box on its square.
    void Tick() { QTest::mouseClick(form->chkBackup, Qt::LeftButton, {}, QPoint(6, 8)); }

    TWorkingDirectoryGuard workingDirectory;
    // Tests set their own delay; each is put back after the window has gone.
    const TScopedOverride<std::chrono::milliseconds> delay{RunProgressDelay, RunProgressDelay};
    TemporaryDirectory dir;
    std::unique_ptr<TfrmMain> form;
    MessageBoxRecorder boxes;
};

TEST_F(ReplaceCommandTest, ButtonIsEnabledExactlyWhenSearchTextAndMaskAreNonEmpty)
{
    Open();
    const struct {
        const char* search;
        const char* mask;
        bool enabled;
    } cases[] = {
        {"", "*.htm", false}, {" ", "*.htm", true}, {"   ", "", false}, {"\n", "*.htm", true},
        {"\n\n", "*", true},  {"x", "", false},     {"x", "a", true},   {"", "", false},
    };
    for (const auto& c : cases) {
        form->txtRemove->clear();
        form->txtMask->clear();
        Type(form->txtMask, c.mask);
        Type(form->txtRemove, c.search);
        EXPECT_EQ(form->cmdOK->isEnabled(), c.enabled) << "'" << c.search << "' '" << c.mask << "'";
    }

    // Clearing the mask disables the button; typing into it again enables it.
    Type(form->txtRemove, "x");
    Type(form->txtMask, "*.htm");
    EXPECT_TRUE(form->cmdOK->isEnabled());
    form->txtMask->selectAll();
    QTest::keyClick(form->txtMask, Qt::Key_Backspace);
    EXPECT_FALSE(form->cmdOK->isEnabled());
    Type(form->txtMask, "*");
    EXPECT_TRUE(form->cmdOK->isEnabled());
    // The replacement box and the check box do not run the rule.
    form->cmdOK->setEnabled(false);
    Type(form->txtReplace, "y");
    Tick();
    EXPECT_FALSE(form->cmdOK->isEnabled());
    // Deleting the search text disables it again.
    Type(form->txtMask, "x");
    EXPECT_TRUE(form->cmdOK->isEnabled());
    form->txtRemove->selectAll();
    QTest::keyClick(form->txtRemove, Qt::Key_Backspace);
    EXPECT_FALSE(form->cmdOK->isEnabled());
}

TEST_F(ReplaceCommandTest, FileMenuEntryTakesTheButtonsStateWhenTheMenuOpens)
{
    dir.Write("a.htm", "old\r\n");
    Open();
    EXPECT_TRUE(form->mnuReplace->isEnabled());
    form->mnuFile->popup(form->mapToGlobal(QPoint(0, 0)));
    EXPECT_FALSE(form->mnuReplace->isEnabled());
    // A disabled entry cannot be chosen.
    QTest::keyClick(form->mnuFile, Qt::Key_S);
    form->mnuFile->hide();

    Fill("old", "new", "*.htm", false);
    EXPECT_FALSE(form->mnuReplace->isEnabled());
    form->mnuFile->popup(form->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(form->mnuReplace->isEnabled());
    QTest::keyClick(form->mnuFile, Qt::Key_S);
    EXPECT_EQ(dir.Read("a.htm"), "new\r\n");
    EXPECT_TRUE(form->cmdOK->isEnabled());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ReplaceCommandTest, ReplacesAcrossALineBreakWithAndWithoutBackups)
{
    dir.Write("a.htm", "<p>first\nsecond</p>\n");
    dir.Write("b.htm", "first\rsecond");
    dir.Write("c.txt", "first\r\nsecond\r\n");
    Open();
    Fill("first\nsecond", "one", "*.htm", true);
    Click();
    EXPECT_TRUE(boxes.Boxes().empty());
    // Each file keeps its own line ends, and its backup is the file as it was.
    EXPECT_EQ(dir.Read("a.htm"), "<p>one</p>\n");
    EXPECT_EQ(dir.Read("a.htm.BAK"), "<p>first\nsecond</p>\n");
    EXPECT_EQ(dir.Read("b.htm"), "one");
    EXPECT_EQ(dir.Read("b.htm.BAK"), "first\rsecond");
    EXPECT_EQ(dir.Read("c.txt"), "first\r\nsecond\r\n");
    EXPECT_FALSE(dir.Exists("c.txt.BAK"));

    // Backups off, an empty replacement deletes the text.
    dir.Write("d.htm", "keep DROP keep");
    form->txtRemove->clear();
    form->txtReplace->clear();
    Type(form->txtRemove, "DROP ");
    Tick();
    ASSERT_FALSE(form->chkBackup->isChecked());
    Click();
    EXPECT_EQ(dir.Read("d.htm"), "keep keep");
    EXPECT_FALSE(dir.Exists("d.htm.BAK"));
}

TEST_F(ReplaceCommandTest, FileWithoutTheTextAndAMaskMatchingNothingChangeNothing)
{
    const AnsiString content = "no match\nhere\rat all";
    dir.Write("a.htm", content);
    dir.Write("b.txt", "zap\n");
    Open();
    Fill("zap", "x", "*.htm", true);
    Click();
    EXPECT_EQ(dir.Read("a.htm"), content);
    EXPECT_EQ(dir.Read("b.txt"), "zap\n");

    form->txtMask->clear();
    Type(form->txtMask, "*.doc");
    Click();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(dir.Names(), (std::vector<AnsiString>{"a.htm", "b.txt"}));
    EXPECT_EQ(dir.Read("b.txt"), "zap\n");
}

TEST_F(ReplaceCommandTest, BinaryFileWithTheTextIsLeftAloneAndNamedInOneBoxOnceTheWindowIsBack)
{
    const AnsiString image("\x89PNG\r\n\x1a\n\0\0\0\rIHDR x\n", 20);
    dir.Write("logo.htm", image);
    dir.Write("page.htm", "x\n");
    Open();
    Fill("x", "y", "*.htm", true);
    bool buttonWhileUp = false;
    boxes.WhileUp = [&](QMessageBox&) { buttonWhileUp = form->cmdOK->isEnabled(); };
    Click();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text,
              "This file holds the search text but was left alone because it holds binary data:\n\nlogo.htm\n");
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Swapster");
    EXPECT_EQ(boxes.Boxes()[0].Buttons, QMessageBox::Ok);
    EXPECT_TRUE(buttonWhileUp);
    EXPECT_EQ(dir.Read("logo.htm"), image);
    EXPECT_EQ(dir.Read("page.htm"), "y\n");
    EXPECT_EQ(dir.Names(), (std::vector<AnsiString>{"logo.htm", "page.htm", "page.htm.BAK"}));
}

TEST_F(ReplaceCommandTest, DuringARunTheListIsMaskedAndAfterItFull)
{
    dir.Write("a.htm", "x\r\n");
    dir.Write("b.htm", "x\r\n");
    dir.Write("c.txt", "x\r\n");
    // In the backup's place, a directory: the backup cannot be written.
    ASSERT_EQ(::mkdir((dir / "a.htm.BAK").c_str(), 0755), 0);
    Open();
    EXPECT_EQ(Names(form->filFiles->Items()), (std::vector<AnsiString>{"a.htm", "b.htm", "c.txt"}));
    Fill("x", "y", "*.htm", true);

    std::vector<AnsiString> listedDuringRun;
    bool buttonDuringRun = true;
    boxes.WhileUp = [&](QMessageBox&) {
        listedDuringRun = Names(form->filFiles->Items());
        buttonDuringRun = form->cmdOK->isEnabled();
    };
    Click();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Swapster");
    EXPECT_NE(boxes.Boxes()[0].Text.find("a.htm.BAK"), AnsiString::npos) << boxes.Boxes()[0].Text;
    EXPECT_EQ(boxes.Boxes()[0].Owner, Application->Handle());
    EXPECT_EQ(listedDuringRun, (std::vector<AnsiString>{"a.htm", "b.htm"}));
    EXPECT_FALSE(buttonDuringRun);

    // The file whose backup failed is untouched; the one after it is done.
    EXPECT_EQ(dir.Read("a.htm"), "x\r\n");
    EXPECT_EQ(dir.Read("b.htm"), "y\r\n");
    EXPECT_EQ(dir.Read("b.htm.BAK"), "x\r\n");
    EXPECT_EQ(dir.Read("c.txt"), "x\r\n");
    EXPECT_EQ(form->filFiles->Mask(), "*.*");
    EXPECT_EQ(Names(form->filFiles->Items()), (std::vector<AnsiString>{"a.htm", "b.htm", "b.htm.BAK", "c.txt"}));
    EXPECT_TRUE(form->cmdOK->isEnabled());
}

TEST_F(ReplaceCommandTest, EachRunListsTheDirectoryAgainAndAStarDotStarRunTreatsBackupsAsFiles)
{
    dir.Write("page.htm", "old\r\n");
    Open();
    Fill("old", "new", "*.*", true);
    // Made after the window listed the directory, and the mask is the one in force.
    dir.Write("late.txt", "old\r\n");
    Click();
    EXPECT_EQ(dir.Read("late.txt"), "new\r\n");
    EXPECT_EQ(dir.Read("page.htm"), "new\r\n");
    EXPECT_EQ(dir.Read("late.txt.BAK"), "old\r\n");
    EXPECT_EQ(dir.Read("page.htm.BAK"), "old\r\n");

    // The second run under "*.*" lists the backups and rewrites them too.
    form->txtRemove->clear();
    form->txtReplace->clear();
    Type(form->txtRemove, "old");
    Type(form->txtReplace, "NEW");
    Click();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(dir.Read("page.htm.BAK"), "NEW\r\n");
    EXPECT_EQ(dir.Read("page.htm.BAK.BAK"), "old\r\n");
    EXPECT_EQ(dir.Names(), (std::vector<AnsiString>{"late.txt", "late.txt.BAK", "late.txt.BAK.BAK", "page.htm",
                                                    "page.htm.BAK", "page.htm.BAK.BAK"}));
}

TEST_F(ReplaceCommandTest, NoMemoryForTheWorkingListGivesOneBoxAndChangesNothing)
{
    dir.Write("a.htm", "x\r\n");
    Open();
    Fill("x", "y", "*.htm", false);
    {
        const TScopedOverride noMemory(
            NewWorkingList, decltype(NewWorkingList)([]() -> std::unique_ptr<TStringList> { throw std::bad_alloc(); }));
        Click();
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, "Memory allocation error!");
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Error");
    EXPECT_EQ(boxes.Boxes()[0].Buttons, QMessageBox::Ok);
    EXPECT_EQ(boxes.Boxes()[0].Icon, QMessageBox::NoIcon);
    EXPECT_EQ(boxes.Boxes()[0].Owner, Application->Handle());
    EXPECT_EQ(dir.Read("a.htm"), "x\r\n");
    EXPECT_TRUE(form->cmdOK->isEnabled());
    EXPECT_EQ(form->filFiles->Mask(), "*.*");
}

TEST_F(ReplaceCommandTest, AFailureOfAnotherKindStillPutsTheWindowBack)
{
    dir.Write("a.htm", "x\r\n");
    dir.Write("b.htm", "x\r\n");
    ASSERT_EQ(::mkdir((dir / "a.htm.BAK").c_str(), 0755), 0);
    Open();
    Fill("x", "y", "*.htm", true);
    boxes.WhileUp = [](QMessageBox&) { throw std::runtime_error("not an Exception"); };
    EXPECT_THROW(form->cmdOKClick(form->cmdOK), std::runtime_error);
    EXPECT_TRUE(form->cmdOK->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form->filFiles->Mask(), "*.*");
    EXPECT_EQ(Names(form->filFiles->Items()), (std::vector<AnsiString>{"a.htm", "b.htm"}));
    EXPECT_EQ(dir.Read("b.htm"), "x\r\n");
}

TEST_F(ReplaceCommandTest, ARunOverADirectoryThatHasGoneReportsItAndRunsOverNothing)
{
    // The parent holds a file with the text too: the run must not fall back on it.
    dir.Write("a.htm", "old\r\n");
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    dir.Write("sub/a.htm", "old\r\n");
    ASSERT_EQ(::chdir((dir / "sub").c_str()), 0);
    Open();
    Fill("old", "new", "*.htm", false);
    std::filesystem::remove_all((dir / "sub").c_str());

    Click();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, "Cannot open directory \"" + dir / "sub" + "\": No such file or directory");
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Swapster");
    EXPECT_EQ(boxes.Boxes()[0].Owner, Application->Handle());
    EXPECT_EQ(dir.Read("a.htm"), "old\r\n");
    EXPECT_EQ(form->dirFiles->Directory(), dir.Path());
    EXPECT_EQ(Names(form->filFiles->Items()), std::vector<AnsiString>{"a.htm"});
    EXPECT_EQ(form->filFiles->Mask(), "*.*");
    EXPECT_TRUE(form->cmdOK->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // From the parent, the next run is an ordinary one.
    Click();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(dir.Read("a.htm"), "new\r\n");
}

TEST_F(ReplaceCommandTest, TheDirectoryStaysPutDuringARunEvenWhenItGoes)
{
    // Files are opened by name in the shown directory: moving to the parent
    // in the middle of a run would rewrite the parent's b.htm.
    dir.Write("b.htm", "old\r\n");
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    dir.Write("sub/a.htm", "old\r\n");
    dir.Write("sub/b.htm", "old\r\n");
    ASSERT_EQ(::mkdir((dir / "sub/a.htm.BAK").c_str(), 0755), 0);
    ASSERT_EQ(::chdir((dir / "sub").c_str()), 0);
    // The application's main window: the error boxes hand the keyboard back
    // to it, which is when it looks whether its directory is still there.
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    form.reset(main);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Fill("old", "new", "*.htm", true);
    ASSERT_EQ(::mkdir((dir / "moved").c_str(), 0755), 0);
    boxes.WhileUp = [&](QMessageBox&) {
        if (boxes.Boxes().size() == 1) {
            ASSERT_EQ(::rename((dir / "sub").c_str(), (dir / "moved/sub").c_str()), 0);
        }
    };
    Click();
    EXPECT_EQ(dir.Read("b.htm"), "old\r\n");
    EXPECT_EQ(dir.Read("moved/sub/b.htm"), "new\r\n");
    ASSERT_EQ(boxes.Boxes().size(), 1u) << boxes.Boxes().back().Text;
    EXPECT_NE(boxes.Boxes()[0].Text.find("a.htm.BAK"), AnsiString::npos);
}

// The progress box that is up, if any.
QProgressDialog* ShownProgressBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QProgressDialog*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

TEST_F(ReplaceCommandTest, LongRunShowsProgressAndCancelEndsItAfterTheFileInHand)
{
    for (const char* name : {"a.htm", "b.htm", "c.htm", "d.htm", "e.htm"}) dir.Write(name, "old\r\n");
    ASSERT_EQ(::mkdir((dir / "b.htm.BAK").c_str(), 0755), 0);
    Open();
    Fill("old", "new", "*.htm", true);

    RunProgressDelay = std::chrono::milliseconds(0);
    QString caption, label, stopping;
    bool cancelOff = false;
    bool cursorOff = false;
    Qt::CursorShape progressCursor = Qt::ArrowCursor;
    // Fires as the progress box first handles its events.
    QTimer::singleShot(0, [&] {
        if (const QCursor* cursor = QGuiApplication::overrideCursor()) progressCursor = cursor->shape();
    });
    boxes.WhileUp = [&](QMessageBox&) {
        // The run's cursor is off over an error box, which waits for the user.
        cursorOff = QGuiApplication::overrideCursor() == nullptr;
        if (QProgressDialog* box = ShownProgressBox()) {
            caption = box->windowTitle();
            label = box->labelText();
            auto* cancel = box->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            cancel->click();
            // Said at once, the box still up until the run has stopped.
            stopping = box->isVisible() ? box->labelText() : "(hidden)";
            cancelOff = !cancel->isEnabled();
        }
    };
    Click();

    EXPECT_EQ(caption, "Swapster");
    EXPECT_EQ(label, "1 of 5 files done\nb.htm");
    EXPECT_EQ(stopping, "Stopping\u2026\nb.htm");
    EXPECT_TRUE(cancelOff);
    EXPECT_TRUE(cursorOff);
    EXPECT_EQ(progressCursor, Qt::BusyCursor);
    // a.htm was done before Cancel (the error of b.htm waits for the files
    // before it); b.htm was in hand and failed; no other began; one box
    // says so once the window is back.
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[1], "Stopped after 2 of 5 files: 1 changed, 1 failed");
    EXPECT_EQ(dir.Read("a.htm"), "new\r\n");
    for (const char* name : {"b.htm", "c.htm", "d.htm", "e.htm"}) EXPECT_EQ(dir.Read(name), "old\r\n") << name;
    EXPECT_EQ(ShownProgressBox(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form->cmdOK->isEnabled());
    EXPECT_EQ(form->filFiles->Mask(), "*.*");
}

TEST_F(ReplaceCommandTest, QuickRunShowsNoProgressBox)
{
    dir.Write("a.htm", "old\r\n");
    dir.Write("b.htm", "old\r\n");
    ASSERT_EQ(::mkdir((dir / "a.htm.BAK").c_str(), 0755), 0);
    Open();
    Fill("old", "new", "*.htm", true);
    bool progressShown = true;
    boxes.WhileUp = [&](QMessageBox&) { progressShown = ShownProgressBox() != nullptr; };
    Click();
    EXPECT_FALSE(progressShown);
    EXPECT_EQ(dir.Read("b.htm"), "new\r\n");
}

TEST_F(ReplaceCommandTest, TimeInErrorBoxesDoesNotCountTowardsTheProgressBox)
{
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) dir.Write(name, "old\r\n");
    ASSERT_EQ(::mkdir((dir / "a.htm.BAK").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "b.htm.BAK").c_str(), 0755), 0);
    Open();
    Fill("old", "new", "*.htm", true);
    RunProgressDelay = std::chrono::milliseconds(300);
    std::vector<bool> progressShown;
    boxes.WhileUp = [&](QMessageBox&) {
        progressShown.push_back(ShownProgressBox() != nullptr);
        // The user reads the first box for longer than the delay.
        if (progressShown.size() == 1) QTest::qSleep(500);
    };
    Click();
    EXPECT_EQ(progressShown, (std::vector<bool>{false, false}));
    EXPECT_EQ(dir.Read("c.htm"), "new\r\n");
}

TEST_F(ReplaceCommandTest, EscapeInTheProgressBoxCancelsButEnterDoesNot)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool cancels;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "\r", false},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", false},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", true},
    };
    Open();
    Fill("old", "new", "*.htm", false);
    RunProgressDelay = std::chrono::milliseconds(0);
    for (const auto& c : cases) {
        for (const char* name : {"a.htm", "b.htm", "c.htm"}) dir.Write(name, "old\r\n");
        bool sent = false;
        // Fires as the progress box first handles its events, the first file in hand.
        QTimer::singleShot(0, [&] {
            if (QProgressDialog* box = ShownProgressBox()) {
                QTest::sendKeyEvent(QTest::Click, box->windowHandle(), c.key, QString::fromLatin1(c.text), c.modifiers);
                sent = true;
            }
        });
        const std::size_t boxesBefore = boxes.Texts().size();
        Click();
        ASSERT_TRUE(sent) << c.key;
        for (const char* name : {"b.htm", "c.htm"})
            EXPECT_EQ(dir.Read(name), c.cancels ? "old\r\n" : "new\r\n") << c.key << " " << name;
        if (!c.cancels) {
            EXPECT_EQ(dir.Read("a.htm"), "new\r\n") << c.key;
            EXPECT_EQ(boxes.Texts().size(), boxesBefore) << c.key;
            continue;
        }
        // a.htm was in hand: its save is dropped unless it had taken its
        // name by the time the run stopped, and the box says which.
        const bool kept = dir.Read("a.htm") == "new\r\n";
        EXPECT_TRUE(kept || dir.Read("a.htm") == "old\r\n");
        ASSERT_EQ(boxes.Texts().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.Texts().back(), kept ? "Stopped after 1 of 3 files: 1 changed, 0 failed"
                                             : "Stopped after 0 of 3 files: 0 changed, 0 failed");
    }
}

TEST_F(ReplaceCommandTest, AFailureEscapingAHandlerDuringARunEndsItAfterTheFileInHand)
{
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) dir.Write(name, "old\r\n");
    Open();
    Fill("old", "new", "*.htm", false);
    RunProgressDelay = std::chrono::milliseconds(0);
    QTimer::singleShot(0, [] { throw std::runtime_error("not an Exception"); });
    Click();

    // a.htm keeps its new text only where it took its name before the stop.
    EXPECT_TRUE(dir.Read("a.htm") == "new\r\n" || dir.Read("a.htm") == "old\r\n");
    EXPECT_EQ(dir.Read("b.htm"), "old\r\n");
    EXPECT_EQ(dir.Read("c.htm"), "old\r\n");
    EXPECT_TRUE(form->cmdOK->isEnabled());
    EXPECT_EQ(form->filFiles->Mask(), "*.*");
    // The failure goes on to the program's last resort.
    EXPECT_TRUE(Application->FailureEscaped());
    EXPECT_THROW(Application->Run(), std::runtime_error);
    EXPECT_FALSE(Application->FailureEscaped());
}

TEST_F(ReplaceCommandTest, OneLongFileShowsTheProgressBoxOnceTheDelayHasPassed)
{
    // Reading and searching 96 MB takes longer than the delay, which passes
    // while the only file is in hand.
    dir.Write("big.htm", AnsiString(96 << 20, 'x') + "old\r\n");
    Open();
    Fill("old", "new", "*.htm", true);
    RunProgressDelay = std::chrono::milliseconds(1);
    // Fires only if the run hands events to a progress box before it ends;
    // looks until the box tells how far into the file the run is, which it
    // does from the file's first piece on, however loaded the machine.
    QString label;
    int barAtLabel = -1;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (QProgressDialog* box = ShownProgressBox(); box && !label.contains(": ")) {
            label = box->labelText();
            barAtLabel = box->value();
        }
    });
    look.start(10);
    Click();
    look.stop();
    // How far into the file the run is shows beside its name.
    EXPECT_TRUE(label.startsWith("0 of 1 file done\nbig.htm: ")) << label.toStdString();
    EXPECT_TRUE(label.endsWith(" of 96 MiB")) << label.toStdString();
    // The bar goes with the bytes of the one file.
    EXPECT_GT(barAtLabel, 0) << label.toStdString();
    EXPECT_EQ(dir.Read("big.htm.BAK").size(), (96u << 20) + 5);
}

} // namespace
