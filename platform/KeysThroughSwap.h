#pragma once
// Keys typed while Qt replaces a window's X window. Adding the first browser view to a
// window makes Qt destroy its X window and make another (of the surface kind the view
// draws with); the keys sent to the old one meanwhile would be dropped, and those typed
// before the new one has the keyboard would go to whatever the window manager focused.
#include <functional>

class QWidget;

// Runs make(). When window has the keyboard, the keys typed while make() runs and until
// window's new X window has the keyboard (two seconds at most) go to window, in the order
// typed, as if they had been typed into it. Without X11 it only runs make().
void keepKeysThroughSwap(QWidget* window, const std::function<void()>& make);
