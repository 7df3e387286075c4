#pragma once
// The strip and the screens: back to its corner when a change of screens leaves it on
// none of them, and its rounded outline at the screen's own resolution.
#include <QList>
#include <QRect>
#include <QRegion>
#include <QSize>

#include "core/dock.h"

class QWidget;
class TForm1;

// A rectangle of Qt's as the docking rules take it.
qv::Rect toRect(const QRect& r);

// When the window lies on none of the screens, it goes back to its resting place on
// primary: collapsed, in the corner, outline applied. True when it moved.
bool returnToCornerIfLost(TForm1* form, const QList<QRect>& screens, const QRect& primary);

// The primary screen's work area (its geometry less the panels); the tab rests in its corner.
QRect primaryWorkArea();

// A window that rests in the corner of the work area `was` (the tab there, or the strip
// opened from it) moves with that corner to `now`'s, as it is. True when it moved.
bool followCorner(TForm1* form, const QRect& was, const QRect& now);

// Checks the above against the real screens whenever they change: a screen added or
// removed, another primary screen, a screen's new geometry. The checks of one burst
// of changes run once, after the burst.
void watchScreens(TForm1* form);

// The rounded rectangle of the given size in device pixels, corners of the given
// radius (in the same pixels).
QRegion roundedOutline(const QSize& deviceSize, qreal deviceRadius);
// The logical pixels that cover every device pixel of region at the ratio.
QRegion logicalCover(const QRegion& deviceRegion, qreal ratio);

// Under a scale factor other than 1, Qt's mask is made of whole logical pixels (a
// staircase of two-pixel steps at 2): the window's outline then goes to the X server
// in device pixels, and the window's own mask becomes the logical pixels that cover it.
// Given again by itself whenever the X window is made anew (the first browser view
// does that). Does nothing at a scale of 1 or without X.
void applyDeviceOutline(QWidget* window, qreal logicalRadius);
