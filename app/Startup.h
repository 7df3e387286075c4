#pragma once
// The program's entry and what it sets up before the application object exists.
#include <QByteArray>
// The program: one copy per user, the three windows, the message loop.
int quorvaneMain(int argc, char** argv);

// Environment set before the application object exists: the X11 platform on a
// Wayland session (the strip places itself and stays on top, which Wayland clients
// cannot), and the browser's sandbox off only when running as root. False, with the
// reason on stderr, where the program cannot run at all.
bool prepareEnvironment();

struct PlatformChoice {
    QByteArray platform;  // the Qt platform to ask for; empty to leave Qt's own choice
    QByteArray message;   // one line for stderr, or empty
    bool runnable = true;
};

// "xcb" on a Wayland session that has XWayland, whether the user left the platform to
// Qt or asked for Wayland (said on stderr); asked for Wayland without an X display, the
// program cannot run; nor can it with the X11 platform (asked for, or left to Qt) and
// no X display. Any other platform asked for is kept.
PlatformChoice chooseQtPlatform(const QByteArray& chosen, const QByteArray& sessionType, const QByteArray& display);
