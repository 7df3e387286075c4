#pragma once
// The one owner of the watch on the notes' folders (a sync engine renames its copy over a
// note, so the folders are watched, not the files):
// - the folders watched: a folder that is not there yet is watched through its nearest
//   folder that is, and taken up when it appears; a folder counts as watched only once
//   the watch on it was set;
// - the settle: a burst of changes is looked at once, a moment after it ends, but never
//   later than a second after its first change, however the changes go on;
// - the looks: one queue; a look asked for while a question is up runs once it has
//   closed, with every kind asked for meanwhile. None is ever dropped.
// Nothing runs while nothing changes: no timer but the settle after a change.
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QFileSystemWatcher;
class QTimer;

class FolderWatch : public QObject {
    Q_OBJECT
public:
    // What a look looks at.
    enum Look : unsigned {
        NotesList = 1,  // the notes list, re-read when another program changed it
        Notes = 2,      // the notes shown, read again when their files changed or came
        Copies = 4,     // conflict copies not told of yet
        Everything = 7,
    };

    // look runs each look, with the kinds asked for (never inside a question's loop).
    explicit FolderWatch(std::function<void(unsigned)> look, QObject* parent = nullptr);

    // Watches the folder the file lies in.
    void watchFolderOf(const QString& file);
    // The folders asked for that are watched now.
    QStringList folders() const;
    // Asks for a look: now when no question is up, else once the last has closed.
    void lookSoon(unsigned kinds);
    // A change made here (not seen by the watch): looked at after the settle.
    void changed() { folderChanged(QString()); }

    // How long a burst settles, and the longest a change waits for its look.
    static constexpr int kSettleMs = 250;
    static constexpr int kLongestWaitMs = 1000;

private:
    void folderChanged(const QString& folder);
    // Sets the watch on folder, or on its nearest existing parent until it is there;
    // true when folder itself is watched now.
    bool take(const QString& folder);
    void settled();

    std::function<void(unsigned)> look_;
    QFileSystemWatcher* watcher_ = nullptr;
    QSet<QString> watched_;            // folders asked for, watched now
    QHash<QString, QString> waiting_;  // folder asked for, not there yet -> the parent watched for it
    QSet<QString> parents_;            // parents watched for folders not there yet
    QTimer* settle_ = nullptr;
    QElapsedTimer firstChange_;        // the first change of the burst not looked at yet
    unsigned pending_ = 0;             // kinds asked for and not looked at yet
    bool queued_ = false;              // a look is queued for when no question is up
};
