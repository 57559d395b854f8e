/*
 * A plain text box without scroll bars whose text comes out with CR LF breaks.
 */
#include "platform/Memo.h"

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

AnsiString TMemo::GetText() const
{
    QString text = toPlainText();
    // Separators become LF first, so that the next step makes them CR LF too.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}
