#include "ui/Main.h"

#include "../support/TemporaryDirectory.h"
#include "../support/WorkingDirectory.h"
#include "platform/DirectoryListBox.h"
#include "platform/DriveComboBox.h"
#include "platform/FileListBox.h"
#include "platform/Memo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

// A window created in a fresh directory holding a few files.
class MainTest : public testing::Test {
protected:
    void SetUp() override
    {
        FOldDirectory = WorkingDirectory();
        for (const char* name : {"index.htm", "notes.txt", "README", ".hidden"}) dir.Write(name, "x");
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        dir.Write("sub/inner.htm", "x");
        ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
        form = std::make_unique<TfrmMain>();
    }
    void TearDown() override
    {
        form.reset();
        ASSERT_EQ(::chdir(FOldDirectory.c_str()), 0);
    }

    TemporaryDirectory dir;
    std::unique_ptr<TfrmMain> form;

private:
    AnsiString FOldDirectory;
};

TEST_F(MainTest, StandsAsDesignedAfterCreation)
{
    EXPECT_EQ(form->windowTitle(), "Swapster");
    EXPECT_TRUE(form->txtRemove->GetText().empty());
    EXPECT_TRUE(form->txtReplace->GetText().empty());
    EXPECT_EQ(form->txtMask->text(), "*.htm");
    EXPECT_FALSE(form->chkBackup->isChecked());
    EXPECT_FALSE(form->cmdOK->isEnabled());
    EXPECT_TRUE(form->mnuReplace->isEnabled());
    EXPECT_EQ(form->drvFiles->Drive(), 'C');
    EXPECT_EQ(form->dirFiles->Directory(), dir.Path());
    EXPECT_EQ(form->filFiles->Directory(), dir.Path());
    EXPECT_EQ(form->filFiles->Mask(), "*.*");
    EXPECT_EQ(form->filFiles->property("mask").toString(), "*.*");
    EXPECT_EQ(Names(form->filFiles->Items()), (std::vector<AnsiString>{"index.htm", "notes.txt", "README"}));
    EXPECT_EQ(form->dirFiles->ItemHeight(), 16);
    EXPECT_EQ(form->dirFiles->sizeHintForRow(0), 16);
    EXPECT_EQ(form->filFiles->ItemHeight(), 13);
    EXPECT_EQ(form->filFiles->sizeHintForRow(0), 13);
    EXPECT_EQ(WorkingDirectory(), dir.Path());
}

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
        if (auto* label = qobject_cast<QLabel*>(c.widget)) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) text = button->text();
        EXPECT_EQ(text, QString::fromUtf8(c.caption));
    }
    EXPECT_EQ(form->txtMask->maxLength(), 10);

    form->show();
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->width(), 616);
    EXPECT_EQ(form->height(), 331 + form->mnuMain->height());
    EXPECT_EQ(client->geometry().top(), form->mnuMain->geometry().bottom() + 1);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    const QRect screen = form->screen()->availableGeometry();
    EXPECT_LE(std::abs(form->geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(form->geometry().center().y() - screen.center().y()), 1);
    EXPECT_EQ(form->font().pixelSize(), 11);
}

TEST_F(MainTest, MenuHoldsItsEntriesAndSeparatorsWithoutShortcuts)
{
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
    EXPECT_EQ(captions(form->mnuFile), (std::vector<AnsiString>{"&Swapster", "-", "&Exit"}));
    EXPECT_EQ(captions(form->mnuHelp), (std::vector<AnsiString>{"&Homepage", "&E-mail", "-", "&About"}));
    EXPECT_EQ(form->mnuFile->actions()[0], form->mnuReplace);
    EXPECT_EQ(form->mnuFile->actions()[1], form->N1);
    EXPECT_EQ(form->mnuFile->actions()[2], form->mnuExit);
    EXPECT_EQ(form->mnuHelp->actions()[0], form->mnuHomepage);
    EXPECT_EQ(form->mnuHelp->actions()[1], form->mnuEmail);
    EXPECT_EQ(form->mnuHelp->actions()[2], form->N2);
    EXPECT_EQ(form->mnuHelp->actions()[3], form->mnuAbout);
}

TEST_F(MainTest, TabMovesThroughTheComponentsInOrder)
{
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const std::vector<QWidget*> order{form->drvFiles,   form->dirFiles, form->filFiles,  form->txtRemove,
                                      form->txtReplace, form->txtMask,  form->chkBackup, form->cmdOK};
    // The button takes the focus only when it is enabled.
    form->cmdOK->setEnabled(true);
    form->drvFiles->setFocus();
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
    QTest::sendKeyEvent(QTest::Click, form->txtRemove, Qt::Key_unknown, QString::fromUtf8("\xC3\xA9"), Qt::NoModifier);
    QTest::keyClicks(form->txtRemove, "cond");
    QTest::keyClick(form->txtRemove, Qt::Key_Return);
    EXPECT_EQ(form->txtRemove->GetText(), "first\r\ns\xC3\xA9" "cond\r\n");
    EXPECT_EQ(form->txtRemove->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form->txtRemove->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form->txtRemove->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(MainTest, MaskBoxTakesAtMostTenCharacters)
{
    form->txtMask->clear();
    QTest::keyClicks(form->txtMask, "*.htm;*.html");
    EXPECT_EQ(form->txtMask->text(), "*.htm;*.ht");
}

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

} // namespace
