// The watch on the notes' folders, its settle and its one queue of looks.
#include "notes/FolderWatch.h"

#include "platform/Modal.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

namespace {

QString folderOf(const QString& file) {
    const int slash = file.lastIndexOf('/');
    return slash > 0 ? file.left(slash) : (slash == 0 ? QStringLiteral("/") : QString());
}

bool isFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir();
}

}  // namespace

FolderWatch::FolderWatch(std::function<void(unsigned)> look, QObject* parent)
    : QObject(parent), look_(std::move(look)) {
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::folderChanged);
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    connect(settle_, &QTimer::timeout, this, &FolderWatch::settled);
}

void FolderWatch::watchFolderOf(const QString& file) {
    const QString folder = folderOf(file);
    if (folder.isEmpty() || watched_.contains(folder) || waiting_.contains(folder)) return;
    take(folder);
}

bool FolderWatch::take(const QString& folder) {
    // Watched already for a folder below it that is not there yet: now for itself too.
    if (parents_.contains(folder) && isFolder(folder)) {
        parents_.remove(folder);
        watched_.insert(folder);
        waiting_.remove(folder);
        return true;
    }
    if (isFolder(folder) && watcher_->addPath(folder)) {
        watched_.insert(folder);
        waiting_.remove(folder);
        return true;
    }
    // Not there yet (or not to be watched now): its nearest folder that is, so that its
    // coming is seen.
    QString parent = folderOf(folder);
    while (!parent.isEmpty() && !isFolder(parent)) parent = folderOf(parent);
    waiting_.insert(folder, parent);
    if (!parent.isEmpty() && !parents_.contains(parent) && !watched_.contains(parent) && watcher_->addPath(parent))
        parents_.insert(parent);
    return false;
}

QStringList FolderWatch::folders() const { return QStringList(watched_.cbegin(), watched_.cend()); }

void FolderWatch::folderChanged(const QString& folder) {
    if (!folder.isEmpty()) {
        const bool gone = !isFolder(folder);
        // A watched folder that went (removed, or renamed away) is waited for again.
        if (watched_.contains(folder) && gone) {
            watched_.remove(folder);
            watcher_->removePath(folder);
            take(folder);
        }
        if (parents_.contains(folder) && gone) {
            parents_.remove(folder);
            watcher_->removePath(folder);
        }
        // A folder waited for may have come (or, its parent gone, is waited for higher up).
        if (parents_.contains(folder) || watched_.contains(folder) || gone) {
            const QStringList waiting = waiting_.keys();
            for (const QString& w : waiting)
                if (waiting_.value(w) == folder || waiting_.value(w).isEmpty()) take(w);
            // A parent no folder waits through any more is let go.
            if (parents_.contains(folder) && std::none_of(waiting_.cbegin(), waiting_.cend(),
                                                          [&](const QString& p) { return p == folder; })) {
                parents_.remove(folder);
                watcher_->removePath(folder);
            }
        }
    }
    // A burst is looked at once it has settled, but never later than a second after its
    // first change: a steady stream of changes does not starve the look.
    if (!firstChange_.isValid()) firstChange_.start();
    const qint64 left = kLongestWaitMs - firstChange_.elapsed();
    settle_->start(int(std::clamp<qint64>(left, 0, kSettleMs)));
}

void FolderWatch::settled() {
    firstChange_.invalidate();
    lookSoon(Everything);
}

void FolderWatch::lookSoon(unsigned kinds) {
    pending_ |= kinds;
    if (queued_) return;  // the queued look takes these kinds too
    queued_ = true;
    modal::runWhenNoneUp(this, [this] {
        queued_ = false;
        const unsigned kinds = pending_;
        pending_ = 0;
        if (kinds && look_) look_(kinds);
    });
}
