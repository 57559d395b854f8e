/*
 * Checks that the memo's text comes out as UTF-8 with its characters unchanged and CR LF for line
 * breaks.
 */
#include "widgets/Memo.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

TEST(Memo, GivesTheTextAsTypedWithEveryLineBreakAsCrLf)
{
    const struct {
        const char* text;
        AnsiString expected;
    } cases[] = {
        {"", ""},
        {"a\xC2\xA0"
         "b\nc",
         "a\xC2\xA0"
         "b\r\nc"},
        {"\xC2\xA0\n\n", "\xC2\xA0\r\n\r\n"},
        {"tab\tand \xE2\x82\xAC", "tab\tand \xE2\x82\xAC"},
    };
    // Qt's toPlainText() turns no-break spaces into plain ones; the C2 A0 cases make sure they
    // survive.
    TMemo memo;
    for (const auto& c : cases) {
        memo.setPlainText(QString::fromUtf8(c.text));
        EXPECT_EQ(memo.GetText(), c.expected) << c.text;
    }
}

TEST(Memo, ALineBreakWithinAParagraphIsCrLfToo)
{
    TMemo memo;
    QTest::keyClicks(&memo, "a");
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&memo, "b");
    QTest::keyClick(&memo, Qt::Key_Return);
    // Makes sure that Shift+Return really put in a line separator instead of starting a new
    // paragraph.
    ASSERT_TRUE(memo.document()->toRawText().contains(QChar::LineSeparator));
    EXPECT_EQ(memo.GetText(), "a\r\nb\r\n");
}

} // namespace
