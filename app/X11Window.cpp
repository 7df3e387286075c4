/*
 * Writes the window's initial _NET_WM_STATE property straight over Qt's own xcb connection,
 * looking up each atom by name first, and does nothing when Qt runs on another platform.
 */
#include "app/X11Window.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // The 0 (only_if_exists) makes the server create a missing atom, so NONE comes back only when
    // the request fails.
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    free(reply);
    return a;
}

}  // namespace

void markSkipTaskbar(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    // winId() creates the native window if there is none yet, so the property can be set before
    // showing.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms{atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER"),
                                  atom(c, "_NET_WM_STATE_ABOVE")};
    // Qt merges its own states into what is already set when it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                        atoms.data());
    // xcb only queues the request; this sends it.
    xcb_flush(c);
}
