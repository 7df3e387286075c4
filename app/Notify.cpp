// Desktop notifications of fired reminders, and showing the reminded note from one.
#include "app/Notify.h"

#include "app/TrayIcon.h"
#include "app/Unit1.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QImage>

#include <QApplication>
#include <QDBusMessage>
#include <QPlainTextEdit>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <utility>

namespace {

// kService addresses the outgoing calls, while kPath and kInterface also pick out the signals the
// constructor listens for.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Action keys, never shown to the user: sendToService hands them out with each notification and
// onActionInvoked compares the returned key with them, so both ends must use the same constants.
const QString kDefaultAction = QStringLiteral("default");
const QString kSnoozeAction = QStringLiteral("snooze");
// A call without an answer ends as an error after this time, and the error is what sends a
// reminder to the tray. A slow capability answer followed by a silent Notify can therefore hold
// one back for about 10 seconds.
constexpr int kCallTimeoutMs = 5000;

// The picture itself goes with the notification ("image-data", iiibiiay), so that it
// shows whether or not the icon is installed where the service looks.
struct NotifyImage {
    int width = 0;
    int height = 0;
    // Bytes from one row to the next, padding included: 192 for a row of 48 pixels at 4 bytes
    // each.
    int rowStride = 0;
    // These defaults describe RGBA8888, the format iconImage converts to, and it doesn't set them
    // itself. Another picture format there needs other values here.
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

}  // namespace

// The macro has to stand at global scope, which is why the unnamed namespace closes before it and
// opens again after. QVariant::fromValue and the D-Bus registration both rely on it.
Q_DECLARE_METATYPE(NotifyImage)

namespace {

// The order and types written here are the wire signature (iiibiiay), so a field moved or retyped
// changes what the service receives.
QDBusArgument& operator<<(QDBusArgument& arg, const NotifyImage& image) {
    arg.beginStructure();
    arg << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
        << image.channels << image.data;
    arg.endStructure();
    return arg;
}

// qDBusRegisterMetaType needs a reading operator as well as a writing one. It must take the fields
// in the same order as the writer.
const QDBusArgument& operator>>(const QDBusArgument& arg, NotifyImage& image) {
    arg.beginStructure();
    arg >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.data;
    arg.endStructure();
    return arg;
}

// Built at the first notification and kept, so the icon is rendered and converted once. The type
// is registered before a value of it can reach a message, since Qt can't marshal an unregistered
// type.
QVariant iconImage() {
    static const QVariant image = [] {
        qDBusRegisterMetaType<NotifyImage>();
        // RGBA8888 fixes the byte order in memory as red, green, blue, alpha on every machine. The
        // size is then read from the picture, as the pixmap may not come out at exactly 48 by 48.
        const QImage picture = quorvaneIcon().pixmap(48, 48).toImage().convertToFormat(QImage::Format_RGBA8888);
        NotifyImage out;
        out.width = picture.width();
        out.height = picture.height();
        out.rowStride = int(picture.bytesPerLine());
        // This constructor copies the bytes, so they outlive the local picture. A 48 by 48 picture
        // gives 192 * 48 = 9216 bytes.
        out.data = QByteArray(reinterpret_cast<const char*>(picture.constBits()), int(picture.sizeInBytes()));
        return QVariant::fromValue(out);
    }();
    return image;
}

}  // namespace

QDBusConnection DesktopNotifier::sessionBusIfAny() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return QDBusConnection::sessionBus();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists())
        return QDBusConnection::sessionBus();
    // No connection was ever made under this name, so the object reports itself as not connected:
    // the constructor then subscribes to nothing and notify goes straight to the tray.
    return QDBusConnection(QStringLiteral("quorvane-no-bus"));
}

DesktopNotifier::DesktopNotifier(QSystemTrayIcon* tray, QObject* parent)
    : DesktopNotifier(tray, sessionBusIfAny(), parent) {}

DesktopNotifier::DesktopNotifier(QSystemTrayIcon* tray, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), tray_(tray), bus_(bus) {
    if (bus_.isConnected()) {
        // From any sender: naming the service would make Qt look up its owner, a call
        // that waits. The ids we were given tell our notifications apart.
        bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString)));
        bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(onNotificationClosed(uint, uint)));
    }
    if (tray_) {
        // The click signal doesn't say which message was clicked, so it stands for the last one
        // posted. Clearing trayShown_ lets each message open its note once.
        connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
            if (!trayShown_) return;
            trayShown_ = false;
            emit activated(trayNote_);
        });
    }
}

QString DesktopNotifier::title() { return QStringLiteral("Quorvane"); }

QString DesktopNotifier::snoozeCaption() { return QStringLiteral("10 分鐘後再提醒"); }

// For note 牛奶 due 09:00 this gives 「牛奶」的提醒時間到了（原定 09:00）; an empty wasDue drops the bracketed
// part, an empty name the quoted one.
QString DesktopNotifier::body(const QString& noteName, const QString& wasDue) {
    const QString due = wasDue.isEmpty() ? QString() : QStringLiteral("（原定 %1）").arg(wasDue);
    if (noteName.isEmpty()) return QStringLiteral("提醒時間到了") + due;
    return QStringLiteral("「%1」的提醒時間到了").arg(noteName) + due;
}

void DesktopNotifier::notify(const QString& noteName, const QString& wasDue) {
    const Reminder r{noteName, wasDue};
    if (!bus_.isConnected()) {
        postToTray(r);
        return;
    }
    if (capsKnown_) {
        sendToService(r);
        return;
    }
    // Kept until the capabilities are known. Reminders that fire meanwhile join the same list and
    // share one question.
    waiting_ << r;
    askCapabilities();
}

// Whether the service reads markup in the body decides how a note's name is written.
void DesktopNotifier::askCapabilities() {
    // True only while a question is under way; the answer clears it, good or bad, so that a failed
    // one can be asked again.
    if (capsAsked_) return;
    capsAsked_ = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        capsAsked_ = false;
        const QDBusPendingReply<QStringList> reply = *w;
        // The list is emptied before the loops below run. Posting emits signals, and a reminder
        // added by a handler goes into the fresh list instead of the one being walked.
        const QList<Reminder> waiting = std::exchange(waiting_, {});
        if (reply.isError()) {
            // No service now; the next reminder asks again, a service may have come.
            for (const Reminder& r : waiting) postToTray(r);
            return;
        }
        capsKnown_ = true;
        markup_ = reply.value().contains(QStringLiteral("body-markup"));
        actions_ = reply.value().contains(QStringLiteral("actions"));
        for (const Reminder& r : waiting) sendToService(r);
    });
}

void DesktopNotifier::sendToService(const Reminder& r) {
    const QString& noteName = r.note;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorvane"));
    hints.insert(QStringLiteral("image-data"), iconImage());
    // With markup, a note named A<B has to be sent as A&lt;B or the service would take the name
    // for a tag. Without it the escaped form would be shown literally, so the plain name goes out.
    const QString text = body(markup_ ? noteName.toHtmlEscaped() : noteName, r.wasDue);
    // The list alternates key and caption. "default" is the key a service reports when the
    // notification itself is clicked.
    QStringList actions{kDefaultAction, QStringLiteral("開啟")};
    // Where the service shows no actions, 「再提醒一次」 in the menu puts the reminder off.
    if (actions_) actions << kSnoozeAction << snoozeCaption();
    // The order and exact types make up the method's signature; uint(0) is spelled out because a
    // plain 0 would be sent as a signed integer. As replaces_id, 0 asks for a new notification.
    call << title()                                             // app_name
         << uint(0)                                             // replaces_id
         << QStringLiteral("quorvane")                          // app_icon
         << title()                                             // summary
         << text                                                // body
         << actions                                             // actions
         << hints << int(0);                                    // expire_timeout: never, as a calendar's
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    // The reminder is captured by value, because the answer comes after this method has returned.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, r](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        const QString& noteName = r.note;
        if (reply.isError()) {
            capsKnown_ = false;  // the service went away; look again next time
            postToTray(r);
            return;
        }
        // The id is known only from this answer. From here on a click can be matched to its note
        // and the notification can be asked to close.
        shown_.insert(reply.value(), noteName);
        emit posted(Route::Service, noteName);
    });
}

void DesktopNotifier::postToTray(const Reminder& r) {
    const QString& noteName = r.note;
    if (!tray_ || !tray_->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        emit posted(Route::Nowhere, noteName);
        return;
    }
    trayNote_ = noteName;
    trayShown_ = true;
    tray_->showMessage(title(), body(noteName, r.wasDue), tray_->icon(), 0);  // 0: until clicked
    emit posted(Route::Tray, noteName);
}

void DesktopNotifier::closeNotification(uint id) {
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    // Answered later, or not at all: nothing waits for it. NotificationClosed lets go of the id.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

// Each asked to close once. An id is let go of when the service says it closed: a click
// on it that crossed our request still shows its note.
void DesktopNotifier::closeShown() {
    // Only closing_ changes inside the loop. Entries leave shown_ in onNotificationClosed, so the
    // iterator stays valid.
    for (auto it = shown_.cbegin(); it != shown_.cend(); ++it)
        if (!closing_.contains(it.key())) {
            closing_.insert(it.key());
            closeNotification(it.key());
        }
}

// One note can have several notifications up, say from two reminders, and all of them are asked to
// close.
void DesktopNotifier::closeShownOf(const QString& noteName) {
    for (auto it = shown_.cbegin(); it != shown_.cend(); ++it)
        if (it.value() == noteName && !closing_.contains(it.key())) {
            closing_.insert(it.key());
            closeNotification(it.key());
        }
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action) {
    const auto it = shown_.constFind(id);
    // The signal arrives for other programs' notifications too; an id missing from shown_ isn't
    // ours.
    if (it == shown_.constEnd()) return;
    if (action == kDefaultAction)
        emit activated(it.value());
    else if (action == kSnoozeAction)
        emit snoozed(it.value());
}

void DesktopNotifier::onNotificationClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    // Runs for every closing, whether by the user, the service or our own request. Removing an id
    // that isn't there does nothing, so others' notifications need no check.
    shown_.remove(id);
    closing_.remove(id);
}

// The note is looked up by name when it is needed, so one renamed or deleted since the reminder
// just leaves the strip showing.
void showNote(TForm1* form, const QString& name) {
    form->showStrip();
    if (name.isEmpty()) return;
    for (int i = 0; i < form->NoteList.size(); ++i) {
        if (form->NoteList.nameAt(i) == name) {
            PageInfo* entry = form->NoteList.at(i);
            form->notes().showInFront(entry);
            // Shown from its notification: typing goes into the note. A question of
            // ours that is up keeps the keyboard.
            if (QApplication::activeModalWidget()) return;
            // An entry is shown through its Memo if it has one, otherwise through its Browser,
            // which may be null too.
            QWidget* view = entry->Memo ? static_cast<QWidget*>(entry->Memo) : entry->Browser;
            if (view) view->setFocus(Qt::OtherFocusReason);
            form->activateWindow();
            return;
        }
    }
}

DesktopNotifier* notifyReminders(TForm1* form, const QDBusConnection& bus) {
    // The form is the parent, so the notifier is destroyed along with it and the caller must not
    // delete the returned pointer.
    auto* notifier = new DesktopNotifier(form->TrayIcon, bus, form);
    QObject::connect(form, &TForm1::reminderFired, notifier, &DesktopNotifier::notify);
    QObject::connect(notifier, &DesktopNotifier::activated, form, [form, notifier](const QString& name) {
        showNote(form, name);
        // Once the note is in front, its other notifications have nothing left to tell.
        notifier->closeShownOf(name);
    });
    QObject::connect(notifier, &DesktopNotifier::snoozed, form, [form](const QString& name) {
        form->reminders()->putOff(name, DesktopNotifier::kSnoozeMs);
    });
    QObject::connect(form, &TForm1::remindersSeen, notifier, &DesktopNotifier::closeShown);
    return notifier;
}
