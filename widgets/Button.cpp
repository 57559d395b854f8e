#include "widgets/Button.h"

#include <QKeyEvent>
#include <QShortcutEvent>

TButton::TButton(QWidget* parent) : QPushButton(parent) {}

bool TButton::event(QEvent* event)
{
    // The only shortcut a button grabs is its marked letter; an ambiguous one
    // only moves the focus, as the base class does.
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        if (isEnabled()) click();
        return true;
    }
    return QPushButton::event(event);
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Holding Enter down clicks once, not once per repeat.
        if (!event->isAutoRepeat()) click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
