// The Preview window in Qt, offscreen, driven through its controls and keys:
// opened from File, the list and its totals, a file unticked with Space,
// Replace and what became of each file, Cancel and Escape while the list
// fills, the keyboard's order and the controls' names.
#include "ui/Main.h"
#include "ui/Preview.h"

#include "support/MessageBoxRecorder.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"
#include "support/WorkingDirectory.h"
#include "widgets/FileListBox.h"
#include "widgets/Memo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Gives each test four files that cover the cases of a run replacing "old" with "new": one match,
// two matches, none, and a binary file. Message boxes are recorded, so an unexpected one can be
// checked for.
class PreviewWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir.Write("a.htm", "one\r\ntwo old\r\n");
        dir.Write("b.htm", "old old\n");
        dir.Write("c.htm", "nothing\r\n");
        // The explicit length keeps the zero byte, which a plain literal would lose and which sets
        // this file apart from the text files.
        dir.Write("d.dat", std::string("old\0", 4));
    }

    // The window over the fixture's directory, shown, its list full.
    std::unique_ptr<TfrmPreview> Open(const char* mask = "*.*")
    {
        auto preview = std::make_unique<TfrmPreview>(TPreviewSettings{dir.Path(), "old", "new", mask, true});
        preview->show();
        // ADD_FAILURE rather than ASSERT, which needs a function returning void.
        if (!QTest::qWaitForWindowExposed(preview.get())) ADD_FAILURE() << "the window did not show";
        // Not filling is also true before the filling has begun, so a row is asked for as well. A
        // mask that lists nothing would therefore wait the full ten seconds and fail.
        const bool full = QTest::qWaitFor(
            [&] { return !preview->Preview().Filling() && preview->lstFiles->topLevelItemCount() > 0; }, 10000);
        if (!full) ADD_FAILURE() << "the list did not fill";
        return preview;
    }

    // The text of column in each row.
    static QStringList Column(const TfrmPreview& preview, int column)
    {
        QStringList texts;
        for (int row = 0; row < preview.lstFiles->topLevelItemCount(); ++row)
            texts << preview.lstFiles->topLevelItem(row)->text(column);
        return texts;
    }

    TemporaryDirectory dir;
    // Apart from dir, so that the undo records do not turn up among the files listed.
    TemporaryDirectory state;
    // Declared after state, whose path it uses: members are initialized in the order of their
    // declaration.
    TScopedOverride<AnsiString> store{TMainCommands::StoreFolder, state.Path() + "/undo"};
    MessageBoxRecorder boxes;
};

TEST_F(PreviewWindowTest, ListsTheFilesUntickedWithSpaceStayAndReplaceTellsWhatBecameOfEach)
{
    const auto preview = Open();
    EXPECT_EQ(preview->windowTitle(), "Preview");
    // c.htm has no match and gets no row; it appears just in the totals, as the 1 without the
    // text. The binary file does get a row, with a note and no count.
    EXPECT_EQ(Column(*preview, TPreview::FileColumn), (QStringList{"a.htm", "b.htm", "d.dat"}));
    EXPECT_EQ(Column(*preview, TPreview::ReplacementsColumn), (QStringList{"1", "2", ""}));
    EXPECT_EQ(Column(*preview, TPreview::NotesColumn),
              (QStringList{"", "", "binary, left alone"}));
    EXPECT_EQ(preview->lblTotals->text(),
              "3 replacements in 2 files; 0 would fail; 1 without the text; 1 binary left alone");
    // Kept and used after the run too, which relies on Replace updating the rows in place and not
    // building them anew.
    QTreeWidgetItem* a = preview->lstFiles->topLevelItem(0);
    EXPECT_EQ(a->checkState(TPreview::FileColumn), Qt::Checked);
    // A binary file cannot be replaced in, so its row offers no tick.
    EXPECT_FALSE(preview->lstFiles->topLevelItem(2)->flags() & Qt::ItemIsUserCheckable);

    // The first file shows its changes, the old text struck and marked.
    EXPECT_EQ(preview->lstFiles->currentItem(), a);
    EXPECT_EQ(preview->txtChanges->toPlainText(), "Line 1\none\ntwo [-old-]{+new+}\n");

    // Space on the first row unticks it.
    preview->lstFiles->setFocus();
    // Space acts on the current row, which is the first one since the list was filled.
    QTest::keyClick(preview->lstFiles, Qt::Key_Space);
    EXPECT_EQ(a->checkState(TPreview::FileColumn), Qt::Unchecked);
    // The tick must reach the data behind the list, as the run goes by that.
    EXPECT_FALSE(preview->Preview().File(0).ticked);
    // b.htm is still ticked. With the button off, Alt+R would do nothing and the checks below
    // would mislead.
    ASSERT_TRUE(preview->cmdReplace->isEnabled());

    // The results are read with no wait, so the run must be over when the key event returns.
    QTest::keyClick(preview.get(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(preview->Preview().Replaced());
    EXPECT_EQ(Column(*preview, TPreview::OutcomeColumn), (QStringList{"left out", "changed", ""}));
    EXPECT_EQ(preview->lblTotals->text(), "Changed 1 file; 0 failed");
    EXPECT_FALSE(preview->cmdReplace->isEnabled());
    // Once replaced, the list is a report, and its ticks can no longer be changed.
    EXPECT_FALSE(a->flags() & Qt::ItemIsUserCheckable);
    // The unticked file keeps its bytes, while b.htm is changed and its old bytes go to the
    // backup.
    EXPECT_EQ(dir.Read("a.htm"), "one\r\ntwo old\r\n");
    EXPECT_EQ(dir.Read("b.htm"), "new new\n");
    EXPECT_EQ(dir.Read("b.htm.BAK"), "old old\n");
    EXPECT_TRUE(boxes.Boxes().empty());

    QTest::keyClick(preview.get(), Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
}

TEST_F(PreviewWindowTest, AFileChangedSinceThePreviewIsRefusedInItsBoxAndItsRow)
{
    const auto preview = Open("*.htm");
    // The new content still has "old" in it, so the refusal comes from the change since the
    // preview and not from a missing match.
    dir.Write("b.htm", "old, and later work\r\n");
    preview->cmdReplace->click();
    ASSERT_EQ(boxes.Texts(),
              std::vector<AnsiString>{"Cannot write file \"b.htm\": The file changed since the preview"});
    // One refused file does not stop the run: a.htm is still changed.
    EXPECT_EQ(Column(*preview, TPreview::OutcomeColumn),
              (QStringList{"changed", "failed: Cannot write file \"b.htm\": The file changed since the preview"}));
    EXPECT_EQ(preview->lblTotals->text(), "Changed 1 file; 1 failed");
    EXPECT_EQ(dir.Read("b.htm"), "old, and later work\r\n");
    // The refusal comes before a backup is made, so none is left behind.
    EXPECT_FALSE(dir.Exists("b.htm.BAK"));
}

TEST_F(PreviewWindowTest, TheKeyboardGoesThroughListChangesAndButtonsAndEveryControlHasAName)
{
    const auto preview = Open();
    preview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get()));
    preview->lstFiles->setFocus();
    // Cancel is off once the list is full, so the Tab key passes it by.
    const QWidget* expected[] = {preview->txtChanges, preview->chkSubfolders, preview->cmdReplace, preview->cmdClose,
                                 preview->lstFiles};
    // The last step leads from the Close button back to the list, closing the circle. It also
    // shows that the changes box lets Tab through instead of taking it as text.
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // The element type is spelled out because pointers to different widget classes give no common
    // type to deduce. The Cancel button is included although it is off.
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             preview->lstFiles, preview->txtChanges, preview->lblTotals, preview->lblStatus, preview->cmdCancel,
             preview->cmdReplace, preview->cmdClose})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    // It can be made larger.
    EXPECT_LT(preview->minimumWidth(), 2000);
    EXPECT_GT(preview->maximumWidth(), 2000);
}

// "Include subfolders" starts unticked; Alt+S ticks it and the list is made
// anew with the files below, named from the directory; unticked, it is the
// directory's own again.
TEST_F(PreviewWindowTest, IncludeSubfoldersListsTheFilesBelowOnceTicked)
{
    dir.MakeDirectory("blog");
    dir.Write("blog/post.htm", "old\n");
    const auto preview = Open("*.htm");
    EXPECT_FALSE(preview->chkSubfolders->isChecked());
    EXPECT_TRUE(preview->chkSubfolders->isEnabled());
    EXPECT_TRUE(preview->chkSubfolders->isVisible());
    EXPECT_EQ(preview->chkSubfolders->text(), "Include &subfolders");
    EXPECT_EQ(Column(*preview, TPreview::FileColumn), (QStringList{"a.htm", "b.htm"}));
    QTest::keyClick(preview.get(), Qt::Key_S, Qt::AltModifier);
    // A mnemonic clicks the box a moment later, as it shows the press.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->lstFiles->topLevelItemCount() == 3; }, 10000));
    EXPECT_TRUE(preview->chkSubfolders->isChecked());
    EXPECT_EQ(Column(*preview, TPreview::FileColumn), (QStringList{"a.htm", "b.htm", "blog/post.htm"}));
    // The sum is 1 + 2 + 1. The mask leaves d.dat out, so the totals have no binary part.
    EXPECT_EQ(preview->lblTotals->text(), "4 replacements in 3 files; 0 would fail; 1 without the text");
    // Unlike the mnemonic, click() acts at once, and the new list is complete when it returns.
    preview->chkSubfolders->click();
    EXPECT_EQ(Column(*preview, TPreview::FileColumn), (QStringList{"a.htm", "b.htm"}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PreviewWindowTest, CancelStopsTheFillingAndEscapeThenClosesOnceTheRunHasStopped)
{
    // With no interval between them, events are handled at every chance the filling gives, so the
    // click or key arrives before 300 files are through.
    const TScopedOverride<std::chrono::milliseconds> often(PreviewEventsEvery, std::chrono::milliseconds(0));
    // Names run from many1000 to many1299, all of one length, so their order by name is their
    // order by number.
    for (int i = 0; i < 300; ++i) dir.Write("many" + std::to_string(1000 + i) + ".htm", "old\r\n");
    // First the Cancel button, which leaves the window open, then Escape, which stops the filling
    // and closes the window with the same key.
    for (const bool escape : {false, true}) {
        auto preview = std::make_unique<TfrmPreview>(TPreviewSettings{dir.Path(), "old", "new", "many*", false});
        // At the first chance the list gives the user: while it fills.
        QTimer::singleShot(0, preview.get(), [&preview, escape] {
            QTimer::singleShot(0, preview.get(), [&preview, escape] {
                EXPECT_TRUE(preview->Preview().Filling());
                EXPECT_TRUE(preview->cmdCancel->isEnabled());
                if (escape) QTest::keyClick(preview.get(), Qt::Key_Escape);
                else preview->cmdCancel->click();
            });
        });
        preview->show();
        // As in Open, not filling could also mean not begun, so a status text is waited for too.
        QTRY_VERIFY_WITH_TIMEOUT(!preview->Preview().Filling() && preview->Preview().Status() != "", 10000);
        // The 14 characters are the fixed part of the status; what follows depends on how far the
        // filling got.
        EXPECT_EQ(preview->lblStatus->text().left(14), "Stopped after ");
        EXPECT_LT(preview->lstFiles->topLevelItemCount(), 300);
        EXPECT_EQ(preview->isVisible(), !escape);
        // After Cancel, the files found so far can still be replaced, provided there are some.
        EXPECT_EQ(preview->cmdReplace->isEnabled(), !escape && preview->lstFiles->topLevelItemCount() > 0);
        EXPECT_FALSE(preview->cmdCancel->isEnabled());
    }
    // A stopped preview has written nothing.
    EXPECT_EQ(dir.Read("many1000.htm"), "old\r\n");
}

TEST(PreviewEntry, FilePreviewBelowSwapsterOpensTheWindowOverTheShownDirectory)
{
    TemporaryDirectory dir;
    TWorkingDirectoryGuard workingDirectory;
    // Entered before the window is created, as the window opens on the working directory.
    ASSERT_TRUE(workingDirectory.Enter(dir.Path()));
    dir.Write("a.htm", "old\r\n");
    TemporaryDirectory state;
    const TScopedOverride<AnsiString> store(TMainCommands::StoreFolder, state.Path() + "/undo");
    MessageBoxRecorder boxes;
    auto form = std::make_unique<TfrmMain>();
    form->show();
    const QList<QAction*> entries = form->mnuFile->actions();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries[0], form->mnuReplace);
    EXPECT_EQ(entries[1], form->mnuPreview);
    EXPECT_EQ(form->mnuPreview->text(), "Pre&view...");
    // Enabled as the button is, when the menu opens.
    emit form->mnuFile->aboutToShow();
    // The search box is still empty. The signal is sent by hand, which brings the entry up to date
    // without a menu popping up.
    EXPECT_FALSE(form->mnuPreview->isEnabled());
    form->txtRemove->setPlainText("old");
    form->txtReplace->setPlainText("new");
    emit form->mnuFile->aboutToShow();
    EXPECT_TRUE(form->mnuPreview->isEnabled());

    bool seen = false;
    // Triggering the entry blocks until the modal window closes, so what drives that window is
    // queued beforehand and runs inside its event loop. It is a std::function so that it can name
    // itself and try again every 10 ms until the window is up with a full list.
    std::function<void()> whenUp = [&] {
        auto* preview = dynamic_cast<TfrmPreview*>(QApplication::activeModalWidget());
        if (!preview || preview->Preview().Filling() || preview->lstFiles->topLevelItemCount() == 0) {
            QTimer::singleShot(10, whenUp);
            return;
        }
        seen = true;
        EXPECT_TRUE(preview->isModal());
        EXPECT_EQ(preview->lstFiles->topLevelItem(0)->text(0), "a.htm");
        preview->cmdReplace->click();
        // Ends the modal loop, which lets trigger() below return.
        preview->cmdClose->click();
    };
    QTimer::singleShot(0, whenUp);
    form->mnuPreview->trigger();
    // Proves that the steps above ran; their checks would otherwise be skipped without a word.
    EXPECT_TRUE(seen);
    EXPECT_EQ(dir.Read("a.htm"), "new\r\n");
    // The run's record, as any run's: File > Undo last run is there for it.
    emit form->mnuFile->aboutToShow();
    EXPECT_TRUE(form->mnuUndo->isEnabled());
}

} // namespace
