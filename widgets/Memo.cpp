#include "widgets/Memo.h"

#include "widgets/KeyText.h"

#include <QTextDocument>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

AnsiString TMemo::GetText() const
{
    // The raw text keeps every character as typed (toPlainText would turn a
    // non-breaking space into a plain one); only the breaks are rewritten.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->text().isEmpty() || TypesText(*event)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent bare = WithoutText(*event);
    QPlainTextEdit::keyPressEvent(&bare);
    event->setAccepted(bare.isAccepted());
}
