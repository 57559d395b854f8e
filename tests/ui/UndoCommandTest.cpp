// The File menu's "Undo last run" in the Qt window, offscreen: where it is,
// when it is enabled, its question, and a restore.
#include "ui/Main.h"

#include "support/MessageBoxRecorder.h"
#include "support/TemporaryDirectory.h"
#include "support/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

TEST(UndoCommand, TheEntryAsksOnceNamingTheRunAndYesRestoresIt)
{
    TemporaryDirectory dir;
    TWorkingDirectoryGuard workingDirectory;
    ASSERT_TRUE(workingDirectory.Enter(dir.Path()));
    dir.Write("a.htm", "old\n");
    MessageBoxRecorder boxes;
    auto form = std::make_unique<TfrmMain>();
    form->show();

    // Below the Swapster and Preview entries, disabled while the directory
    // has no record.
    const QList<QAction*> entries = form->mnuFile->actions();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries[0], form->mnuReplace);
    EXPECT_EQ(entries[2], form->mnuUndo);
    EXPECT_EQ(form->mnuUndo->text(), "&Undo last run");
    emit form->mnuFile->aboutToShow();
    EXPECT_FALSE(form->mnuUndo->isEnabled());

    form->txtRemove->setPlainText("old");
    form->txtReplace->setPlainText("new");
    form->txtMask->setText("*.htm");
    QTest::mouseClick(form->cmdOK, Qt::LeftButton);
    ASSERT_EQ(dir.Read("a.htm"), "new\n");
    emit form->mnuFile->aboutToShow();
    EXPECT_TRUE(form->mnuUndo->isEnabled());

    // No (the box's Escape) leaves the run as it is.
    form->mnuUndo->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const TRecordedBox& question = boxes.Boxes()[0];
    EXPECT_EQ(question.Caption, "Swapster");
    EXPECT_NE(question.Text.find(" that replaced \"old\" by \"new\" in 1 file?"), AnsiString::npos) << question.Text;
    EXPECT_EQ(question.Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.Icon, QMessageBox::Question);
    EXPECT_TRUE(question.Modal);
    EXPECT_EQ(dir.Read("a.htm"), "new\n");

    boxes.WhileUp = [](QMessageBox& box) {
        if (QAbstractButton* yes = box.button(QMessageBox::Yes)) yes->click();
    };
    form->mnuUndo->trigger();
    // The question, then what the undo did once the window is back.
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(boxes.Boxes()[2].Text, "Restored 1 file");
    EXPECT_EQ(dir.Read("a.htm"), "old\n");
    EXPECT_TRUE(form->cmdOK->isEnabled());
}

} // namespace
