/*
 * Tests the main window as it stands after creation and as it is used: geometry, menus, Tab order,
 * typing, accessible names and the move from one directory to another. The MainTest fixture fills
 * a fresh directory, makes it the working directory and then creates the window, which opens on
 * that directory. Keys sent to the widgets drive the window, and the results are read back from
 * the widgets, the working directory and the recorded message boxes. Two tests on directories that
 * cannot be opened drop the fixture's window and create their own: one needs a process without
 * privileges, the other a window created through Application.
 */
#include "ui/Main.h"

#include "support/MessageBoxRecorder.h"
#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"
#include "support/WorkingDirectory.h"
#include "widgets/Application.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/DriveComboBox.h"
#include "widgets/Edit.h"
#include "widgets/FileListBox.h"
#include "widgets/Memo.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace {

// A window created in a fresh directory holding a few files.
class MainTest : public testing::Test {
protected:
    // The order matters: the window takes its directory from the working directory when it is
    // created, so the files must exist and the directory must be entered before that.
    void SetUp() override
    {
        // ".hidden" is here to be left out: the file list is expected to show the other three
        // names.
        for (const char* name : {"index.htm", "notes.txt", "README", ".hidden"}) dir.Write(name, "x");
        // Made before the write below, which puts a file inside it.
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        dir.Write("sub/inner.htm", "x");
        ASSERT_TRUE(workingDirectory.Enter(dir.Path()));
        form = std::make_unique<TfrmMain>();
    }
    // Destroys the window while its directory and the working directory guard still exist.
    void TearDown() override { form.reset(); }

    // Members are destroyed in reverse order, so this guard outlives both the directory and the
    // window.
    TWorkingDirectoryGuard workingDirectory;
    TemporaryDirectory dir;
    std::unique_ptr<TfrmMain> form;
};

// Pins the state that other tests start from, before the window is shown and before a menu has
// opened.
TEST_F(MainTest, StandsAsDesignedAfterCreation)
{
    EXPECT_EQ(form->windowTitle(), "Swapster");
    EXPECT_TRUE(form->txtRemove->GetText().empty());
    EXPECT_TRUE(form->txtReplace->GetText().empty());
    EXPECT_EQ(form->txtMask->text(), "*.htm");
    EXPECT_FALSE(form->chkBackup->isChecked());
    // With an empty search box the button is already off, while the menu entry is still on: the
    // entry takes the button's state when the File menu opens, and it has not opened yet.
    EXPECT_FALSE(form->cmdOK->isEnabled());
    EXPECT_TRUE(form->mnuReplace->isEnabled());
    EXPECT_EQ(form->drvFiles->Drive(), 'C');
    EXPECT_EQ(form->dirFiles->Directory(), dir.Path());
    EXPECT_EQ(form->filFiles->Directory(), dir.Path());
    EXPECT_EQ(form->filFiles->Mask(), "*.*");
    EXPECT_EQ(form->filFiles->property("mask").toString(), "*.*");
    // "*.*" also matches README, which has no dot. Hidden files and the directory "sub" stay out,
    // and the order ignores case: by bytes, README would come first.
    EXPECT_EQ(Names(form->filFiles->Items()), (std::vector<AnsiString>{"index.htm", "notes.txt", "README"}));
    // Both heights are checked: the list's own setting, and the hint that Qt's view uses to lay
    // out its rows.
    EXPECT_EQ(form->dirFiles->ItemHeight(), 16);
    EXPECT_EQ(form->dirFiles->sizeHintForRow(0), 16);
    EXPECT_EQ(form->filFiles->ItemHeight(), 13);
    EXPECT_EQ(form->filFiles->sizeHintForRow(0), 13);
    EXPECT_EQ(WorkingDirectory(), dir.Path());
}

// Positions are relative to the parent, so the parent is checked along with the geometry. A null
// caption marks a widget whose text is not compared.
TEST_F(MainTest, ComponentsHaveTheirPlacesSizesAndCaptions)
{
    const struct {
        QWidget* widget;
        QRect geometry;
        const char* caption;
    } cases[] = {
        {form->lblRemove, {360, 8, 250, 13}, "Replace this text from the files:"},
        {form->lblMask, {360, 208, 250, 17}, "Mask:"},
        {form->lblReplace, {360, 104, 250, 13}, "...with this text:"},
        {form->drvFiles, {8, 8, 169, 19}, nullptr},
        {form->dirFiles, {8, 32, 169, 289}, nullptr},
        {form->filFiles, {176, 8, 169, 313}, nullptr},
        {form->txtRemove, {360, 24, 250, 73}, nullptr},
        {form->txtMask, {360, 224, 250, 21}, nullptr},
        {form->cmdOK, {360, 296, 250, 25}, "&Swapster"},
        {form->txtReplace, {360, 120, 250, 73}, nullptr},
        {form->chkBackup, {360, 264, 249, 17}, "&Create backups"},
    };
    QWidget* client = form->centralWidget();
    EXPECT_EQ(client->size(), QSize(616, 331));
    for (const auto& c : cases) {
        EXPECT_EQ(c.widget->parentWidget(), client) << c.widget->objectName().toStdString();
        EXPECT_EQ(c.widget->geometry(), c.geometry) << c.widget->objectName().toStdString();
        if (!c.caption) continue;
        QString text;
        // Labels and buttons share no class that has text(), so both casts are tried.
        // QAbstractButton covers the push button and the check box alike.
        if (auto* label = qobject_cast<QLabel*>(c.widget)) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) text = button->text();
        EXPECT_EQ(text, QString::fromUtf8(c.caption));
    }
    EXPECT_EQ(form->txtMask->maxLength(), 10);

    form->show();
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->width(), 616);
    // The designed 331 pixels belong to the client area alone; the menu bar's height, which
    // depends on the style, comes on top.
    EXPECT_EQ(form->height(), 331 + form->mnuMain->height());
    // QRect::bottom() is the last row inside the rectangle, so the client area starts one below
    // it.
    EXPECT_EQ(client->geometry().top(), form->mnuMain->geometry().bottom() + 1);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    const QRect screen = form->screen()->availableGeometry();
    // Centers are rounded to whole pixels, so an odd difference between the sizes of screen and
    // window can shift them by one.
    EXPECT_LE(std::abs(form->geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(form->geometry().center().y() - screen.center().y()), 1);
    EXPECT_EQ(form->font().pixelSize(), 11);
}

TEST_F(MainTest, MenuHoldsItsEntriesAndSeparatorsWithoutShortcuts)
{
    // Gives the captions of a menu or menu bar, with "-" for a separator, and checks on the way
    // that no entry has a shortcut.
    const auto captions = [](QWidget* menu) {
        std::vector<AnsiString> texts;
        for (QAction* action : menu->actions()) {
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            EXPECT_TRUE(action->shortcut().isEmpty());
        }
        return texts;
    };
    EXPECT_EQ(form->menuBar(), form->mnuMain);
    EXPECT_EQ(captions(form->mnuMain), (std::vector<AnsiString>{"&File", "&Help"}));
    EXPECT_EQ(captions(form->mnuFile),
              (std::vector<AnsiString>{"&Swapster", "Pre&view...", "&Undo last run", "-", "&Exit"}));
    EXPECT_EQ(captions(form->mnuHelp), (std::vector<AnsiString>{"&Homepage", "&E-mail", "-", "&About"}));
    // Ties the captions above to the members: with two actions swapped between members the
    // captions would still be right, but an entry would do the other's work.
    EXPECT_EQ(form->mnuFile->actions()[0], form->mnuReplace);
    EXPECT_EQ(form->mnuFile->actions()[1], form->mnuPreview);
    EXPECT_EQ(form->mnuFile->actions()[2], form->mnuUndo);
    EXPECT_EQ(form->mnuFile->actions()[3], form->N1);
    EXPECT_EQ(form->mnuFile->actions()[4], form->mnuExit);
    EXPECT_EQ(form->mnuHelp->actions()[0], form->mnuHomepage);
    EXPECT_EQ(form->mnuHelp->actions()[1], form->mnuEmail);
    EXPECT_EQ(form->mnuHelp->actions()[2], form->N2);
    EXPECT_EQ(form->mnuHelp->actions()[3], form->mnuAbout);
}

TEST_F(MainTest, TabMovesThroughTheComponentsInOrder)
{
    // Focus moves between widgets only in an active window, so the test waits for activation
    // before it sends a key.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const std::vector<QWidget*> order{form->drvFiles,   form->dirFiles, form->filFiles,  form->txtRemove,
                                      form->txtReplace, form->txtMask,  form->chkBackup, form->cmdOK};
    // The button takes the focus only when it is enabled.
    form->cmdOK->setEnabled(true);
    form->drvFiles->setFocus();
    // Runs one step past the last widget: with eight widgets, i = 8 gives order[0], so Tab on the
    // button must come back to the drive list. Each key goes to the widget that has the focus now,
    // which makes every step depend on the one before.
    for (std::size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()]) << i;
    }
}

TEST_F(MainTest, MultiLineBoxesTakeEnterAsALineBreakGivenAsCrLf)
{
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->txtRemove->setFocus();
    QTest::keyClicks(form->txtRemove, "first");
    QTest::keyClick(form->txtRemove, Qt::Key_Return);
    QTest::keyClicks(form->txtRemove, "s");
    // Sent as text without a key code, as a character outside ASCII may come from a keyboard
    // layout. GetText gives it back as its two UTF-8 bytes.
    QTest::sendKeyEvent(QTest::Click, form->txtRemove, Qt::Key_unknown, QString::fromUtf8("\xC3\xA9"), Qt::NoModifier);
    QTest::keyClicks(form->txtRemove, "cond");
    QTest::keyClick(form->txtRemove, Qt::Key_Return);
    // The literal is split after \xA9 because a hex escape takes every hex digit that follows, and
    // the "c" of "cond" is one.
    EXPECT_EQ(form->txtRemove->GetText(), "first\r\ns\xC3\xA9"
                                          "cond\r\n");
    EXPECT_EQ(form->txtRemove->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form->txtRemove->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form->txtRemove->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(MainTest, MaskBoxTakesAtMostTenCharacters)
{
    form->txtMask->clear();
    // Twelve characters are typed and the box holds ten, so the final "ml" is dropped.
    QTest::keyClicks(form->txtMask, "*.htm;*.html");
    EXPECT_EQ(form->txtMask->text(), "*.htm;*.ht");
}

// One Return on a row must move four things together: the directory list, the file list, its
// contents and the working directory. The drive stays as it was.
TEST_F(MainTest, ChoosingADirectoryMovesTheFileListAndTheWorkingDirectory)
{
    for (int i = 0; i < form->dirFiles->count(); ++i)
        if (form->dirFiles->item(i)->text() == "sub") form->dirFiles->setCurrentRow(i);
    QTest::keyClick(form->dirFiles, Qt::Key_Return);
    EXPECT_EQ(form->dirFiles->Directory(), dir / "sub");
    EXPECT_EQ(form->filFiles->Directory(), dir / "sub");
    EXPECT_EQ(Names(form->filFiles->Items()), std::vector<AnsiString>{"inner.htm"});
    EXPECT_EQ(WorkingDirectory(), dir / "sub");
    EXPECT_EQ(form->drvFiles->Drive(), 'C');
}

TEST_F(MainTest, AScreenReaderTellsEachBoxAndListByItsName)
{
    // The two lists have no label, so just their names are checked; for the boxes the tie to the
    // label is checked as well.
    const struct {
        QWidget* widget;
        const char* name;
        QLabel* label;
    } cases[] = {
        {form->txtRemove, "Replace this text from the files:", form->lblRemove},
        {form->txtReplace, "...with this text:", form->lblReplace},
        {form->txtMask, "Mask:", form->lblMask},
        {form->dirFiles, "Directories", nullptr},
        {form->filFiles, "Files", nullptr},
    };
    form->show();
    for (const auto& c : cases) {
        const std::string what = c.widget->objectName().toStdString();
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(box, nullptr) << what;
        EXPECT_EQ(box->text(QAccessible::Name), QString::fromUtf8(c.name)) << what;
        if (!c.label) continue;
        // The buddy is what Qt derives the two accessible relations below from.
        EXPECT_EQ(c.label->buddy(), c.widget) << what;
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(c.label);
        ASSERT_NE(label, nullptr) << what;
        // The box is labelled by its label, and the label names the box.
        const auto labelledBy = box->relations(QAccessible::Label);
        ASSERT_EQ(labelledBy.size(), 1) << what;
        // Interfaces can be compared as pointers because Qt keeps one for each object.
        EXPECT_EQ(labelledBy[0].first, label) << what;
        const auto labels = label->relations(QAccessible::Labelled);
        ASSERT_EQ(labels.size(), 1) << what;
        EXPECT_EQ(labels[0].first, box) << what;
    }
    // On X a combo box is named by the drive it shows; its own name is for
    // the systems that take it.
    EXPECT_EQ(form->drvFiles->accessibleName(), "Drives");
}

// Keeps the documentation and the ten-character limit in step: the masks are taken from the README
// itself, so a longer example added there fails here.
TEST_F(MainTest, TheReadmesMaskExamplesFitTheMaskBox)
{
    std::ifstream file(SWAPSTER_SOURCE_DIR "/README.md");
    ASSERT_TRUE(file);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t start = readme.find("**Mask.**");
    ASSERT_NE(start, std::string::npos);
    // The paragraph ends at the next bold list item. If it is the last one, find gives npos and
    // substr runs to the end of the text.
    const std::string paragraph = readme.substr(start, readme.find("\n- **", start) - start);
    std::vector<std::string> masks;
    // Takes backticks in pairs. In "`*.htm` or `x`" the first pair is at 0 and 6, the span is
    // "*.htm", and the search goes on from 7.
    for (std::size_t open = paragraph.find('`'); open != std::string::npos; open = paragraph.find('`', open)) {
        const std::size_t close = paragraph.find('`', open + 1);
        ASSERT_NE(close, std::string::npos);
        const std::string span = paragraph.substr(open + 1, close - open - 1);
        // Other code spans in the paragraph are no masks; a wildcard tells them apart.
        if (span.find_first_of("*?") != std::string::npos) masks.push_back(span);
        open = close + 1;
    }
    // Without this the test would pass with nothing checked, should the README's wording change.
    ASSERT_FALSE(masks.empty());
    for (const std::string& mask : masks) {
        form->txtMask->clear();
        QTest::keyClicks(form->txtMask, QString::fromStdString(mask));
        EXPECT_EQ(form->txtMask->text().toStdString(), mask);
    }
}

TEST_F(MainTest, StartedInADirectoryThatCannotBeEnteredItOpensOnTheParentWithOneBox)
{
    form.reset();
    dir.OpenToAll();
    // Entered first and locked after: mode 0644 takes away the search permission that chdir itself
    // needs. The process then stands in a directory that it could not enter again.
    ASSERT_EQ(::chdir((dir / "sub").c_str()), 0);
    ASSERT_EQ(::chmod((dir / "sub").c_str(), 0644), 0);
    // Root would pass the permission check, so the window is created without privileges. The
    // outcome comes back as one string, "text|directory", or the number of boxes in place of the
    // text when it is not one.
    const std::string result = RunUnprivileged([]() -> std::string {
        MessageBoxRecorder boxes;
        TfrmMain window;
        const std::vector<AnsiString> texts = boxes.Texts();
        return (texts.size() == 1 ? texts[0] : std::to_string(texts.size()) + " boxes") + "|" +
               window.dirFiles->Directory();
    });
    ::chmod((dir / "sub").c_str(), 0755);
    // The / binds tighter than the +, so the path is joined before it is put between the quotes.
    EXPECT_EQ(result, "Cannot open directory \"" + dir / "sub" + "\": Permission denied|" + dir.Path());
}

// Makes another window the active one, then the form again.
void Reactivate(QWidget* form)
{
    // The form must really lose activation to gain it again, hence the wait on each side. A failed
    // ASSERT leaves this helper, not the test that called it.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
}

// Selects the directory list's row of that text and presses Enter on it.
void OpenRow(TDirectoryListBox* list, const char* text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == QString::fromUtf8(text)) list->setCurrentRow(i);
    // Had no row matched, the current row would be unchanged and Return would open some other
    // directory.
    ASSERT_EQ(list->currentItem()->text(), QString::fromUtf8(text));
    QTest::keyClick(list, Qt::Key_Return);
}

TEST_F(MainTest, AShownDirectoryThatVanishesIsLeftForItsNearestParentWithOneBox)
{
    MessageBoxRecorder boxes;
    ASSERT_EQ(::mkdir((dir / "sub/deeper").c_str(), 0755), 0);
    // The application's main window, which owns the error boxes.
    form.reset();
    // CreateForm hands the window back through the pointer, and the fixture then takes ownership,
    // so TearDown destroys it as usual.
    TfrmMain* main = nullptr;
    Application->CreateForm(main);
    form.reset(main);
    form->show();
    OpenRow(form->dirFiles, "sub");
    OpenRow(form->dirFiles, "deeper");
    ASSERT_EQ(form->dirFiles->Directory(), dir / "sub/deeper");
    // A control: with the directory still there, activation alone brings up no box.
    Reactivate(form.get());
    EXPECT_TRUE(boxes.Boxes().empty());

    // Takes away both levels, so the nearest parent left is two steps up.
    std::filesystem::remove_all((dir / "sub").c_str());
    Reactivate(form.get());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, "Cannot open directory \"" + dir / "sub/deeper" + "\": No such file or directory");
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Swapster");
    EXPECT_EQ(form->dirFiles->Directory(), dir.Path());
    // The current row must be the directory's own, shown by the last part of its path.
    EXPECT_EQ(form->dirFiles->currentItem()->text().toStdString(), dir.Path().substr(dir.Path().rfind('/') + 1));
    EXPECT_EQ(Names(form->filFiles->Items()), (std::vector<AnsiString>{"index.htm", "notes.txt", "README"}));
    EXPECT_EQ(WorkingDirectory(), dir.Path());
    // The window has settled on a directory that exists, so the same loss is not reported twice.
    Reactivate(form.get());
    EXPECT_EQ(boxes.Boxes().size(), 1u);

    // A row for a directory that has gone since the list was filled.
    ASSERT_EQ(::mkdir((dir / "later").c_str(), 0755), 0);
    // Fills the list again so that it has a row for "later", which is then removed behind its
    // back.
    form->dirFiles->SetDirectory(dir.Path());
    ASSERT_EQ(::rmdir((dir / "later").c_str()), 0);
    OpenRow(form->dirFiles, "later");
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].Text, "Cannot open directory \"" + dir / "later" + "\": No such file or directory");
    EXPECT_EQ(form->dirFiles->Directory(), dir.Path());
    // The failed attempt must also refresh the list, or the dead row could be chosen again.
    for (int i = 0; i < form->dirFiles->count(); ++i) EXPECT_NE(form->dirFiles->item(i)->text(), "later");
    Reactivate(form.get());
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

} // namespace
