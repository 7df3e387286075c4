// The pending reminders: kept in a file, restored at start, listed in the tooltip and cancel menu.
#include "reminders/ReminderStore.h"

#include "platform/Prompts.h"
#include "notes/NoteBook.h"
#include "core/file_io.h"
#include "platform/ReminderTimer.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

namespace {

// A reminder whose time passed while the program was not running fires this long
// after start (the strip is on the screen by then), the next one as long after that.
constexpr std::uint32_t kMissedDelayMs = 1000;
// No more than this many unreadable lines are quoted in the notice.
constexpr int kQuotedLines = 10;

PageInfo* noteNamed(const QList<PageInfo*>& notes, const std::string& name) {
    for (PageInfo* e : notes)
        if (qv::sameNoteName(noteName(e).toStdString(), name)) return e;
    return nullptr;
}

// A hand-edited name in other letter case is kept as the note spells it.
qv::StoredReminder spelledAs(qv::StoredReminder r, const PageInfo* entry) {
    r.note = noteName(entry).toStdString();
    return r;
}

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString reasonFor(int error) { return QString::fromStdString(qv::describeError(error)); }

QString escapedForMenu(QString text) { return text.replace('&', QStringLiteral("&&")); }

}  // namespace

ReminderStore::ReminderStore(ReminderHost& host, NoteBook& notes, QMenu* menu, const QString& registryPath,
                             WallClock wallClock, QObject* parent)
    : QObject(parent), host_(host), notes_(notes), path_(pathBeside(registryPath)), wallClock_(std::move(wallClock)) {
    menu->addSeparator();
    menu_ = menu->addMenu(QStringLiteral("取消時間提示"));
    menu_->setObjectName(QStringLiteral("CancelMenu"));
    menu_->setEnabled(false);
}

QString ReminderStore::pathBeside(const QString& registryPath) {
    const QFileInfo reg(registryPath);
    const QString base = reg.suffix().isEmpty() ? reg.fileName() : reg.completeBaseName();
    return reg.path() + '/' + base + QStringLiteral(".reminders");
}

void ReminderStore::restore() {
    const qv::ReadResult r = qv::readFileBounded(localPath(path_), qv::kMaxReminderFileBytes);
    if (r.status == qv::ReadResult::Missing) return;
    if (r.status != qv::ReadResult::Ok) {
        const QString reason = r.status == qv::ReadResult::NotRegular ? QStringLiteral("這不是一般檔案")
                               : r.status == qv::ReadResult::TooLarge ? QStringLiteral("檔案太大")
                                                                       : reasonFor(r.error);
        host_.prompts().showMessage(
            host_.hostWindow(), QStringLiteral("無法讀取時間提示檔「%1」：%2。\n其中的時間提示沒有恢復；下次設定或取消時間提示時，"
                                  "這個檔案會重新寫過。")
                       .arg(path_, reason));
        return;
    }
    const qv::ReminderFileContents contents = qv::parseReminderFile(r.bytes);
    const qv::RestorePlan plan = qv::planRestore(
        contents.entries, [&](const std::string& name) { return noteNamed(notes_.NoteList, name) != nullptr; },
        wallClock_());

    host_.guard([&] {
        for (const qv::RestorePlan::Item& item : plan.pending) {
            PageInfo* entry = noteNamed(notes_.NoteList, item.entry.note);
            ReminderTimer* timer = host_.CreateReminderTimer(notes_.sheet(entry), item.remainingMs);
            pending_.append({timer->id(), timer, spelledAs(item.entry, entry), false});
            entry->Reminder = timer;  // the newest of the note, as before the restart
        }
        for (const qv::StoredReminder& missed : plan.missed) {
            PageInfo* entry = noteNamed(notes_.NoteList, missed.note);
            ReminderTimer* timer = host_.CreateReminderTimer(notes_.sheet(entry), 0);  // started in turn
            pending_.append({timer->id(), timer, spelledAs(missed, entry), true});
            missedQueue_.append(timer->id());
            if (!entry->Reminder) entry->Reminder = timer;
        }
    });
    startNextMissed();
    refresh();

    if (contents.unreadable.empty()) return;
    const int bad = int(contents.unreadable.size());
    QString text = contents.newerVersion()
                       ? QStringLiteral("時間提示檔「%1」來自較新版本的 Quorvane，只恢復了看得懂的時間提示。\n").arg(path_)
                       : QString();
    text += QStringLiteral("時間提示檔「%1」中有 %2 行無法讀取，已略過：\n").arg(path_).arg(bad);
    for (int i = 0; i < bad && i < kQuotedLines; ++i) {
        const auto& u = contents.unreadable[size_t(i)];
        text += QStringLiteral("第 %1 行：%2\n").arg(u.line).arg(QString::fromUtf8(u.text.data(), int(u.text.size())));
    }
    if (bad > kQuotedLines) text += QStringLiteral("……另有 %1 行\n").arg(bad - kQuotedLines);
    text += QStringLiteral("下次設定或取消時間提示時，這些行會從檔案中移除。");
    host_.prompts().showMessage(host_.hostWindow(), text);
}

void ReminderStore::startNextMissed() {
    while (!missedQueue_.isEmpty()) {
        const std::uint64_t id = missedQueue_.takeFirst();
        for (const Pending& p : pending_) {
            if (p.id == id && p.timer) {
                p.timer->start(kMissedDelayMs);
                return;
            }
        }
    }
}

void ReminderStore::added(PageInfo* entry, ReminderTimer* timer) {
    if (!entry || !timer || !timer->isActive()) return;
    qv::StoredReminder stored;
    stored.note = noteName(entry).toStdString();
    stored.intervalMs = timer->interval();
    stored.dueWallMs = wallClock_() + qint64(timer->interval());
    pending_.append({timer->id(), timer, stored, false});
    save();
    refresh();
}

bool ReminderStore::fired(std::uint64_t timerId, QString* wasDue) {
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.id == timerId; });
    if (it == pending_.end()) return false;
    if (wasDue)
        *wasDue = it->missed ? QString::fromStdString(qv::formatDueTime(it->stored.dueWallMs, wallClock_())) : QString();
    const bool missed = it->missed;
    pending_.erase(it);
    save();
    refresh();
    if (missed) startNextMissed();
    return true;
}

void ReminderStore::cancel(std::uint64_t timerId) {
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.id == timerId; });
    if (it == pending_.end()) return;
    if (ReminderTimer* timer = it->timer) {
        timer->stop();
        timer->deleteLater();  // the note's Reminder lets go of it with it
    }
    // A missed one that is no longer waiting its turn was the one counting.
    const bool wasCounting = it->missed && missedQueue_.removeAll(timerId) == 0;
    pending_.erase(it);
    save();
    refresh();
    if (wasCounting) startNextMissed();
}

void ReminderStore::noteDeleted(const QString& name) {
    const std::string n = name.toStdString();
    bool removed = false;
    bool wasCounting = false;
    for (int i = pending_.size() - 1; i >= 0; --i) {
        if (!qv::sameNoteName(pending_[i].stored.note, n)) continue;
        wasCounting |= pending_[i].missed && missedQueue_.removeAll(pending_[i].id) == 0;
        if (ReminderTimer* timer = pending_[i].timer) timer->stop();
        pending_.removeAt(i);
        removed = true;
    }
    if (!removed) return;
    save();
    refresh();
    if (wasCounting) startNextMissed();
}

void ReminderStore::save() {
    std::vector<qv::StoredReminder> entries;
    entries.reserve(size_t(pending_.size()));
    for (const Pending& p : pending_) entries.push_back(p.stored);
    const qv::WriteResult w = qv::writeFileAtomic(localPath(path_), qv::serializeReminderFile(entries));
    if (w.ok) {
        failureShown_ = false;
        return;
    }
    if (failureShown_) return;  // said once; every later change tries again
    failureShown_ = true;
    host_.prompts().showError(
        host_.hostWindow(), QStringLiteral("無法寫入時間提示檔「%1」：%2。\n時間提示在這次執行中照常提醒，但程式結束後不會保留。")
                   .arg(path_, reasonFor(w.error)));
}

QList<const ReminderStore::Pending*> ReminderStore::nearestFirst() const {
    QList<const Pending*> out;
    for (const Pending& p : pending_) out << &p;
    std::stable_sort(out.begin(), out.end(),
                     [](const Pending* a, const Pending* b) { return a->stored.dueWallMs < b->stored.dueWallMs; });
    return out;
}

QStringList ReminderStore::listing() const {
    const qint64 now = wallClock_();
    QStringList out;
    for (const Pending* p : nearestFirst())
        out << QStringLiteral("「%1」 %2").arg(QString::fromStdString(p->stored.note),
                                              QString::fromStdString(qv::formatDueTime(p->stored.dueWallMs, now)));
    return out;
}

QString ReminderStore::toolTip() const {
    QStringList lines{QStringLiteral("Quorvane")};
    lines << listing();
    return lines.join('\n');
}

void ReminderStore::refresh() {
    menu_->clear();
    const QList<const Pending*> order = nearestFirst();
    const QStringList texts = listing();  // the same order
    for (int i = 0; i < texts.size(); ++i) {
        QAction* a = menu_->addAction(escapedForMenu(texts[i]));
        const std::uint64_t id = order[i]->id;
        // After the menu has closed: the entry itself goes when the list is made again.
        connect(a, &QAction::triggered, this, [this, id] { cancel(id); }, Qt::QueuedConnection);
    }
    menu_->setEnabled(!pending_.isEmpty());
    emit changed();
}
