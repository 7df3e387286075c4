// Keys through the replacement of a window's X window. The keyboard is held for us while
// the old window goes and the new one comes; the keys of the old window and of the hold
// are kept back, in order, and once the new window is the active one (Qt matches a
// window's shortcuts only then) they are sent to it through the X server, as are the
// keys the hold brings after them, so that the program reads every one as typed into it,
// in the order typed. The hold ends once a mark sent after the last of them has come back
// with no key behind it.
#include "platform/KeysThroughSwap.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <vector>

static_assert(sizeof(xcb_key_press_event_t) == 32, "an X event is 32 bytes");

namespace {

// The longest the keyboard is held for a new window that does not get it.
constexpr int kHoldMs = 2000;
// After the keys are sent, the ones of the hold that crossed them may still come.
constexpr int kDrainMs = 1000;

class Keeper : public QObject, public QAbstractNativeEventFilter {
public:
    Keeper(QWidget* window, xcb_connection_t* c, xcb_window_t root)
        : QObject(window), window_(window), c_(c), root_(root), old_(xcb_window_t(window->internalWinId())) {
        qApp->installNativeEventFilter(this);
        // owner_events off: every key comes to us, reported on the root window, whichever
        // window the X server or the window manager gives the focus to meanwhile.
        xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
            c_, xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        // Another program's hold (a menu of its own open): the keys go their way, and only
        // those sent to the old window are kept.
        held_ = grabbed_ = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        free(r);
        static const char kMark[] = "_QUORVANE_KEYS_SENT";
        if (xcb_intern_atom_reply_t* a =
                xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof(kMark) - 1, kMark), nullptr)) {
            mark_ = a->atom;
            free(a);
        }
    }
    ~Keeper() override {
        ending_ = true;
        release();
        if (QCoreApplication::instance()) qApp->removeNativeEventFilter(this);
    }

    // make() is done: the same X window (nothing was lost: the keys go now), or a new one,
    // which is given them once it is the active window.
    void made() {
        if (!window_ || current() == old_) {
            sendKept();
            return;
        }
        made_ = true;
        window_->installEventFilter(this);
        QTimer::singleShot(kHoldMs, this, [this] { sendKept(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowActivate) sendKept();
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = ev->response_type & 0x7f;
        if (kind == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
            if (m->type != mark_ || mark_ == XCB_ATOM_NONE) return false;
            if (m->data.data32[0] == marks_) {
                // Every key the hold brought before the mark has been sent on.
                if (sentSinceMark_)
                    sendMark();
                else
                    release();
            }
            return true;
        }
        // Sent keys (ours on their way back among them) go as they are.
        if ((kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) || (ev->response_type & 0x80)) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
        // The window that went, or the hold's: the key was typed into this window.
        if (!current() || !(key->event == old_ || (key->event == root_ && grabbed_))) return false;
        std::array<char, 32> copy{};
        std::memcpy(copy.data(), key, sizeof(*key));
        kept_.push_back(copy);
        // Active already (Qt kept it so through the swap): the keys go now.
        if (made_ && window_->isActiveWindow()) sendKept();
        if (sent_) sendKept();  // after the ones sent before it
        return true;
    }

private:
    xcb_window_t current() const { return window_ ? xcb_window_t(window_->internalWinId()) : XCB_NONE; }

    // The keys kept go to the window's X window of now, in order; the first time, the mark
    // follows them.
    void sendKept() {
        const bool first = !sent_;
        if (first) {
            sent_ = true;
            if (window_) window_->removeEventFilter(this);
        }
        const xcb_window_t now = current();
        for (std::array<char, 32>& k : kept_) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(k.data());
            key->event = now;
            key->child = XCB_NONE;
            // No event mask: the event goes to the client that made the window, us.
            if (now) xcb_send_event(c_, 0, now, XCB_EVENT_MASK_NO_EVENT, k.data());
        }
        sentSinceMark_ = sentSinceMark_ || !kept_.empty();
        kept_.clear();
        if (first) {
            sendMark();
            QTimer::singleShot(kHoldMs, this, [this] { release(); });  // a mark that never comes back
        }
        xcb_flush(c_);
    }

    void sendMark() {
        const xcb_window_t now = current();
        if (!held_ || !now || mark_ == XCB_ATOM_NONE) {
            release();
            return;
        }
        sentSinceMark_ = false;
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = now;
        m.type = mark_;
        m.data.data32[0] = ++marks_;
        xcb_send_event(c_, 0, now, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
    }

    // The hold ends; the keys it brought that are still on their way are sent on after the
    // others until they have all come.
    void release() {
        if (held_) {
            held_ = false;
            xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
            xcb_flush(c_);
        }
        if (sent_ && !ending_) {
            ending_ = true;
            QTimer::singleShot(kDrainMs, this, [this] { deleteLater(); });
        }
    }

    QPointer<QWidget> window_;
    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_window_t old_;
    bool held_ = false;
    bool grabbed_ = false;  // the keys reported on the root window came through our hold
    bool made_ = false;  // make() is done and the X window is a new one
    bool sent_ = false;  // the kept keys went: the ones after them go on as they come
    bool sentSinceMark_ = false;
    bool ending_ = false;
    xcb_atom_t mark_ = XCB_ATOM_NONE;
    uint32_t marks_ = 0;
    std::vector<std::array<char, 32>> kept_;
};

}  // namespace

void keepKeysThroughSwap(QWidget* window, const std::function<void()>& make) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    QWindow* native = window ? window->windowHandle() : nullptr;
    // Qt replaces the X window only to change the kind of surface a plain window has, and
    // the keys are the user's for this window only while it has the keyboard.
    // An open menu holds the keyboard itself.
    if (!x11 || !x11->connection() || !native || !native->handle() || native->surfaceType() != QSurface::RasterSurface ||
        !window->isActiveWindow() || QApplication::activePopupWidget()) {
        make();
        return;
    }
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* keeper = new Keeper(window, c, root);
    try {
        make();
    } catch (...) {
        keeper->made();
        throw;
    }
    keeper->made();
}
