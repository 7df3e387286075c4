#pragma once
// What the program asks of the X server directly: the taskbar states, the buttons held,
// the window's outline in device pixels.
class QRegion;
class QWidget;
// Keeps the window out of the taskbar and the pager. Qt's tool window type alone
// does not do that on X11; must run before the window is first shown.
void markSkipTaskbar(QWidget* window);

// Whether a mouse button is down right now, as the X server sees it; -1 without X11.
// Qt's own idea can stay "pressed" when the release went to a window that Qt replaced.
int pointerButtonsDown();

// Sets the X window's outline (the SHAPE extension's bounding region) to region, in
// device pixels. Does nothing without X11, the extension or the native window.
void setBoundingShape(QWidget* window, const QRegion& region);
