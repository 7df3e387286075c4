// What the program asks of the X server directly.
#include "platform/X11Window.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <vector>

namespace {

// Waits for the server's answer, so each call costs a round trip. The 0 passed for only_if_exists
// has the server create a name it does not know yet, so XCB_ATOM_NONE comes back only when the
// request itself fails. xcb hands over the reply, which is freed here once the atom is copied out.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    free(reply);
    return a;
}

}  // namespace

// Asks the server and waits for the answer instead of reading Qt's state. A failed query also
// gives -1, so callers must test for 1 rather than for non-zero.
int pointerButtonsDown() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return -1;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!reply) return -1;
    // The reply's mask holds modifier keys as well as buttons. Shift with button 1 is 0x0101,
    // which these bits cut to 0x0100, so 1; Shift alone is 0x0001, which leaves 0.
    const uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    const int down = (reply->mask & buttons) ? 1 : 0;
    free(reply);
    return down;
}

void markSkipTaskbar(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    // winId() creates the native window if there is none yet, so the property can be set before
    // the first show.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    // The loop below picks from this list by index, so the order matters.
    std::vector<xcb_atom_t> atoms{atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER"),
                                  atom(c, "_NET_WM_STATE_ABOVE")};
    // Qt merges its own states into what is already set when it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                        atoms.data());
    if (window->isVisible()) {
        // Already mapped: the window manager takes changes as requests to the root window.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // One message carries at most two states: the first takes atoms[0] and atoms[1], the
        // second atoms[2] and a 0 for no second state.
        for (int i = 0; i < 2; ++i) {
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = id;
            ev.type = state;
            ev.data.data32[0] = 1;  // add
            ev.data.data32[1] = atoms[2 * i];
            ev.data.data32[2] = i == 0 ? atoms[1] : 0;
            ev.data.data32[3] = 1;  // from an application
            xcb_send_event(c, 0, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&ev));
        }
    }
    // Nothing here waits for a reply to these last requests, so without the flush they could sit
    // in xcb's buffer.
    xcb_flush(c);
}

// Unlike markSkipTaskbar(), this does not create the native window: a call made before it exists
// has no effect and is not remembered.
void setBoundingShape(QWidget* window, const QRegion& region) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    QWindow* native = window->windowHandle();
    if (!native || !native->handle()) return;
    xcb_connection_t* c = x11->connection();
    // xcb caches and owns this reply, so it must not be freed.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shape_id);
    if (!ext || !ext->present) return;
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : region)
        rects.push_back(xcb_rectangle_t{static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                                        static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
    // SET replaces the earlier outline. An empty region sends no rectangles, which leaves the
    // window with an empty outline, not its default one.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(native->winId()), 0, 0, static_cast<uint32_t>(rects.size()),
                         rects.data());
    xcb_flush(c);
}
