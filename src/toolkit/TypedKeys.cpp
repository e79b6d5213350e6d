/*
 * Decides whether a key press types a printable character with no Control, Alt or Meta held, and
 * hands a copy of a key event to another widget synchronously.
 */
#include "TypedKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace TypedKeys {

bool typesText(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

void resend(const QKeyEvent* event, QWidget* target) {
    QKeyEvent key(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                  ushort(event->count()));
    QCoreApplication::sendEvent(target, &key);
}

} // namespace TypedKeys
