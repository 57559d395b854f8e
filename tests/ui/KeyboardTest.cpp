// The window under the keyboard, keys sent to the window as the system sends
// them, so that they go through the shortcuts and the focus as a user's do.
#include "ui/Main.h"

#include "support/MessageBoxRecorder.h"
#include "support/TemporaryDirectory.h"
#include "support/WorkingDirectory.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/DriveComboBox.h"
#include "widgets/Edit.h"
#include "widgets/Memo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyleOptionComboBox>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

class KeyboardTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(workingDirectory.Enter(dir.Path())); }
    void TearDown() override { form.reset(); }

    // Creates the window on the fixture's directory, shown and active.
    void Open()
    {
        form = std::make_unique<TfrmMain>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // One key as the system delivers it to the window: text is what the
    // keyboard layout makes of it.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text)
    {
        QTest::sendKeyEvent(QTest::Click, form->windowHandle(), key, text, modifiers);
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Press(key, modifiers, QTest::keyToAscii(key) ? QString(QChar::fromLatin1(QTest::keyToAscii(key))) : QString());
    }
    void Type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            Press(QTest::asciiToKey(*c), Qt::NoModifier, QString(QChar::fromLatin1(*c)));
    }

    // Fills the boxes with the focus going through them, as a user's Tab would.
    void Fill(const char* search, const char* replace)
    {
        form->txtRemove->setFocus();
        Type(search);
        form->txtReplace->setFocus();
        Type(replace);
        form->txtRemove->setFocus();
    }

    TWorkingDirectoryGuard workingDirectory;
    TemporaryDirectory dir;
    std::unique_ptr<TfrmMain> form;
    MessageBoxRecorder boxes;
};

TEST_F(KeyboardTest, AltSTwiceInTheEmptySearchBoxTypesNothingAndChangesNoFile)
{
    dir.Write("a.htm", "This is my test\r\n");
    Open();
    form->txtRemove->setFocus();
    Press(Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(form->txtRemove->GetText(), "");
    EXPECT_FALSE(form->cmdOK->isEnabled());
    Press(Qt::Key_S, Qt::AltModifier);
    QTest::qWait(200);
    EXPECT_EQ(form->txtRemove->GetText(), "");
    EXPECT_EQ(dir.Read("a.htm"), "This is my test\r\n");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(KeyboardTest, KeysWithAltCtrlOrMetaTypeNothingInTheTextBoxesWhileAltGrTypes)
{
    Open();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        const char* typed;
    } cases[] = {
        {Qt::Key_S, Qt::NoModifier, "s", "s"},
        {Qt::Key_S, Qt::ShiftModifier, "S", "S"},
        {Qt::Key_5, Qt::KeypadModifier, "5", "5"},
        {Qt::Key_S, Qt::AltModifier, "s", ""},
        {Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier, "S", ""},
        // No marked letter at all.
        {Qt::Key_X, Qt::AltModifier, "x", ""},
        {Qt::Key_1, Qt::AltModifier, "1", ""},
        {Qt::Key_S, Qt::ControlModifier, "s", ""},
        {Qt::Key_S, Qt::MetaModifier, "s", ""},
        // AltGr, as X reports it: the group switch, alone or with Alt.
        {Qt::Key_At, Qt::GroupSwitchModifier, "@", "@"},
        {Qt::Key_unknown, Qt::GroupSwitchModifier | Qt::AltModifier, "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {Qt::Key_BraceLeft, Qt::GroupSwitchModifier | Qt::ShiftModifier, "{", "{"},
        // On X, Ctrl+Alt is not AltGr.
        {Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@", ""},
    };
    const std::vector<std::pair<QWidget*, std::function<AnsiString()>>> textBoxes{
        {form->txtRemove, [&] { return form->txtRemove->GetText(); }},
        {form->txtReplace, [&] { return form->txtReplace->GetText(); }},
        {form->txtMask, [&] { return form->txtMask->text().toStdString(); }},
    };
    for (const auto& [box, text] : textBoxes) {
        for (const auto& c : cases) {
            form->txtRemove->clear();
            form->txtReplace->clear();
            form->txtMask->clear();
            box->setFocus();
            Press(c.key, c.modifiers, QString::fromUtf8(c.text));
            EXPECT_EQ(text(), c.typed) << box->objectName().toStdString() << " '" << c.text << "' " << c.modifiers;
        }
        // Editing keys with Ctrl still work: Ctrl+A selects everything typed.
        Type("abc");
        Press(Qt::Key_A, Qt::ControlModifier);
        Type("z");
        EXPECT_EQ(text(), "z") << box->objectName().toStdString();
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(form->chkBackup->isChecked());
}

TEST_F(KeyboardTest, AMarkedLetterDoesItsCommandAtOnce)
{
    dir.Write("a.htm", "Copyright 2002\r\n");
    Open();
    Fill("2002", "2003");
    ASSERT_TRUE(form->cmdOK->isEnabled());

    // The check box, before the next key comes, and with nothing typed.
    Press(Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(form->chkBackup->isChecked());
    EXPECT_EQ(form->txtRemove->GetText(), "2002");

    // The button: the run takes the texts as they were at the key, and keys
    // typed right after it stay out of the run.
    Press(Qt::Key_S, Qt::AltModifier);
    Type("qq");
    EXPECT_EQ(dir.Read("a.htm"), "Copyright 2003\r\n");
    EXPECT_EQ(dir.Read("a.htm.BAK"), "Copyright 2002\r\n");
    QTest::qWait(200);
    EXPECT_EQ(form->txtRemove->GetText(), "2002qq");
    EXPECT_EQ(dir.Read("a.htm"), "Copyright 2003\r\n");
    EXPECT_EQ(dir.Read("a.htm.BAK"), "Copyright 2002\r\n");
    EXPECT_TRUE(boxes.Boxes().empty());

    // The menus.
    Press(Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(form->mnuFile->isVisible());
    Press(Qt::Key_Escape);
    Press(Qt::Key_Escape);
    EXPECT_FALSE(form->mnuFile->isVisible());
    Press(Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(form->mnuHelp->isVisible());
    Press(Qt::Key_Escape);
    Press(Qt::Key_Escape);
    EXPECT_FALSE(form->mnuHelp->isVisible());
    EXPECT_EQ(form->txtRemove->GetText(), "2002qq");
}

TEST_F(KeyboardTest, EnterOnTheFocusedButtonRunsIt)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
    dir.Write("a.htm", "x0\r\n");
    Open();
    Fill("x", "y");
    int n = 0;
    for (const auto& c : cases) {
        const AnsiString before = "x" + std::to_string(n), after = "y" + std::to_string(n);
        dir.Write("a.htm", before + "\r\n");
        form->cmdOK->setFocus();
        Press(c.key, c.modifiers, c.key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"));
        EXPECT_EQ(dir.Read("a.htm"), after + "\r\n") << c.key;
        EXPECT_EQ(QApplication::focusWidget(), form->cmdOK);
        ++n;
    }
    EXPECT_TRUE(boxes.Boxes().empty());

    // Enter in the boxes is no command: a new line in the multi-line ones,
    // nothing in the mask box.
    dir.Write("a.htm", "x\r\n");
    for (const auto& c : {cases[0], cases[1]}) {
        form->txtReplace->setFocus();
        Press(c.key, c.modifiers, QStringLiteral("\r"));
        form->txtMask->setFocus();
        Press(c.key, c.modifiers, QStringLiteral("\r"));
    }
    EXPECT_EQ(form->txtReplace->GetText(), "y\r\n\r\n");
    EXPECT_EQ(form->txtMask->text(), "*.htm");
    EXPECT_EQ(dir.Read("a.htm"), "x\r\n");
}

TEST_F(KeyboardTest, F10OpensTheFileMenuWithTheEntryInTheButtonsState)
{
    Open();
    form->txtRemove->setFocus();
    Press(Qt::Key_F10, Qt::NoModifier, QString());
    EXPECT_TRUE(form->mnuFile->isVisible());
    EXPECT_EQ(form->mnuMain->activeAction(), form->mnuFile->menuAction());
    EXPECT_FALSE(form->mnuReplace->isEnabled());
    Press(Qt::Key_Escape);
    Press(Qt::Key_Escape);
    EXPECT_FALSE(form->mnuFile->isVisible());
    EXPECT_EQ(form->txtRemove->GetText(), "");
}

TEST_F(KeyboardTest, TheFocusStartsOnTheDriveListAndShows)
{
    Open();
    EXPECT_EQ(QApplication::focusWidget(), form->drvFiles);
    // What the style is told when it paints the drive list.
    QStyleOptionComboBox option;
    option.initFrom(form->drvFiles);
    EXPECT_TRUE(option.state & QStyle::State_HasFocus);
    EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange);
}

} // namespace
