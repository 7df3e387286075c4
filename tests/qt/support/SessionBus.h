/*
 * Starts a dbus-daemon whose socket lies in a temporary folder, and answers desktop notification
 * calls on a connection to it. PrivateBus comes first; if up() holds, connect() gives a connection
 * that FakeNotifications::serve() takes over, and only then can invoke() and closed() send
 * signals. Replies depend on the event loop running, so a test waits with spinUntil instead of
 * blocking.
 */
#pragma once
// A private session bus for a test, and a fake desktop notification service on it that
// records what was posted and can send the service's signals back.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

// Runs the event loop until cond holds or boundMs pass.
inline bool spinUntil(const std::function<bool()>& cond, int boundMs = 5000) {
    QElapsedTimer t;
    t.start();
    bool met = false;
    // The condition is tested before the clock: one already true returns without handling events,
    // and one that comes true in the last slice still counts.
    while (!(met = cond()) && t.elapsed() < boundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns early when nothing is pending; the pause keeps the loop from
        // spinning at full speed.
        QThread::msleep(2);
    }
    return met;
}

class PrivateBus {
public:
    PrivateBus() {
        // Each early return leaves address empty, which is how up() reports that there is no bus.
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) return;
        const QString conf = dir.path() + "/bus.conf";
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly)) return;
        // With unix:dir the daemon picks the socket's name itself, so the address is known only
        // once it prints it.
        f.write(QString("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                    .arg(dir.path())
                    .toUtf8());
        f.close();
        daemon.start("dbus-daemon", {"--config-file=" + conf, "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000)) return;
        spinUntil([&] { return daemon.canReadLine(); });
        // If no line came in time this reads as empty, and up() stays false.
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        // QtDBus keeps named connections in a process-wide table until they are disconnected, so
        // letting the objects go out of scope is not enough.
        for (const QString& name : names) QDBusConnection::disconnectFromBus(name);
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished(3000);
        }
    }
    bool up() const { return !address.isEmpty(); }
    // A connection of its own (its own unique name on the bus).
    QDBusConnection connect(const QString& name) {
        // This object's address in the name keeps two buses apart, since connectToBus returns the
        // existing connection for a name already in use. The same name asked for twice on one bus
        // therefore gives the same connection.
        const QString full = QString("%1-%2").arg(name).arg(quintptr(this));
        names << full;
        return QDBusConnection::connectToBus(address, full);
    }

    QTemporaryDir dir;
    QProcess daemon;
    QString address;
    QStringList names;
};

class FakeNotifications : public QDBusVirtualObject {
public:
    struct Posted {
        QString appName, appIcon, summary, body;
        QStringList actions;
        QVariantMap hints;
        uint id;
        int expireTimeout = -1;
    };
    QStringList capabilities{"body", "actions"};
    QList<Posted> posted;
    // Raised before use, so the first notification posted gets id 41.
    uint lastId = 40;

    bool serve(QDBusConnection bus) {
        bus_ = std::make_unique<QDBusConnection>(bus);
        // The object is registered before the service name, so a client that sees the name appear
        // finds something to call.
        return bus.registerVirtualObject("/org/freedesktop/Notifications", this) &&
               bus.registerService("org.freedesktop.Notifications");
    }
    void invoke(uint id, const QString& action) {
        QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                    "org.freedesktop.Notifications", "ActionInvoked");
        m << id << action;
        bus_->send(m);
    }
    void closed(uint id) {
        QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                    "org.freedesktop.Notifications", "NotificationClosed");
        // Reason 2 is "dismissed by the user" in the notification specification; the cast keeps
        // the argument unsigned on the wire.
        m << id << uint(2);
        bus_->send(m);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        if (m.member() == "GetCapabilities") {
            c.send(m.createReply(QVariant(capabilities)));
            return true;
        }
        if (m.member() == "Notify" && m.arguments().size() == 8) {
            const QList<QVariant> a = m.arguments();
            // Argument 1, the id to replace, is not recorded: each Notify accepted here gets a new
            // id. The hints arrive still marshalled, hence the cast.
            Posted p{a[0].toString(), a[2].toString(), a[3].toString(), a[4].toString(), a[5].toStringList(),
                     qdbus_cast<QVariantMap>(a[6]), ++lastId, a[7].toInt()};
            posted << p;
            c.send(m.createReply(QVariant::fromValue(p.id)));
            return true;
        }
        // False makes QtDBus answer the caller with an error for an unknown call.
        return false;
    }

private:
    std::unique_ptr<QDBusConnection> bus_;
};
