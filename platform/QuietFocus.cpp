// The accessibility updates of the program pass through here while a QuietFocus lives.
#include "platform/QuietFocus.h"

#include <QAccessible>
#include <QObject>

namespace {

QObject* muted = nullptr;
QAccessible::UpdateHandler previous = nullptr;
bool installed = false;

void update(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus && muted && event->object() == muted) return;
    // On to whoever took them before (the platform's bridge when no one did).
    QAccessible::installUpdateHandler(previous);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(update);
}

}  // namespace

QuietFocus::QuietFocus(QObject* object) {
#if QT_CONFIG(accessibility)
    if (!object || installed || !QAccessible::isActive()) return;
    muted = object;
    installed = true;
    mine_ = true;
    previous = QAccessible::installUpdateHandler(update);
#else
    Q_UNUSED(object);
#endif
}

QuietFocus::~QuietFocus() {
#if QT_CONFIG(accessibility)
    if (!mine_) return;
    QAccessible::installUpdateHandler(previous);
    previous = nullptr;
    muted = nullptr;
    installed = false;
#endif
}
