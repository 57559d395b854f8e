#include "widgets/CheckBox.h"

#include <QShortcutEvent>

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

bool TCheckBox::event(QEvent* event)
{
    // The only shortcut a check box grabs is its marked letter; an ambiguous
    // one only moves the focus, as the base class does.
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        if (isEnabled()) click();
        return true;
    }
    return QCheckBox::event(event);
}
