#pragma once
// Sway places the windows of X programs itself: it centres a floating one whenever the window
// asks for a new size or place. Under sway, the window is put back where the program placed it
// by asking sway over its IPC socket; elsewhere nothing happens.
class QRect;
class QWidget;

// window has been given place (in the widget's own, logical pixels): under sway, asks sway to
// put it there, now if it is elsewhere and again when sway answers the placement by moving it
// away (centring it). A few times for each place and only right after it, so that a compositor
// that will not have it there is not asked without end, and a move the user makes through
// sway later stays.
void keepPlacedUnderSway(QWidget* window, const QRect& place);

// Whether path may be taken as sway's IPC socket: an absolute path, not through a link, to a
// socket that this user owns. The peer's user is checked too, once connected.
bool isOwnSocketPath(const char* path);
