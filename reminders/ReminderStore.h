#pragma once
// Pending reminders that outlive the program. Every reminder made, fired or cancelled,
// and every reminder of a deleted note, rewrites a file of their own beside the note
// registry ("quorvane.reminders" beside "quorvane.ini"), atomically; the registry is
// never touched. At start each kept reminder of a note that still exists counts down
// the time it has left; one whose time passed while the program was not running fires
// right after start, once. While running, the due time stays on the timer's boot-time
// clock: setting the wall clock moves no reminder.
//
// The pending reminders are shown in the tray icon's tooltip and in the popup menu's
// submenu 「取消時間提示」, whose entries cancel one reminder each.
#include "core/reminder_file.h"
#include "reminders/ReminderWriter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;
class NoteBook;
class Prompts;
class ReminderTimer;
struct PageInfo;

// What the reminders need of the window they bring up.
class ReminderHost {
public:
    virtual QWidget* hostWindow() = 0;  // the parent of the notices
    virtual Prompts& prompts() const = 0;
    // Runs body; a UserError it throws is shown. False when one was.
    virtual bool guard(const std::function<void()>& body) = 0;
    // The program is closing: the notes it frees take no reminder with them.
    virtual bool isEnding() const = 0;
    // A started timer owned by owner whose timeout goes to the window. Throws UserError.
    virtual ReminderTimer* CreateReminderTimer(QWidget* owner, std::uint32_t intervalMs) = 0;

protected:
    ~ReminderHost() = default;
};

class ReminderStore : public QObject {
    Q_OBJECT
public:
    // Milliseconds since 1970 on the wall clock.
    using WallClock = std::function<qint64()>;

    // The cancel menu goes at the end of menu.
    ReminderStore(ReminderHost& host, NoteBook& notes, QMenu* menu, const QString& registryPath, WallClock wallClock,
                  QObject* parent = nullptr);
    ~ReminderStore() override;  // the last change is written first

    // "<folder>/<name>.reminders" for "<folder>/<name>.ini".
    static QString pathBeside(const QString& registryPath);
    const QString& path() const { return path_; }

    // After the notes are loaded: kept reminders are made again. A file that cannot be
    // read, lines of it that are no reminder, and reminders of notes that are gone are
    // said once in a notice, shown once the window is up and no other question is; the
    // file stays as it is until a reminder changes.
    void restore();

    // A reminder of intervalMs on the note in front, kept until it fires. Throws UserError.
    void startOnFront(std::uint32_t intervalMs);
    // A reminder the user just made on a note.
    void added(PageInfo* entry, ReminderTimer* timer);
    // The walk when the reminder timerId fires: the web notes' views made anew from the
    // last down to the reminded note, which is found by the reminder's own note name
    // (however many reminders the note has), brought to the front (returned; null when
    // no note has that name) and given its view. A view that cannot be made does not
    // stop the walk: each is tried once, and why it failed is added to viewErrors.
    PageInfo* bringUp(std::uint64_t timerId, QStringList* viewErrors);
    // A reminder fired: it is no longer kept. For a reminder whose time passed while
    // the program was not running, wasDue tells when it was due ("14:30"), else it is
    // emptied; note is the reminder's note as the note spells it. False when the timer
    // is not a kept reminder.
    bool fired(std::uint64_t timerId, QString* wasDue, QString* note = nullptr);
    // The note of a pending reminder, empty when timerId is none.
    QString noteOf(std::uint64_t timerId) const;
    // The user took it back: it does not fire.
    void cancel(std::uint64_t timerId);
    // Several at once, written once.
    void cancelAll(const QList<std::uint64_t>& timerIds);
    // The note was deleted: its reminders go (its timers went with its tab).
    void noteDeleted(const QString& name);
    // However a note's tab went (the notes list changed on disk, a note that became a web
    // note there, a page lost): its reminders are made again on the note of that name if
    // there is one, else dropped, and one notice names them. Runs by itself once a
    // reminder's timer went with its tab; the missed ones go on in their turn.
    void followNotes();

    // Snooze. The reminder fired last, kept until it is put off, another one fires, or
    // its note goes: the menu's 「再提醒一次」 offers it meanwhile.
    QString lastFired() const { return lastFired_; }
    // A reminder of the note named, intervalMs from now, kept as any other. Throws
    // UserError when no note has that name.
    void snooze(const QString& note, std::uint32_t intervalMs);
    // The same, a failure said in a notice once no question is up (from a notification).
    void putOff(const QString& note, std::uint32_t intervalMs);
    // The choices of 「再提醒一次」, in ms.
    static const QList<std::uint32_t>& snoozeChoices();
    QMenu* snoozeMenu() const { return snoozeMenu_; }

    // "「name」 14:30" per pending reminder, the nearest first.
    QStringList listing() const;
    // The same, of one note's reminders only (say, before it is deleted).
    QStringList listingOf(const QString& note) const;
    struct Entry {
        std::uint64_t id = 0;
        QString text;  // as in listing()
    };
    QList<Entry> entries(int limit = -1) const;  // the same (the nearest limit of them), with the reminder each one is
    // "Quorvane", then the listing; a long one ends after the nearest few, with how many more.
    QString toolTip() const;
    // Entries the submenu and the tooltip show; a longer list is in the form that scrolls.
    static constexpr int kShownEntries = 15;
    // The form with every pending reminder, the nearest first (from the submenu's last entry).
    void showList();
    QMenu* cancelMenu() const { return menu_; }
    // The file is written on a thread of its own: until what was changed so far is in it
    // (and what another writer added meanwhile taken in and written too).
    void waitForWrites();

signals:
    void changed();  // the list changed (the tray icon's tooltip follows it)

private:
    struct Pending {
        std::uint64_t id = 0;
        QPointer<ReminderTimer> timer;
        qv::StoredReminder stored;
        bool missed = false;  // due before this start
        std::string line;     // its line in the file, made once
    };
    // The nearest limit of them (all when limit < 0), the nearest first.
    QList<const Pending*> nearestFirst(int limit = -1) const;
    // The pending reminders and every line we keep, handed to the writer. The file is
    // replaced only while it is as we last read or wrote it; else what another program
    // added since is taken in first (writeDone), and written with ours.
    void save();
    void takeIn(const std::string& theirs, const std::string* base);
    void writeDone(const ReminderWriter::Outcome& outcome);
    // Kept reminders made pending (or queued, when due); those whose note is gone come back.
    std::vector<qv::StoredReminder> adopt(const std::vector<qv::StoredReminder>& entries);
    // The one notice about a file read: lines not read, reminders dropped. Empty when none.
    QString describeRead(const qv::ReminderFileContents& contents, const std::vector<qv::StoredReminder>& dropped) const;
    // A notice shown from the main loop once no other question is up.
    void tell(const QString& text, bool error = false);
    void refresh();
    void startNextMissed();
    bool missedCounting() const;
    // A pending reminder's timer going (with its tab) is heard of.
    void watch(ReminderTimer* timer);
    PageInfo* noteNamed(const std::string& name) const;
    void buildSnoozeMenu();
    void refreshSnoozeMenu();

    ReminderHost& host_;
    NoteBook& notes_;
    QString path_;
    WallClock wallClock_;
    QList<Pending> pending_;  // in the order they were made
    QList<std::uint64_t> missedQueue_;  // fire one after another, right after start
    QMenu* menu_ = nullptr;
    QMenu* popup_ = nullptr;       // the window's and the tray's menu
    QMenu* snoozeMenu_ = nullptr;  // 「再提醒一次」
    QString lastFired_;            // the note of the reminder fired last, while it may be put off
    bool followQueued_ = false;
    // Reminders dropped because their note went elsewhere, not yet said: one notice for all.
    std::vector<qv::StoredReminder> goneUntold_;
    bool failureShown_ = false;
    std::unique_ptr<ReminderWriter> writer_;
    std::uint64_t epoch_ = 0;  // the other writers' changes taken in, as the writer counts them
    int outcomes_ = 0;         // the writer's outcomes taken in
    // The file found at start was too big to read: it is kept as it is, never written over.
    bool keepAsIs_ = false;
    bool tooBigShown_ = false;
    // Lines that are no reminder of ours, kept in the file: others' comments, and lines
    // that could not be read, as comments.
    std::vector<std::string> otherLines_;
};
