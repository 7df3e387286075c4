// The strip and the screens: back to its corner when its screen goes, its outline in device pixels.
#include "app/Screens.h"

#include "app/Unit1.h"
#include "core/dock.h"
#include "platform/X11Window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPointer>
#include <QPolygon>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The X window is made anew when the window first holds a browser view (its surface
// changes); Qt then puts its own logical mask back, and the outline is given again.
class OutlineKeeper : public QObject {
public:
    // The window is the parent, so the filter dies with it. The object name is what
    // applyDeviceOutline looks for to keep to one keeper per window.
    OutlineKeeper(QWidget* window, qreal radius) : QObject(window), radius_(radius) {
        setObjectName(QStringLiteral("OutlineKeeper"));
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange) {
            QPointer<QWidget> window = static_cast<QWidget*>(watched);
            // Put off until control is back in the event loop, because Qt is still busy with the
            // new X window during this event. The QPointer covers a window deleted in between, and
            // internalWinId() asks for the id without creating a window as winId() would.
            QTimer::singleShot(0, this, [this, window] {
                if (window && window->internalWinId()) applyDeviceOutline(window, radius_);
            });
        }
        // The event is only watched, so the window still handles it itself.
        return false;
    }

private:
    qreal radius_;
};

}  // namespace

void applyDeviceOutline(QWidget* window, qreal logicalRadius) {
    const qreal ratio = window->devicePixelRatioF();
    if (qFuzzyCompare(ratio, 1.0)) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    // Rounded to whole device pixels: 101 logical pixels at 1.5 make 151.5, taken as 152.
    const QSize device(qRound(window->width() * ratio), qRound(window->height() * ratio));
    const QRegion fine = roundedOutline(device, logicalRadius * ratio);
    // Qt paints what its own mask lets through; that must include every pixel shown.
    window->setMask(logicalCover(fine, ratio));
    window->winId();  // the X window, made now if it is not there yet
    // Comes after setMask, which gives the X window the coarser logical shape; in the other order
    // that shape would replace the fine one.
    setBoundingShape(window, fine);
    if (!window->findChild<QObject*>(QStringLiteral("OutlineKeeper"), Qt::FindDirectChildrenOnly))
        new OutlineKeeper(window, logicalRadius);
}

qv::Rect toRect(const QRect& r) { return qv::Rect{r.x(), r.y(), r.width(), r.height()}; }

bool returnToCornerIfLost(TForm1* form, const QList<QRect>& screens, const QRect& primary) {
    std::vector<qv::Rect> all;
    for (const QRect& s : screens) all.push_back(toRect(s));
    if (!qv::LiesOutside(form->dock.window, all)) return false;
    qv::Collapse(form->dock);
    qv::PlaceInCorner(form->dock, toRect(primary));
    form->hover.shownByReminder = false;
    form->applyDock();
    form->ApplyRoundRegion();
    return true;
}

QRect primaryWorkArea() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

bool followCorner(TForm1* form, const QRect& was, const QRect& now) {
    // Without two real and different work areas there is no shift to work out.
    if (was == now || was.isEmpty() || now.isEmpty()) return false;
    // A reference, so the shifts below change the form's own dock state, which applyDock() then
    // uses.
    qv::Rect& w = form->dock.window;
    const qv::Rect from = toRect(was), to = toRect(now);
    // Both the right edge and the top must match exactly; a window standing even one pixel
    // elsewhere is left where it is.
    if (w.right() != from.right() || w.top != from.top + qv::dock::kCornerTop) return false;
    // The width is untouched, so the right edges' difference moves the left one: from a 1920 wide
    // area to a 2560 wide one at the same x, left grows by 640.
    w.left += to.right() - from.right();
    w.top += to.top - from.top;
    form->applyDock();
    form->ApplyRoundRegion();
    return true;
}

void watchScreens(TForm1* form) {
    auto* check = new QTimer(form);
    check->setSingleShot(true);
    // Starting a running timer restarts it, so several signals in one burst end in a single
    // timeout.
    check->setInterval(0);
    // The work area of the last check, kept between timeouts; followCorner needs the old corner to
    // recognise a window resting there.
    auto corner = std::make_shared<QRect>(primaryWorkArea());
    QObject::connect(check, &QTimer::timeout, form, [form, corner] {
        // The tab in its corner follows it (a new resolution, a panel that came or went).
        const QRect now = primaryWorkArea();
        // Before the lost check, so that a tab which can simply follow its corner is moved as it
        // is and not collapsed.
        followCorner(form, *corner, now);
        *corner = now;
        QList<QRect> screens;
        // Whole screens, not work areas: a window under a panel still counts as being on its
        // screen.
        for (const QScreen* s : QGuiApplication::screens()) screens << s->geometry();
        returnToCornerIfLost(form, screens, now);
    });
    auto watch = [check](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, check, qOverload<>(&QTimer::start));
        QObject::connect(s, &QScreen::availableGeometryChanged, check, qOverload<>(&QTimer::start));
    };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    // Screens plugged in later need their own geometry connections, as the loop above reaches only
    // those present now.
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, check, [check, watch](QScreen* s) {
        watch(s);
        check->start();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, check, qOverload<>(&QTimer::start));
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, check, qOverload<>(&QTimer::start));
}

QRegion roundedOutline(const QSize& deviceSize, qreal deviceRadius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, deviceSize.width(), deviceSize.height()), deviceRadius, deviceRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

QRegion logicalCover(const QRegion& deviceRegion, qreal ratio) {
    QRegion out;
    for (const QRect& r : deviceRegion) {
        // Left and top round down, right and bottom up. At 1.5, device x 1 with width 3 runs from
        // 0.67 to 2.67, which gives logical 0 to 3.
        const int left = int(std::floor(r.x() / ratio));
        const int top = int(std::floor(r.y() / ratio));
        const int right = int(std::ceil((r.x() + r.width()) / ratio));
        const int bottom = int(std::ceil((r.y() + r.height()) / ratio));
        out += QRect(left, top, right - left, bottom - top);
    }
    return out;
}

