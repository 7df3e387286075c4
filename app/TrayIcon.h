#pragma once
// The program's icon.
#include <QIcon>
// The program's picture: the tray icon, the window icon and the installed icon.
QIcon quorvaneIcon();
