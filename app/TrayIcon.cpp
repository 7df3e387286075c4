// The program's icon, drawn at each size it is asked for.
#include "app/TrayIcon.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A sky-blue note with a folded corner and two lines of writing, drawn at any size.
QPixmap drawIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 16.0;
    QPainterPath note;
    note.moveTo(1.5 * s, 1.5 * s);
    note.lineTo(11 * s, 1.5 * s);
    note.lineTo(14.5 * s, 5 * s);
    note.lineTo(14.5 * s, 14.5 * s);
    note.lineTo(1.5 * s, 14.5 * s);
    note.closeSubpath();
    p.setPen(QPen(QColor(40, 80, 140), qMax(1.0, s)));
    p.setBrush(QColor(166, 202, 240));
    p.drawPath(note);
    p.setBrush(QColor(230, 240, 252));
    QPainterPath fold;
    fold.moveTo(11 * s, 1.5 * s);
    fold.lineTo(11 * s, 5 * s);
    fold.lineTo(14.5 * s, 5 * s);
    fold.closeSubpath();
    p.drawPath(fold);
    p.setPen(QPen(QColor(40, 80, 140), qMax(1.0, s)));
    p.drawLine(QPointF(4 * s, 8 * s), QPointF(12 * s, 8 * s));
    p.drawLine(QPointF(4 * s, 11 * s), QPointF(10 * s, 11 * s));
    return pm;
}

}  // namespace

QIcon quorvaneIcon() {
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 32, 48, 64}) i.addPixmap(drawIcon(size));
        return i;
    }();
    return icon;
}
