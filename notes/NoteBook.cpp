// The notes on screen: loading them from the registry, their views, writing the text
// notes back, the autosave and the checks for other programs' changes.
#include "notes/NoteBook.h"

#include "platform/Modal.h"
#include "platform/Prompts.h"
#include "platform/Typing.h"
#include "platform/UserError.h"
#include "core/file_io.h"
#include "core/text_note.h"
#include "notes/FolderWatch.h"
#include "notes/NoteFill.h"
#include "notes/NoteSheet.h"
#include "notes/PageControl.h"
#include "notes/NoteWrite.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"
#include "platform/WebView.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>

namespace {

// Tab captions treat '&' as a shortcut marker; a note's name is shown as typed.
QString tabCaption(const QString& name) {
    QString c = name;
    c.replace('&', QStringLiteral("&&"));
    return c;
}

// A failed save is tried again at the next edit, or after this long (doubled at each
// failure, up to the longest).
constexpr int kRetryFirstMs = 15000;
constexpr int kRetryLongestMs = 8 * 60 * 1000;

// What the longest wait leaves for the timer's lateness and the folder's sync.
constexpr int kTimerRoomMs = 250;

// How long after the notes are loaded a killed copy's temporaries are looked for.
constexpr int kLeftoversAfterMs = 100;
// And the conflict copies beside the notes.
constexpr int kCopiesAfterMs = 150;
// A web note's view waits until no key has come for this long.
constexpr int kKeysRestMs = 400;

// Freed memory in the middle of the heap (a long notes list read at the start) handed
// back to the system.
void giveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

NoteBook::NoteBook(NoteHost& host, const Options& options, QObject* parent)
    : QObject(parent), host_(host), options_(options) {
    writer_ = std::make_unique<textnote::NoteWriter>([this] {
        // On the writer's thread: the results are taken on the window's.
        QMetaObject::invokeMethod(this, "writesDone", Qt::QueuedConnection);
    });
    autosaveTimer_ = new QTimer(this);
    autosaveTimer_->setSingleShot(true);
    autosaveTimer_->setTimerType(Qt::PreciseTimer);  // a coarse one may come 5 % late
    autosaveTimer_->setInterval(options_.autosaveDelayMs);
    // Never inside a question's loop: once the last one has closed.
    connect(autosaveTimer_, &QTimer::timeout, this, [this] { whenNoneUp(autosaveWaits_, [this] { autosaveNow(); }); });
    // The folders, not the files: a sync engine renames its copy over a note, and a watch
    // on the file would end there. Nothing runs while nothing changes.
    folderWatch_ = new FolderWatch([this](unsigned kinds) { look(kinds); }, this);
    // A listed note's record, made when it is first needed.
    NoteList.setMaker(
        [this](const QString& name, const QString& recorded, bool isText) {
            auto* entry = new PageInfo;
            setNoteName(entry, name);
            entry->recorded = recorded;
            entry->FileName = noteFilePath(recorded, isText);
            entry->IsText = isText;
            entry->unread = isText;  // read when it is first shown
            return entry;
        },
        [this](const QString& recorded, bool isText) { return noteFilePath(recorded, isText); });
}

NoteBook::~NoteBook() {
    writer_.reset();  // what is queued is written first
    NoteList.deleteAll();
}

void NoteBook::attach(PageControl* pages) {
    Pages = pages;
    connect(Pages, &PageControl::pageMade, this, &NoteBook::onPageMade);
    connect(Pages, &PageControl::pageLost, this, &NoteBook::onPageLost);
    // A listed note's caption is its name in the list until its record says otherwise.
    Pages->tabBar()->setCaptionSource([this](int i) { return i < NoteList.size() ? tabCaption(NoteList.nameAt(i)) : QString(); });
}

PageInfo* NoteBook::front() const {
    const int i = Pages->currentIndex();
    return i >= 0 && i < NoteList.size() ? NoteList.at(i) : nullptr;
}

void NoteBook::forEachNote(const std::function<void(const NoteRef&)>& fn) const {
    // From the list's table: no record is made.
    NoteRef ref;
    for (int i = 0; i < NoteList.size(); ++i) {
        ref.name = NoteList.nameAt(i);
        ref.file = NoteList.fileAt(i);
        ref.isText = NoteList.isTextAt(i);
        ref.index = i;
        fn(ref);
    }
}

void NoteBook::showInFront(PageInfo* entry) { Pages->setCurrentWidget(sheet(entry)); }

void NoteBook::showInFrontWithoutView(PageInfo* entry) {
    holdViews_ = true;
    Pages->setCurrentWidget(sheet(entry));
    holdViews_ = false;
}

QString NoteBook::noteFilePath(const QString& file, bool isText) const {
    // A leading "~/" is the home folder, for a text note's file and a web note's page.
    if (file == QLatin1String("~") || file.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + file.mid(1));
    // An absolute path as it stands (told apart without QDir, which makes a QFileInfo for it).
    if (file.isEmpty() || file.startsWith(u'/') || QDir::isAbsolutePath(file)) return file;
    const QString beside = QDir::cleanPath(QFileInfo(registryPath()).absoluteDir().filePath(file));
    // A web note's address may be a URL ("example.org/page"): only a file that is there.
    if (!isText && (file.contains(QLatin1String("://")) || !QFileInfo::exists(beside))) return file;
    return beside;
}

// What a killed copy left behind: the registry's temporaries and its text notes'.
void NoteBook::removeLeftoverTemporaries(const qv::NoteTable& reg) {
    std::vector<std::string> files{toLocalPath(registryPath())};
    for (std::size_t i = 0; i < reg.size(); ++i) {
        const std::string_view file = reg.file(i);
        if (reg.hasFile(i) && !file.empty() && reg.component(i))
            files.push_back(toLocalPath(noteFilePath(QString::fromUtf8(file.data(), qsizetype(file.size())))));
    }
    qv::removeLeftoverTemporaries(files);
}

QWidget* NoteBook::sheet(PageInfo* entry) {
    if (!entry) return nullptr;
    if (!entry->Sheet) Pages->widget(NoteList.indexOf(entry));  // sets Sheet, see onPageMade
    return entry->Sheet;
}

void NoteBook::onPageMade(int index, QWidget* page) {
    if (index < 0 || index >= NoteList.size()) return;
    PageInfo* entry = NoteList.at(index);
    entry->Sheet = page;
    page->setAccessibleName(noteName(entry));  // before its view is made and given the keyboard
    // The view is made by the page itself when it shows, however its tab came to the front.
    if (auto* sheet = qobject_cast<NoteSheet*>(page)) sheet->shown = [this, entry] { makeNoteView(entry); };
}

void NoteBook::onPageLost(int index) {
    if (index < 0 || index >= NoteList.size()) return;
    PageInfo* entry = NoteList.at(index);
    // Its views went with it; a text note is read again when its new page shows.
    // A write of it in flight goes on: the writer holds its own copy of the text.
    if (entry->IsText && entry->Memo) entry->unread = true;
    entry->fill.reset();  // a fill under way ends with its memo
    forgetMemo(entry);
    entry->Sheet = nullptr;
    entry->Memo = nullptr;
    entry->Browser = nullptr;
}

void NoteBook::makeNoteView(PageInfo* entry) {
    if (!entry->IsText) {
        ensureWebView(entry);
        return;
    }
    if (!entry->Memo) {
        QWidget* page = sheet(entry);
        if (!page) return;
        entry->Memo = host_.CreateTextView(page);
        withMemo_.push_back(entry);
        entry->Memo->setAccessibleName(noteName(entry));  // a screen reader names it after its note
        if (entry->unread && textnote::fillsInSlices(entry->FileName)) {
            // A big file: read on a thread and put in a slice at a time once the strip is
            // open, so that neither the start nor a hover waits for it.
            entry->unread = false;
            startFill(entry);
            return;
        }
        if (entry->unread) {
            // Read now, when it is first shown: what the file holds at this moment.
            entry->unread = false;
            try {
                textnote::load(*entry, entry->FileName);
            } catch (const UserError& e) {
                // Said once the click or key that showed it is over.
                QTimer::singleShot(0, this, [this, message = e.message()] { host_.prompts().showError(host_.hostWindow(), message); });
            }
        } else {
            textnote::fillMemo(*entry);
        }
        textnote::keepText(*entry);
        connect(entry->Memo->document(), &QTextDocument::contentsChanged, this, [this, entry] { noteEdited(entry); });
    }
}

void NoteBook::afterTheWindowIsUp(int ms, std::function<void()> fn) {
    // Counted from the first turn of the event loop, not from the load: with a long list
    // the window maps and draws well after the load, and a look started first held it.
    QTimer::singleShot(0, this, [this, ms, fn = std::move(fn)]() mutable { QTimer::singleShot(ms, this, std::move(fn)); });
}

void NoteBook::forgetMemo(PageInfo* entry) {
    withMemo_.erase(std::remove(withMemo_.begin(), withMemo_.end(), entry), withMemo_.end());
}

void NoteBook::startFill(PageInfo* entry) {
    QPlainTextEdit* memo = entry->Memo;
    memo->setReadOnly(true);
    memo->setPlaceholderText(QStringLiteral("讀取中…"));
    memo->setAccessibleDescription(QStringLiteral("讀取中…"));
    entry->fill = textnote::NoteFill::make(
        *entry,
        [this, entry](const QString& error) {
            if (entry->Memo)
                connect(entry->Memo->document(), &QTextDocument::contentsChanged, this, [this, entry] { noteEdited(entry); });
            if (!error.isEmpty())
                modal::runWhenNoneUp(this, [this, error] { host_.prompts().showError(host_.hostWindow(), error); });
            // Another program's change while it was read is shown as any other.
            if (textnote::diskState(*entry) == textnote::DiskState::Changed)
                whenNoneUp(diskCheckWaits_, [this] { checkDiskChanges(); });
            emit noteFilled(entry);
        },
        this);
    if (!host_.stripCollapsed()) entry->fill->start();
}

void NoteBook::ensureWebView(PageInfo* entry) {
    if (entry && entry->fill && !host_.stripCollapsed()) {
        entry->fill->start();  // the strip opened on it: its text comes now
        return;
    }
    if (!entry || entry->IsText || entry->Browser || holdViews_) return;
    if (host_.stripCollapsed()) return;  // the collapsed tab shows no note
    if (Pages->currentIndex() < 0 || Pages->currentIndex() != NoteList.indexOf(entry)) return;
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        // Made once the click is over: the first view makes Qt replace the X window,
        // and a release that went to the old one leaves Qt thinking the button is held.
        QTimer::singleShot(50, this, [this, page = QPointer<QWidget>(sheet(entry))] {
            for (PageInfo* e : NoteList.madeRecords())
                if (page && e->Sheet == page) ensureWebView(e);
        });
        return;
    }
    if (typing::sinceAnyKey() < kKeysRestMs) {
        // Keys are coming (Ctrl+Tab held down past this note): made once they rest, if it is
        // still in front. A view takes a while to make, and the first one replaces the X
        // window, which drops the keys pressed meanwhile.
        typing::whenKeysRestFor(kKeysRestMs, this, [this, page = QPointer<QWidget>(sheet(entry))] {
            for (PageInfo* e : NoteList.madeRecords())
                if (page && e->Sheet == page) ensureWebView(e);
        });
        return;
    }
    host_.guard([&] { entry->Browser = host_.CreateWebView(sheet(entry), entry->FileName); });
    if (entry->Browser) entry->Browser->setAccessibleName(noteName(entry));
    if (!entry->Browser || entry->addressTold) return;
    const QString problem = webNoteProblem(entry->FileName);
    if (problem.isEmpty()) return;
    // Said once, after the key or click that showed it, when no other question is up.
    entry->addressTold = true;
    QTimer::singleShot(0, this, [this, message = QStringLiteral("網頁筆記「%1」無法顯示：%2").arg(noteName(entry), problem)] {
        modal::runWhenNoneUp(this, [this, message] { host_.prompts().showError(host_.hostWindow(), message); });
    });
}

PageInfo* NoteBook::addNoteTab(const QString& name, const QString& fileName, bool isText) {
    auto* entry = new PageInfo;
    setNoteName(entry, name);
    entry->FileName = fileName;
    entry->IsText = isText;
    if (isText) watchFolderOf(fileName);
    // The record first, so that record i is tab i whenever the tab is shown; its page,
    // memo or web view are made when it first shows (the first tab of an empty strip
    // shows at once).
    NoteList.append(entry);
    Pages->addTab(tabCaption(name));
    emit notesChanged();
    return entry;
}

void NoteBook::removeNoteTab(PageInfo* entry) {
    const int index = NoteList.indexOf(entry);
    if (index < 0) return;
    // Its write in flight, if any, is no longer anyone's to take: it is awaited here, and
    // one not started yet is written still (its text was the note's last).
    if (entry->writingJob) writer_->wait(entry->writingJob);
    // The tab first, while record i is still tab i (the neighbour that comes to the
    // front is told by its index); it says nothing more once the tab is gone.
    QWidget* page = entry->Sheet;
    Pages->removeTab(index);
    NoteList.removeAt(index);
    forgetMemo(entry);
    // The view and every reminder timer of the note go with its sheet.
    delete page;
    delete entry;
    emit notesChanged();
}

void NoteBook::load() {
    NoteList.deleteAll();
    withMemo_.clear();
    // What is read below, or newer: a change after this is seen by the next look.
    registryState_ = fileState(registryPath());
    // The list read once into its table, which the notes are until their records are made.
    registry::LoadedTable reg = registry::loadTable(registryPath());
    if (!reg.ok) {
        host_.prompts().showError(host_.hostWindow(), QStringLiteral("無法讀取筆記清單檔「%1」：%2。沒有載入任何筆記，筆記清單檔也不會被改寫。")
                                      .arg(registryPath(), reg.error));
        return;
    }
    const std::shared_ptr<const qv::NoteTable> table = reg.table;
    if (options_.removeLeftovers) {
        // Just after the window is up, not before: with thousands of notes the look
        // beside each of them would hold the start. Nothing is written before then.
        afterTheWindowIsUp(kLeftoversAfterMs, [this, table] {
            removeLeftoverTemporaries(*table);
            // The list's bytes as read went at the load: the memory they held goes back
            // to the system rather than staying with the program.
            giveBackFreedMemory();
        });
    }
    QStringList problems;
    int unclean = reg.unclean;
    std::vector<std::uint32_t> rows = reg.listedMade ? std::move(reg.listed) : listedNotes(*table, &unclean);
    for (int i = 0; i < unclean; ++i)
        problems << QStringLiteral("筆記清單檔中有一則筆記的名稱或路徑不是有效的 UTF-8 文字，已略過（筆記清單檔保持原樣）。");
    // The text notes' folders, each once: notes side by side mostly share theirs.
    std::string_view lastFolder;
    for (const std::uint32_t r : rows) {
        if (!table->component(r)) continue;
        const std::string_view file = table->file(r);
        const std::size_t slash = file.rfind('/');
        const std::string_view folder = slash != std::string_view::npos && slash > 0 ? file.substr(0, slash) : std::string_view();
        if (!folder.empty() && folder == lastFolder) continue;
        lastFolder = folder;
        watchFolderOf(noteFilePath(QString::fromUtf8(file.data(), qsizetype(file.size())), true));
    }
    NoteList.assign(table, std::move(rows));
    // The tabs, named from the table; the first tab of an empty strip shows at once.
    Pages->addTabs(NoteList.size());
    if (!NoteList.isEmpty() && NoteList.isTextAt(0)) {
        // The tab in front is read at once; its troubles are said with the registry's.
        // The others when they are first shown: reading thousands of files would hold
        // the start, and a file changed meanwhile is then read as it is.
        PageInfo* first = NoteList.at(0);
        if (!first->Memo && !textnote::fillsInSlices(first->FileName)) {
            first->unread = false;
            try {
                textnote::load(*first, first->FileName);
            } catch (const UserError& e) {
                problems << e.message();
            }
        }
    }
    emit notesChanged();
    CurrentEntry = nullptr;
    watchFolderOf(QFileInfo(registryPath()).absoluteFilePath());
    // Conflict copies a sync engine left while the program was not running.
    // In the one queue of looks: a change of the folder meanwhile is looked at with it.
    afterTheWindowIsUp(kCopiesAfterMs, [this] { folderWatch_->lookSoon(FolderWatch::Copies); });
    if (!problems.isEmpty()) host_.prompts().showError(host_.hostWindow(), problems.join('\n'));
}

namespace {

QString keepBothQuestion(const QString& file, const QString& name) {
    return QStringLiteral("檔案「%1」已被其他程式修改，而筆記「%2」也有尚未存檔的修改。\n\n"
                          "按「確定」保留兩者：檔案現在的內容另存一份在它旁邊，筆記的內容寫入檔案。\n"
                          "按「取消」暫不存檔：檔案不變，筆記的修改留在筆記中（分頁標上 *）。")
        .arg(file, name);
}

}  // namespace

PageInfo* NoteBook::byJob(std::uint64_t id) const {
    for (PageInfo* e : NoteList.madeRecords())
        if (id && e->writingJob == id) return e;
    return nullptr;
}

textnote::WriteJob NoteBook::jobFor(PageInfo* e, bool keepTheirs) const {
    textnote::WriteJob job;
    job.path = toLocalPath(e->FileName);
    job.text = e->kept.pieces();
    job.lineBreak = e->lineBreak;
    job.expected = e->disk;
    job.keepTheirs = keepTheirs;
    job.versions = versions_;
    return job;
}

void NoteBook::markConflict(PageInfo* e, bool on) {
    e->conflict = on;
    if (on) e->conflictSeen = textnote::currentDiskState(*e);
    const int i = NoteList.indexOf(e);
    if (i >= 0) Pages->setTabText(i, tabCaption(noteName(e)) + (on ? QStringLiteral(" *") : QString()));
}

bool NoteBook::askKeepBoth(PageInfo* e) {
    return host_.prompts().askOkCancel(host_.hostWindow(), keepBothQuestion(e->FileName, noteName(e)),
                                       QStringLiteral("檔案已被修改"));
}

void NoteBook::applyWrite(PageInfo* e, const textnote::WriteDone& done, bool quiet) {
    e->writingJob = 0;
    if (done.result.ok) {
        textnote::recordDiskState(*e, done.result.written);
        e->saveFailureShown = false;
        e->failures = 0;
        e->failedAtEdits = ~quint64(0);
        if (e->conflict) markConflict(e, false);
        lastWriteMs_ = std::max(done.ms, lastWriteMs_ * 0.75);
        if (!done.copyPath.empty()) {
            const QString copy = QString::fromStdString(done.copyPath);
            toldOf(copy);  // named in the notice below: not told of again as a conflict copy
            const QString text = QStringLiteral("檔案「%1」曾被其他程式修改：那份內容已另存為「%2」，筆記「%3」的內容已寫入檔案。")
                                     .arg(e->FileName, copy, noteName(e));
            if (quiet)
                keptCopies_ << text;
            else
                modal::runWhenNoneUp(this, [this, text] { host_.prompts().showMessage(host_.hostWindow(), text); });
        }
        return;
    }
    // Not written: the memo holds the text still, as edited.
    if (e->Memo) e->Memo->document()->setModified(true);
    if (done.result.error == ECANCELED) return;
    if (done.result.changedOnDisk) {
        changedUnderWrite_ = true;
        return;
    }
    e->failedAtEdits = e->edits;
    const int wait = std::min(kRetryLongestMs, kRetryFirstMs << std::min(e->failures, 8));
    ++e->failures;
    e->retryAfter = QDeadlineTimer(wait);
    QTimer::singleShot(wait, this, [this] {
        if (options_.autosaveDelayMs >= 0 && !autosaveTimer_->isActive()) autosaveTimer_->start(0);
    });
    const QString message = writeFailedMessage(e->FileName, readFailedReason(done.result.error));
    if (quiet) throw UserError(message);
    reportAutosaveFailure(e, message);
}

NoteBook::SaveOutcome NoteBook::saveNote(PageInfo* e, bool inBackground) {
    if (!inBackground && e->writingJob) {
        // An autosave still being written first: what the file holds then is ours.
        const textnote::WriteDone done = writer_->wait(e->writingJob);
        applyWrite(e, done, /*quiet=*/false);
    }
    if (!textnote::isEdited(*e)) return SaveOutcome::Unchanged;
    bool keepTheirs = false;
    const textnote::DiskState state = textnote::diskState(*e);
    const bool changed = state == textnote::DiskState::Changed;
    // A file that went is made again (there is no other text to keep); one that comes
    // back meanwhile is not written over.
    if (state == textnote::DiskState::Gone) e->disk = qv::FileState();
    // "Not now" was the answer for the file as it is: not asked again until it changes.
    if (inBackground && e->conflict && changed && qv::stillAsRecorded(toLocalPath(e->FileName), e->conflictSeen))
        return SaveOutcome::Kept;
    if (changed || (!inBackground && e->conflict)) {
        // Another program wrote the file since we read it: never written over; the
        // default keeps both texts.
        const bool both = askKeepBoth(e);
        if (!NoteList.contains(e)) return SaveOutcome::Unchanged;  // the note went while it asked
        if (!both) {
            markConflict(e, true);
            return SaveOutcome::Kept;
        }
        keepTheirs = true;
    }
    if (inBackground) {
        e->Memo->document()->setModified(false);
        e->writingJob = writer_->add(jobFor(e, keepTheirs));
        return SaveOutcome::Written;
    }
    e->Memo->document()->setModified(false);
    const textnote::WriteDone done = textnote::runWrite(jobFor(e, keepTheirs));
    if (done.result.changedOnDisk) {
        // Changed again in between: asked once more, a few times at most.
        if (e->Memo) e->Memo->document()->setModified(true);
        if (++changedAgain_ > 3) {
            changedAgain_ = 0;
            throw UserError(QStringLiteral("檔案「%1」一直被其他程式修改，筆記的修改尚未寫入。").arg(e->FileName));
        }
        const SaveOutcome again = saveNote(e, false);
        changedAgain_ = 0;
        return again;
    }
    changedAgain_ = 0;
    applyWrite(e, done, /*quiet=*/true);
    return SaveOutcome::Written;
}

void NoteBook::writesDone() {
    sayVersionProblem();
    for (const textnote::WriteDone& done : writer_->take()) {
        PageInfo* e = byJob(done.id);
        if (!e) continue;  // awaited already, or its note went
        applyWrite(e, done, /*quiet=*/false);
    }
    if (changedUnderWrite_) {
        // Another program's change met at the moment of the write: asked on this thread,
        // once no question is up.
        changedUnderWrite_ = false;
        whenNoneUp(autosaveWaits_, [this] { autosaveNow(); });
    }
    // Typed on while it was written: the newer text goes next, as soon as it is due.
    bool edited = false;
    for (PageInfo* e : NoteList.madeRecords()) edited = edited || (textnote::isEdited(*e) && !e->writingJob);
    if (edited && options_.autosaveDelayMs >= 0 && !autosaveTimer_->isActive()) autosaveTimer_->start(dueInMs());
}

int NoteBook::dueInMs() const {
    // The longest wait counts from the first unsaved edit, less what the last write took,
    // so that the text is on disk within it.
    // Before any write has been timed, about 20 ms per million characters; and room for
    // the timer's own lateness.
    double writeMs = lastWriteMs_;
    for (const PageInfo* e : withMemo_)
        if (e->Memo && e->Memo->document()->isModified()) writeMs = std::max(writeMs, double(e->kept.size()) * 2e-5);
    const qint64 longest = qMax<qint64>(0, options_.autosaveMaxDelayMs - qint64(writeMs) - kTimerRoomMs);
    const qint64 left = unsavedSince_.isValid() ? qMax<qint64>(0, longest - unsavedSince_.elapsed()) : longest;
    return int(qMin<qint64>(options_.autosaveDelayMs, left));
}

void NoteBook::reportAutosaveFailure(PageInfo* e, const QString& message) {
    // Said once; later edits retry quietly until a save goes through.
    if (e->saveFailureShown) return;
    e->saveFailureShown = true;
    modal::runWhenNoneUp(this, [this, message] {
        host_.prompts().showError(host_.hostWindow(), message + QStringLiteral("\n您的文字仍保留在筆記中，再次編輯時會再試著存檔。"));
    });
}

void NoteBook::waitForWrites() {
    for (PageInfo* e : NoteList.madeRecords()) {
        if (!e->writingJob) continue;
        const textnote::WriteDone done = writer_->wait(e->writingJob);
        try {
            applyWrite(e, done, /*quiet=*/false);
        } catch (const UserError&) {
        }
    }
}

bool NoteBook::saveEditedNotes(QStringList* failed) {
    bool ok = true;
    keptCopies_.clear();
    for (int i = NoteList.size() - 1; i >= 0; --i) {
        if (i >= NoteList.size() || !NoteList.made(i)) continue;  // a note never made has no edits
        CurrentEntry = NoteList.made(i);
        try {
            if (saveNote(CurrentEntry) == SaveOutcome::Kept) {
                ok = false;
                stayAsked_ = true;
                if (failed)
                    *failed << QStringLiteral("「%1」：檔案已被其他程式修改，筆記的修改尚未寫入").arg(CurrentEntry->FileName);
            }
        } catch (const UserError& e) {
            ok = false;
            if (failed) *failed << e.message();
        }
    }
    CurrentEntry = nullptr;
    sayKeptCopies();
    return ok;
}

void NoteBook::sayKeptCopies() {
    if (keptCopies_.isEmpty()) return;
    const QString text = keptCopies_.join('\n');
    keptCopies_.clear();
    host_.prompts().showMessage(host_.hostWindow(), text);
}

bool NoteBook::takeStayAsked() {
    const bool s = stayAsked_;
    stayAsked_ = false;
    return s;
}

void NoteBook::freeAll() {
    autosaveTimer_->stop();
    waitForWrites();
    withMemo_.clear();
    for (int i = NoteList.size() - 1; i >= 0; --i) {
        CurrentEntry = NoteList.made(i);
        NoteList.removeAt(i);
        delete CurrentEntry;
    }
    CurrentEntry = nullptr;
    NoteList.deleteAll();
}

void NoteBook::noteEdited(PageInfo* entry) {
    ++entry->edits;
    emit noteTextChanged(noteName(entry));
    if (options_.autosaveDelayMs < 0) return;
    // A short wait after the last key, but steady typing is written too: never later
    // than the longest wait after the first edit not yet on disk.
    if (!unsavedSince_.isValid()) unsavedSince_.start();
    autosaveTimer_->start(dueInMs());
}

void NoteBook::autosaveNow() {
    unsavedSince_.invalidate();
    bool waiting = false;
    for (int i = NoteList.size() - 1; i >= 0; --i) {
        if (i >= NoteList.size()) continue;  // notes went while a question was up
        PageInfo* e = NoteList.made(i);
        if (!e) continue;  // never made: nothing to write
        // One write per note at a time: a note still being written is saved again when
        // that write is done.
        if (e->writingJob) {
            waiting = waiting || textnote::isEdited(*e);
            continue;
        }
        // A failed save waits for an edit or the back-off.
        if (e->failedAtEdits == e->edits && !e->retryAfter.hasExpired()) continue;
        try {
            saveNote(e, /*inBackground=*/true);
        } catch (const UserError& err) {
            reportAutosaveFailure(e, err.message());
        }
    }
    if (waiting && !unsavedSince_.isValid()) unsavedSince_.start();
}

void NoteBook::whenNoneUp(bool& waits, const std::function<void()>& fn) {
    if (waits) return;  // already waiting: it runs once
    waits = true;
    modal::runWhenNoneUp(this, [&waits, fn] {
        waits = false;
        fn();
    });
}

void NoteBook::checkDiskChanges() {
    // A question is up: the look runs once it has closed.
    if (modal::depth() > 0 || modal::ending()) {
        whenNoneUp(diskCheckWaits_, [this] { checkDiskChanges(); });
        return;
    }
    // Only the notes shown have a memo that could show an old text; the others are read
    // when they are (with 100,000 notes a walk over all of them held each hover).
    const std::vector<PageInfo*> notes = withMemo_;  // a notice below runs a loop of its own
    for (PageInfo* e : notes) {
        if (std::find(withMemo_.begin(), withMemo_.end(), e) == withMemo_.end()) continue;
        // A note not shown yet is read when it is; one shown holds what was read.
        if (!e->IsText || !e->Memo || e->fill || e->writingJob) continue;
        if (e->writeProtected) {
            // Missing or unreadable when shown (nothing was read from it): read once its
            // file is there. What was wrong was said then; a file still wrong stays quiet.
            if (e->disk.exists) continue;  // read, but not text to write back
            const qv::ReadResult now = qv::readFileBounded(toLocalPath(e->FileName), 0);
            if (now.status != qv::ReadResult::Ok && now.status != qv::ReadResult::TooLarge) continue;
            e->writeProtected = false;
            e->protectReason.clear();
            e->Memo->setReadOnly(false);
            e->Memo->setPlaceholderText(QString());
            try {
                textnote::load(*e, e->FileName);
            } catch (const UserError&) {
            }
            continue;
        }
        if (textnote::isEdited(*e)) continue;
        if (textnote::diskState(*e) != textnote::DiskState::Changed) continue;
        // Unedited: show what the other program wrote (what it showed is kept), the cursor
        // where it was (as far as the new text goes), so that typing goes on where it was going.
        keepShownText(e);
        const int at = e->Memo->textCursor().position();
        const bool atEnd = at >= e->Memo->document()->characterCount() - 1;
        try {
            textnote::load(*e, e->FileName);
        } catch (const UserError& err) {
            host_.prompts().showError(host_.hostWindow(), err.message());
        }
        // Written a moment ago: a program that writes in place (no rename the watch would
        // see) may not be done. Looked at once more after the settle; a file that stays as
        // read is not read again.
        if (e->disk.exists && QDateTime::currentMSecsSinceEpoch() - e->disk.mtimeNs / 1000000 < 1000) folderWatch_->changed();
        if (e->Memo) {
            QTextCursor c = e->Memo->textCursor();
            const int end = e->Memo->document()->characterCount() - 1;
            c.setPosition(atEnd ? end : std::min(at, end));
            e->Memo->setTextCursor(c);
        }
    }
}

bool NoteBook::dialogsUnder(QWidget* view, bool end) {
    const QList<QDialog*> dialogs = view->findChildren<QDialog*>();
    if (end)
        for (QDialog* d : dialogs)
            if (d->isVisible()) d->done(QDialog::Rejected);
    return !dialogs.isEmpty();
}

void NoteBook::replaceWebView(PageInfo* entry) {
    QWidget* old = entry->Browser;
    entry->Browser = nullptr;
    delete old;
    entry->Browser = host_.CreateWebView(sheet(entry), entry->FileName);
    if (entry->Browser) entry->Browser->setAccessibleName(noteName(entry));
}

void NoteBook::replaceWebViewLater(PageInfo* entry) {
    QTimer::singleShot(0, this, [this, sheet = QPointer<QWidget>(entry->Sheet)] {
        for (PageInfo* e : NoteList.madeRecords()) {
            if (!sheet || e->Sheet != sheet || !e->Browser) continue;
            if (dialogsUnder(e->Browser, /*end=*/false))
                replaceWebViewLater(e);  // its loop has not returned yet
            else
                host_.guard([&] { replaceWebView(e); });
            return;
        }
    });
}
