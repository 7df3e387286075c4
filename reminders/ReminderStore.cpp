// The pending reminders: kept in a file, restored at start, listed in the tooltip and cancel menu.
#include "reminders/ReminderStore.h"

#include "reminders/ReminderList.h"

#include "platform/Modal.h"
#include "platform/Prompts.h"
#include "notes/NoteBook.h"
#include "core/file_io.h"
#include "platform/ReminderTimer.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// A reminder whose time passed while the program was not running fires this long
// after start (the strip is on the screen by then), the next one as long after that.
constexpr std::uint32_t kMissedDelayMs = 1000;
// No more than this many unreadable lines are quoted in the notice.
constexpr int kQuotedLines = 10;

std::string asciiLowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The first note of each of the names (as the registry matches them: ASCII letters
// without case), by its index, in one walk over the notes that makes no record.
template <typename Names>
std::unordered_map<std::string, int> notesNamed(const NoteRecords& notes, const Names& names) {
    std::unordered_map<std::string, int> out;
    for (const std::string& n : names) out.emplace(asciiLowered(n), -1);
    if (out.empty()) return out;
    std::string scratch;
    std::string lowered;
    for (int i = 0; i < notes.size(); ++i) {
        const std::string_view name = notes.nameBytesAt(i, scratch);
        lowered.assign(name.data(), name.size());
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        const auto it = out.find(lowered);
        if (it != out.end() && it->second < 0) it->second = i;
    }
    return out;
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
    writer_ = std::make_unique<ReminderWriter>(localPath(path_), qv::kMaxReminderFileBytes, [this](ReminderWriter::Outcome o) {
        // Taken in on the window's thread.
        QMetaObject::invokeMethod(this, [this, o = std::move(o)] { writeDone(o); }, Qt::QueuedConnection);
    });
    // Written before the program ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { writer_->wait(); });
    menu->addSeparator();
    popup_ = menu;
    // In the menu, before 「取消時間提示」, only while there is a reminder to put off.
    snoozeMenu_ = new QMenu(QStringLiteral("再提醒一次"), menu);
    buildSnoozeMenu();
    menu_ = menu->addMenu(QStringLiteral("取消時間提示"));
    menu_->setObjectName(QStringLiteral("CancelMenu"));
    menu_->setEnabled(false);
}

QString ReminderStore::pathBeside(const QString& registryPath) {
    const QFileInfo reg(registryPath);
    const QString base = reg.suffix().isEmpty() ? reg.fileName() : reg.completeBaseName();
    return reg.path() + '/' + base + QStringLiteral(".reminders");
}

ReminderStore::~ReminderStore() { writer_.reset(); }

void ReminderStore::restore() {
    const qv::ReadResult r = qv::readFileBounded(localPath(path_), qv::kMaxReminderFileBytes);
    if (r.status == qv::ReadResult::Missing) {
        writer_->knowMissing();  // nothing there: whatever appears later is another writer's
        return;
    }
    if (r.status == qv::ReadResult::TooLarge) {
        // Not ours to read, and so not ours to write over: what it holds stays.
        keepAsIs_ = true;
        tell(QStringLiteral("無法讀取時間提示檔「%1」：檔案太大（超過 %2 MiB）。\n其中的時間提示沒有恢復；這個檔案會保持原樣，"
                            "不會被覆寫。這次執行中設定的時間提示照常提醒，但程式結束後不會保留。")
                 .arg(path_)
                 .arg(qv::kMaxReminderFileBytes / (1024 * 1024)));
        return;
    }
    if (r.status != qv::ReadResult::Ok) {
        const QString reason = r.status == qv::ReadResult::NotRegular ? QStringLiteral("這不是一般檔案") : reasonFor(r.error);
        tell(QStringLiteral("無法讀取時間提示檔「%1」：%2。\n其中的時間提示沒有恢復；下次設定或取消時間提示時，"
                            "這個檔案會重新寫過。")
                 .arg(path_, reason));
        return;
    }
    const qv::ReminderFileContents contents = qv::parseReminderFile(r.bytes);
    writer_->know(r.bytes, r.state);
    for (const std::string& c : contents.comments) otherLines_.push_back(c);
    for (const auto& u : contents.unreadable) otherLines_.push_back(qv::unreadableAsComment(u.whole));

    const std::vector<qv::StoredReminder> dropped = adopt(contents.entries);
    refresh();
    const QString text = describeRead(contents, dropped);
    if (!text.isEmpty()) tell(text);
}

std::vector<qv::StoredReminder> ReminderStore::adopt(const std::vector<qv::StoredReminder>& entries) {
    // The notes by their names as the registry matches them (ASCII letters without case),
    // looked up once per name however many reminders there are.
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const qv::StoredReminder& r : entries) names.push_back(r.note);
    const std::unordered_map<std::string, int> byName = notesNamed(notes_.NoteList, names);
    const auto noteNamed = [&](const std::string& name) -> PageInfo* {
        const auto it = byName.find(asciiLowered(name));
        return it == byName.end() || it->second < 0 ? nullptr : notes_.NoteList.at(it->second);
    };
    const qv::RestorePlan plan = qv::planRestore(
        entries, [&](const std::string& name) { return noteNamed(name) != nullptr; }, wallClock_());
    const bool wasCounting = missedCounting();
    host_.guard([&] {
        for (const qv::RestorePlan::Item& item : plan.pending) {
            PageInfo* entry = noteNamed(item.entry.note);
            ReminderTimer* timer = host_.CreateReminderTimer(notes_.sheet(entry), item.remainingMs);
            // Listed and written as when it really fires.
            qv::StoredReminder stored = spelledAs(item.entry, entry);
            stored.dueWallMs = item.firesAtWallMs;
            pending_.append({timer->id(), timer, stored, false, qv::reminderLine(stored)});
            watch(timer);
            entry->Reminder = timer;  // the newest of the note, as before the restart
        }
        for (const qv::StoredReminder& missed : plan.missed) {
            PageInfo* entry = noteNamed(missed.note);
            ReminderTimer* timer = host_.CreateReminderTimer(notes_.sheet(entry), 0);  // started in turn
            const qv::StoredReminder stored = spelledAs(missed, entry);
            pending_.append({timer->id(), timer, stored, true, qv::reminderLine(stored)});
            watch(timer);
            missedQueue_.append(timer->id());
            if (!entry->Reminder) entry->Reminder = timer;
        }
    });
    if (!wasCounting) startNextMissed();
    return plan.dropped;
}

QString ReminderStore::describeRead(const qv::ReminderFileContents& contents,
                                    const std::vector<qv::StoredReminder>& dropped) const {
    QString text;
    if (!contents.unreadable.empty()) {
        const int bad = int(contents.unreadable.size());
        if (contents.newerVersion())
            text += QStringLiteral("時間提示檔「%1」來自較新版本的 Quorvane，只恢復了看得懂的時間提示。\n").arg(path_);
        text += QStringLiteral("時間提示檔「%1」中有 %2 行無法讀取，已略過：\n").arg(path_).arg(bad);
        for (int i = 0; i < bad && i < kQuotedLines; ++i) {
            const auto& u = contents.unreadable[size_t(i)];
            text += QStringLiteral("第 %1 行：%2\n").arg(u.line).arg(QString::fromUtf8(u.text.data(), int(u.text.size())));
        }
        if (bad > kQuotedLines) text += QStringLiteral("……另有 %1 行\n").arg(bad - kQuotedLines);
        text += QStringLiteral("這些行會以「#」開頭的註解留在檔案中，不會刪除。\n");
    }
    if (!dropped.empty()) {
        if (!text.isEmpty()) text += '\n';
        const qint64 now = wallClock_();
        text += QStringLiteral("下列時間提示的筆記已不存在（可能已改名或刪除），這些時間提示不再提醒：\n");
        const int n = int(dropped.size());
        for (int i = 0; i < n && i < kQuotedLines; ++i)
            text += QStringLiteral("「%1」 %2\n").arg(QString::fromStdString(dropped[size_t(i)].note),
                                                      QString::fromStdString(qv::formatDueTime(dropped[size_t(i)].dueWallMs, now)));
        if (n > kQuotedLines) text += QStringLiteral("……另有 %1 個\n").arg(n - kQuotedLines);
    }
    return text.trimmed();
}

void ReminderStore::tell(const QString& text, bool error) {
    // From the main loop: at start the window is up by then and the notifications wired;
    // while a question or notice is up, after it.
    QTimer::singleShot(0, this, [this, text, error] {
        modal::runWhenNoneUp(this, [this, text, error] {
            if (error)
                host_.prompts().showError(host_.hostWindow(), text);
            else
                host_.prompts().showMessage(host_.hostWindow(), text);
        });
    });
}

bool ReminderStore::missedCounting() const {
    for (const Pending& p : pending_)
        if (p.missed && p.timer && p.timer->isActive()) return true;
    return false;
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
    pending_.append({timer->id(), timer, stored, false, qv::reminderLine(stored)});
    watch(timer);
    save();
    refresh();
}

QString ReminderStore::noteOf(std::uint64_t timerId) const {
    for (const Pending& p : pending_)
        if (p.id == timerId) return QString::fromStdString(p.stored.note);
    return QString();
}

bool ReminderStore::fired(std::uint64_t timerId, QString* wasDue, QString* note) {
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.id == timerId; });
    if (it == pending_.end()) return false;
    if (note) *note = QString::fromStdString(it->stored.note);
    if (wasDue)
        *wasDue = it->missed ? QString::fromStdString(qv::formatDueTime(it->stored.dueWallMs, wallClock_())) : QString();
    const bool missed = it->missed;
    lastFired_ = QString::fromStdString(it->stored.note);
    pending_.erase(it);
    save();
    refresh();
    if (missed) startNextMissed();
    return true;
}

void ReminderStore::cancel(std::uint64_t timerId) { cancelAll({timerId}); }

void ReminderStore::cancelAll(const QList<std::uint64_t>& timerIds) {
    bool removed = false;
    bool wasCounting = false;
    for (const std::uint64_t timerId : timerIds) {
        const auto it =
            std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.id == timerId; });
        if (it == pending_.end()) continue;
        if (ReminderTimer* timer = it->timer) {
            timer->stop();
            timer->deleteLater();  // the note's Reminder lets go of it with it
        }
        // A missed one that is no longer waiting its turn was the one counting.
        wasCounting |= it->missed && missedQueue_.removeAll(timerId) == 0;
        pending_.erase(it);
        removed = true;
    }
    if (!removed) return;
    save();
    refresh();
    if (wasCounting) startNextMissed();
}

void ReminderStore::noteDeleted(const QString& name) {
    const std::string n = name.toStdString();
    if (qv::sameNoteName(lastFired_.toStdString(), n)) {
        lastFired_.clear();
        refreshSnoozeMenu();
    }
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

void ReminderStore::watch(ReminderTimer* timer) {
    // Fired and cancelled reminders are no longer pending when their timer goes: only a
    // timer that went with its tab leaves a pending reminder without one.
    connect(timer, &QObject::destroyed, this, [this] {
        if (followQueued_) return;
        followQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            followQueued_ = false;
            followNotes();
        });
    });
}

PageInfo* ReminderStore::noteNamed(const std::string& name) const {
    std::string scratch;
    for (int i = 0; i < notes_.NoteList.size(); ++i)
        if (qv::sameNoteName(notes_.NoteList.nameBytesAt(i, scratch), name)) return notes_.NoteList.at(i);
    return nullptr;
}

void ReminderStore::followNotes() {
    bool stale = false;
    for (const Pending& p : pending_) stale = stale || !p.timer;
    if (!stale) return;
    if (host_.isEnding()) {
        // The notes are being written and freed; when the close is called off, the
        // reminders follow the notes then.
        QTimer::singleShot(500, this, &ReminderStore::followNotes);
        return;
    }
    std::vector<std::string> names;
    for (const Pending& p : pending_)
        if (!p.timer) names.push_back(p.stored.note);
    const std::unordered_map<std::string, int> byName = notesNamed(notes_.NoteList, names);
    const qint64 now = wallClock_();
    bool wasCounting = false;
    std::vector<qv::StoredReminder> gone;
    QList<Pending> kept;
    kept.reserve(pending_.size());
    for (Pending& p : pending_) {
        if (p.timer) {
            kept.append(std::move(p));
            continue;
        }
        // A missed one that is no longer waiting its turn was the one counting.
        const bool counting = p.missed && !missedQueue_.contains(p.id);
        const auto it = byName.find(asciiLowered(p.stored.note));
        PageInfo* entry = it == byName.end() || it->second < 0 ? nullptr : notes_.NoteList.at(it->second);
        ReminderTimer* timer = nullptr;
        if (entry) {
            // Still there (of the other kind now, or on a page made anew): counting on, on its new page.
            const std::int64_t left = std::min<std::int64_t>(p.stored.dueWallMs - now, p.stored.intervalMs);
            const std::uint32_t ms = p.missed ? 0u : std::uint32_t(std::max<std::int64_t>(left, 1));
            host_.guard([&] { timer = host_.CreateReminderTimer(notes_.sheet(entry), ms); });
        }
        if (!timer) {
            if (counting)
                wasCounting = true;
            else
                missedQueue_.removeAll(p.id);
            gone.push_back(p.stored);
            continue;
        }
        const std::uint64_t old = p.id;
        p.id = timer->id();
        p.timer = timer;
        for (std::uint64_t& q : missedQueue_)
            if (q == old) q = p.id;
        if (counting) timer->start(kMissedDelayMs);
        if (!entry->Reminder) entry->Reminder = timer;
        watch(timer);
        kept.append(std::move(p));
    }
    pending_ = std::move(kept);
    if (!gone.empty()) {
        if (lastFired_.isEmpty() || !noteNamed(lastFired_.toStdString())) lastFired_.clear();
        save();
        const bool queued = !goneUntold_.empty();
        goneUntold_.insert(goneUntold_.end(), gone.begin(), gone.end());
        if (!queued) {
            // One notice for all that went before it could be shown.
            QTimer::singleShot(0, this, [this] {
                modal::runWhenNoneUp(this, [this] {
                    const std::vector<qv::StoredReminder> told = std::exchange(goneUntold_, {});
                    if (told.empty()) return;
                    const qint64 at = wallClock_();
                    QString text = QStringLiteral("下列時間提示的筆記已在別處（另一台電腦或另一個程式）從筆記清單中移除或改名，"
                                                  "這些時間提示不再提醒，也已從時間提示檔中刪除：\n");
                    const int n = int(told.size());
                    for (int i = 0; i < n && i < kQuotedLines; ++i)
                        text += QStringLiteral("「%1」 %2\n").arg(QString::fromStdString(told[size_t(i)].note),
                                                                  QString::fromStdString(qv::formatDueTime(told[size_t(i)].dueWallMs, at)));
                    if (n > kQuotedLines) text += QStringLiteral("……另有 %1 個\n").arg(n - kQuotedLines);
                    host_.prompts().showMessage(host_.hostWindow(), text.trimmed());
                });
            });
        }
    }
    refresh();
    if (wasCounting) startNextMissed();
}

void ReminderStore::takeIn(const std::string& theirs, const std::string* base) {
    const qv::ReminderFileContents now = qv::parseReminderFile(theirs);
    // What is there now and was not there when we last read or wrote it is another
    // writer's: a hand edit, another program. A line of ours they took out stays ours.
    std::vector<qv::StoredReminder> known = base ? qv::parseReminderFile(*base).entries : std::vector<qv::StoredReminder>{};
    for (const Pending& p : pending_) known.push_back(p.stored);
    std::vector<qv::StoredReminder> added;
    for (const qv::StoredReminder& e : now.entries) {
        const auto k = std::find(known.begin(), known.end(), e);
        if (k != known.end())
            known.erase(k);
        else
            added.push_back(e);
    }
    for (const std::string& c : now.comments)
        if (std::find(otherLines_.begin(), otherLines_.end(), c) == otherLines_.end()) otherLines_.push_back(c);
    qv::ReminderFileContents notRead;
    notRead.version = now.version;
    for (const auto& u : now.unreadable) {
        const std::string kept = qv::unreadableAsComment(u.whole);
        if (std::find(otherLines_.begin(), otherLines_.end(), kept) != otherLines_.end()) continue;
        otherLines_.push_back(kept);
        notRead.unreadable.push_back(u);
    }
    const std::vector<qv::StoredReminder> dropped = adopt(added);
    refresh();
    const QString text = describeRead(notRead, dropped);
    if (!text.isEmpty()) tell(QStringLiteral("時間提示檔「%1」在程式執行時被改過，改過的內容已保留。\n\n").arg(path_) + text);
}

void ReminderStore::save() {
    if (keepAsIs_) {
        if (!tooBigShown_) {
            tooBigShown_ = true;
            tell(QStringLiteral("時間提示檔「%1」太大，無法讀取，所以保持原樣，不會寫入。\n"
                                "時間提示在這次執行中照常提醒，但程式結束後不會保留。")
                     .arg(path_),
                 /*error=*/true);
        }
        return;
    }
    // Each reminder's line was made with it: the file is put together, not written out anew.
    std::string bytes = qv::reminderFileHeader();
    std::size_t size = bytes.size();
    for (const Pending& p : pending_) size += p.line.size();
    for (const std::string& l : otherLines_) size += l.size() + 1;
    if (size > qv::kMaxReminderFileBytes) {
        // A file we could not read back at the next start: the one there stays as it is.
        if (!tooBigShown_) {
            tooBigShown_ = true;
            tell(QStringLiteral("時間提示太多：時間提示檔「%1」會超過 %2 MiB，下次啟動時無法讀回，所以沒有寫入，"
                                "檔案保持上次寫入的樣子。\n時間提示在這次執行中照常提醒；取消一些時間提示後會再寫入。")
                     .arg(path_)
                     .arg(qv::kMaxReminderFileBytes / (1024 * 1024)),
                 /*error=*/true);
        }
        return;
    }
    tooBigShown_ = false;
    bytes.reserve(size);
    for (const Pending& p : pending_) bytes += p.line;
    for (const std::string& l : otherLines_) (bytes += l) += '\n';
    writer_->write(std::move(bytes), epoch_);
}

void ReminderStore::writeDone(const ReminderWriter::Outcome& o) {
    ++outcomes_;
    switch (o.kind) {
    case ReminderWriter::Outcome::Written:
        failureShown_ = false;
        return;
    case ReminderWriter::Outcome::TheirsFound:
        // Nothing was written over it: theirs is taken in, then written with ours.
        ++epoch_;
        takeIn(o.theirs, o.baseKnown ? &o.base : nullptr);
        save();
        return;
    case ReminderWriter::Outcome::TooBig:
        if (tooBigShown_) return;
        tooBigShown_ = true;
        tell(QStringLiteral("時間提示檔「%1」已被其他程式改得太大（超過 %2 MiB），無法讀取，所以保持原樣，不會寫入。\n"
                            "時間提示在這次執行中照常提醒，但程式結束後不會保留。")
                 .arg(path_)
                 .arg(qv::kMaxReminderFileBytes / (1024 * 1024)),
             /*error=*/true);
        return;
    case ReminderWriter::Outcome::Failed:
        break;
    }
    if (failureShown_) return;  // said once; every later change tries again
    failureShown_ = true;
    tell(QStringLiteral("無法寫入時間提示檔「%1」：%2。\n時間提示在這次執行中照常提醒，但程式結束後不會保留。")
             .arg(path_, reasonFor(o.error)),
         /*error=*/true);
}

void ReminderStore::waitForWrites() {
    for (;;) {
        writer_->wait();
        const int before = outcomes_;
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (outcomes_ == before && writer_->idle()) return;
    }
}

QList<const ReminderStore::Pending*> ReminderStore::nearestFirst(int limit) const {
    QList<const Pending*> out;
    out.reserve(pending_.size());
    for (const Pending& p : pending_) out << &p;
    // Equal times keep the order they were made in.
    const auto earlier = [](const Pending* a, const Pending* b) {
        return a->stored.dueWallMs != b->stored.dueWallMs ? a->stored.dueWallMs < b->stored.dueWallMs : a->id < b->id;
    };
    if (limit >= 0 && limit < out.size()) {
        std::partial_sort(out.begin(), out.begin() + limit, out.end(), earlier);
        out.resize(limit);
    } else {
        std::sort(out.begin(), out.end(), earlier);
    }
    return out;
}

QList<ReminderStore::Entry> ReminderStore::entries(int limit) const {
    const qint64 now = wallClock_();
    QList<Entry> out;
    for (const Pending* p : nearestFirst(limit))
        out << Entry{p->id, QStringLiteral("「%1」 %2").arg(QString::fromStdString(p->stored.note),
                                                            QString::fromStdString(qv::formatDueTime(p->stored.dueWallMs, now)))};
    return out;
}

QStringList ReminderStore::listing() const {
    QStringList out;
    for (const Entry& e : entries()) out << e.text;
    return out;
}

QStringList ReminderStore::listingOf(const QString& note) const {
    const std::string n = note.toStdString();
    const qint64 now = wallClock_();
    QStringList out;
    for (const Pending* p : nearestFirst())
        if (qv::sameNoteName(p->stored.note, n))
            out << QStringLiteral("「%1」 %2").arg(QString::fromStdString(p->stored.note),
                                                  QString::fromStdString(qv::formatDueTime(p->stored.dueWallMs, now)));
    return out;
}

QString ReminderStore::toolTip() const {
    QStringList lines{QStringLiteral("Quorvane")};
    for (const Entry& e : entries(kShownEntries)) lines << e.text;
    if (pending_.size() > kShownEntries)
        lines << QStringLiteral("……另有 %1 個時間提示").arg(pending_.size() - kShownEntries);
    return lines.join('\n');
}

void ReminderStore::showList() {
    ReminderListDialog dialog(*this, host_.hostWindow());
    modal::exec(dialog, host_.hostWindow());
}

void ReminderStore::refresh() {
    menu_->clear();
    const QList<Entry> all = entries(kShownEntries);
    for (int i = 0; i < all.size(); ++i) {
        QAction* a = menu_->addAction(escapedForMenu(all[i].text));
        const std::uint64_t id = all[i].id;
        // After the menu has closed: the entry itself goes when the list is made again.
        connect(a, &QAction::triggered, this, [this, id] { cancel(id); }, Qt::QueuedConnection);
    }
    if (pending_.size() > kShownEntries) {
        menu_->addSeparator();
        QAction* a = menu_->addAction(QStringLiteral("全部 %1 個時間提示…").arg(pending_.size()));
        a->setObjectName(QStringLiteral("AllReminders"));
        connect(a, &QAction::triggered, this, &ReminderStore::showList, Qt::QueuedConnection);
    }
    menu_->setEnabled(!pending_.isEmpty());
    refreshSnoozeMenu();
    emit changed();
}
