#pragma once
// A reminder's desktop notification. It goes to the desktop's notification service on
// the session bus when there is one, else it is the tray icon's message; clicking it
// brings the note forward. Nothing here waits for the bus: every call is answered
// later, and a call that fails falls back to the tray.
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

class QSystemTrayIcon;
class TForm1;

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // Where a notification went.
    enum class Route { Service, Tray, Nowhere };
    Q_ENUM(Route)

    // The session bus, when one is reachable without starting one. tray may be null.
    explicit DesktopNotifier(QSystemTrayIcon* tray, QObject* parent = nullptr);
    // A given bus (the tests use a private one).
    DesktopNotifier(QSystemTrayIcon* tray, const QDBusConnection& bus, QObject* parent = nullptr);

    // Posts "the reminder of this note is due"; returns at once. wasDue, when given,
    // says when it was due (a reminder missed while the program was not running).
    // The notification stays until the user dismisses or clicks it.
    void notify(const QString& noteName, const QString& wasDue = QString());

    // The user has acted on the reminders (seen the strip, shown the note): every
    // notification of ours that is still up is closed, so that none stays over the
    // corner tab. Returns at once.
    void closeShown();
    // Only the notification of this note (its note was shown from it).
    void closeShownOf(const QString& noteName);

    static QString title();  // "Quorvane"
    static QString snoozeCaption();  // 「10 分鐘後再提醒」
    static constexpr std::uint32_t kSnoozeMs = 10u * 60000u;
    // 「name」的提醒時間到了, or 「name」的提醒時間到了（原定 14:30）
    static QString body(const QString& noteName, const QString& wasDue = QString());

    // The session bus if its address is known (the environment or the runtime folder's
    // "bus"); a connection that is not connected otherwise, so that no bus is launched.
    static QDBusConnection sessionBusIfAny();

signals:
    // The user clicked the notification of this note.
    void activated(const QString& noteName);
    // The user chose 「10 分鐘後再提醒」 on the notification of this note.
    void snoozed(const QString& noteName);
    // A notification was handed over (for whoever wants to know where it went).
    void posted(DesktopNotifier::Route route, const QString& noteName);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    struct Reminder {
        QString note;
        QString wasDue;
    };
    void sendToService(const Reminder& r);
    void postToTray(const Reminder& r);
    void closeNotification(uint id);

    QPointer<QSystemTrayIcon> tray_;
    QDBusConnection bus_;
    bool capsKnown_ = false;
    bool capsAsked_ = false;
    bool markup_ = false;
    bool actions_ = false;  // the service shows actions beside the default one
    QList<Reminder> waiting_;       // posted while the capabilities are asked for
    QHash<uint, QString> shown_;    // the service's id of each notification still up
    QSet<uint> closing_;            // of those, the ones we asked the service to close
    QString trayNote_;              // the note of the tray's latest message
    bool trayShown_ = false;
};

// Brings a note forward: the strip opens, the note's tab is selected (found by the
// note's name; an unknown name leaves the selection alone) and the note has the
// keyboard, unless a question of ours is up.
void showNote(TForm1* form, const QString& noteName);

// The program's wiring: every reminder of form is also posted, and a click on it
// brings its note forward. The notifier belongs to form.
DesktopNotifier* notifyReminders(TForm1* form, const QDBusConnection& bus = DesktopNotifier::sessionBusIfAny());
