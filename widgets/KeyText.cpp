/*
 * Decides whether a key's text is typed, and makes the textless copy for keys whose text is not.
 * The rule depends on the platform plugin in use at run time.
 */
#include "widgets/KeyText.h"

#include <QGuiApplication>

bool TypesText(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers held = event.modifiers();
    const Qt::KeyboardModifiers commands = held & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    // Shift and the keypad flag are not among the commands, so a capital letter passes here.
    if (!commands) return true;
    // X reports AltGr as the group switch, whatever else it reports with it.
    if ((held & Qt::GroupSwitchModifier) && !(held & (Qt::ControlModifier | Qt::MetaModifier))) return true;
    const QString platform = QGuiApplication::platformName();
    // The match is exact: Ctrl+Alt types, but Ctrl alone or Ctrl+Alt+Meta does not.
    if (platform == QLatin1String("windows")) return commands == (Qt::ControlModifier | Qt::AltModifier);
    if (platform == QLatin1String("cocoa")) return commands == Qt::AltModifier;
    return false;
}

QKeyEvent WithoutText(const QKeyEvent& event)
{
    return QKeyEvent(event.type(), event.key(), event.modifiers(), event.nativeScanCode(), event.nativeVirtualKey(),
                     event.nativeModifiers(), QString(), event.isAutoRepeat(), event.count(), event.device());
}
