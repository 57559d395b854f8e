/*
 * Hands a key on to QLineEdit unchanged when it has no text or TypesText allows it, else as a copy
 * without text.
 */
#include "widgets/Edit.h"

#include "widgets/KeyText.h"

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->text().isEmpty() || TypesText(*event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent bare = WithoutText(*event);
    QLineEdit::keyPressEvent(&bare);
    // Qt looks at the original event to decide whether the key goes on to the parent, so the
    // copy's answer must be carried back.
    event->setAccepted(bare.isAccepted());
}
