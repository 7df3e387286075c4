#pragma once
#include <QByteArray>
// The program: one copy per user, the three windows, the message loop.
int quorvaneMain(int argc, char** argv);

// Environment set before the application object exists: the X11 platform on a
// Wayland session (the strip places itself and stays on top, which Wayland clients
// cannot), and the browser's sandbox off only when running as root.
void prepareEnvironment();

// The Qt platform to ask for: "xcb" on a Wayland session that has XWayland, when the user
// has not chosen one; empty to leave Qt's own choice.
QByteArray chooseQtPlatform(const QByteArray& chosen, const QByteArray& sessionType, const QByteArray& display);
