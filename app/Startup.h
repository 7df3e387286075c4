#pragma once
// The program: one copy per user, the three windows, the message loop.
int quorvaneMain(int argc, char** argv);

// Environment set before the application object exists: the X11 platform on a
// Wayland session (the strip places itself and stays on top, which Wayland clients
// cannot), and the browser's sandbox off only when running as root.
void prepareEnvironment();
