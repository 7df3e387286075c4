#pragma once
class QWidget;
// Keeps the window out of the taskbar and the pager. Qt's tool window type alone
// does not do that on X11; must run before the window is first shown.
void markSkipTaskbar(QWidget* window);
