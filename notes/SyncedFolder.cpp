// The notes in a folder that other programs change too (a sync engine carrying it between
// machines): the folders watched, the notes list kept live, unedited notes shown again,
// and the conflict copies the engine leaves told of, merged or opened, never deleted.
#include "notes/NoteBook.h"

#include "core/file_io.h"
#include "core/file_names.h"
#include "core/synced_folder.h"
#include "core/text_note.h"
#include "notes/FolderWatch.h"
#include "notes/PageControl.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"
#include "platform/Modal.h"
#include "platform/Prompts.h"
#include "platform/Typing.h"
#include "platform/UserError.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPlainTextEdit>
#include <QTimer>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

QByteArray fileState(const QString& path) {
    struct stat st {};
    if (::stat(toLocalPath(path).c_str(), &st) != 0) return {};
    return QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' ' +
           QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
}

namespace {

QString folderOf(const QString& file) {
    const int slash = file.lastIndexOf('/');
    return slash > 0 ? file.left(slash) : (slash == 0 ? QStringLiteral("/") : QString());
}

QString registryFolder(const QString& registryPath) { return QFileInfo(registryPath).absolutePath(); }

// The names in a folder that may be conflict copies, without sorting or a look at each.
QStringList conflictNames(const QString& folder) {
    QStringList out;
    DIR* d = ::opendir(toLocalPath(folder).c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        if (!std::strstr(e->d_name, "conflict")) continue;
        if (qv::conflictCopyOf(e->d_name)) out << QFile::decodeName(e->d_name);
    }
    ::closedir(d);
    return out;
}

}  // namespace

QString NoteBook::recordedPath(const QString& chosen) const {
    const QByteArray folder = QFile::encodeName(registryFolder(registryPath()));
    const QByteArray file = QFile::encodeName(chosen);
    return QFile::decodeName(QByteArray::fromStdString(
        qv::pathForNotesList(std::string_view(folder.constData(), size_t(folder.size())),
                             std::string_view(file.constData(), size_t(file.size())))));
}

QStringList NoteBook::watchedFolders() const { return folderWatch_->folders(); }

void NoteBook::watchFolderOf(const QString& file) { folderWatch_->watchFolderOf(file); }

void NoteBook::folderChanged() {
    folderWatch_->changed();
    emit foldersChanged();
}

void NoteBook::lookAtFolders() { look(FolderWatch::Everything); }

void NoteBook::look(unsigned kinds) {
    if (kinds & FolderWatch::NotesList) reloadRegistry();
    if (kinds & FolderWatch::Notes) checkDiskChanges();
    if (kinds & FolderWatch::Copies) askOfConflictCopiesSoon();
}

void NoteBook::askOfConflictCopiesSoon() {
    // What the folder asks of by itself waits until the user has neither typed nor clicked
    // for a moment; what came meanwhile is asked of in the same window.
    typing::whenIdleFor(typing::kPauseMs, this, [this] {
        modal::runWhenNoneUp(this, [this] {
            // A window was up meanwhile, and the user has just answered it: a pause after it too.
            if (typing::sinceLastInput() < typing::kPauseMs)
                askOfConflictCopiesSoon();
            else
                findConflictCopies();
        });
    });
}

// --- The notes list, live ---------------------------------------------------------------

void NoteBook::reloadRegistry() {
    const QByteArray state = fileState(registryPath());
    if (state == registryState_) return;  // as last read: nothing to do
    registryState_ = state;
    const registry::LoadedTable reg = registry::loadTable(registryPath());
    if (!reg.ok || state.isEmpty()) return;  // unreadable or gone for now: the notes stay as they are
    const qv::NoteTable& table = *reg.table;

    struct Section {
        QString name;
        QString recorded;
        bool isText;
        bool seen = false;
    };
    std::vector<Section> sections;
    QHash<QString, int> byName;  // lower-cased name -> index in sections
    sections.reserve(table.size());
    for (std::size_t r = 0; r < table.size(); ++r) {
        const std::string_view section = table.name(r);
        const std::string_view file = table.file(r);
        if (!table.hasFile(r) || file.empty() || !qv::isCleanUtf8(section) || !qv::isCleanUtf8(file)) continue;
        const QString name = QString::fromUtf8(section.data(), qsizetype(section.size()));
        const QString key = name.toLower();
        if (byName.contains(key)) continue;  // the first of a name, as at start
        byName.insert(key, int(sections.size()));
        sections.push_back(Section{name, QString::fromUtf8(file.data(), qsizetype(file.size())), table.component(r)});
    }

    // A section named like no note here whose file is a note's is that note under a new
    // name (renamed on the other machine): the note follows it, edits and all, and is never
    // listed a second time under its old name.
    QSet<QString> held;
    for (int i = 0; i < NoteList.size(); ++i) held.insert(NoteList.nameAt(i).toLower());
    QHash<QString, int> renamedByFile;  // kind and file -> index in sections
    for (int i = 0; i < int(sections.size()); ++i) {
        const Section& s = sections[size_t(i)];
        if (held.contains(s.name.toLower())) continue;
        const QString key = (s.isText ? 't' : 'w') + noteFilePath(s.recorded, s.isText);
        if (!renamedByFile.contains(key)) renamedByFile.insert(key, i);
    }

    QStringList kept;
    // The notes that may change: every record made, and the notes the list now names
    // otherwise (or not at all). A note never made that the list still names as it was
    // stays as it is, without a record.
    QList<PageInfo*> notes;
    for (int i = 0; i < NoteList.size(); ++i) {
        if (!NoteList.made(i)) {
            const auto it = byName.constFind(NoteList.nameAt(i).toLower());
            if (it != byName.constEnd()) {
                Section& s = sections[size_t(*it)];
                if (s.recorded == NoteList.recordedAt(i) && s.isText == NoteList.isTextAt(i)) {
                    s.seen = true;
                    continue;
                }
            }
        }
        notes << NoteList.at(i);
    }
    for (PageInfo* e : notes) {
        if (!NoteList.contains(e)) continue;
        const auto it = byName.constFind(noteName(e).toLower());
        // The note being typed into counts as edited: its tab does not go from under the keys.
        const bool edited = textnote::isEdited(*e) || e->conflict || (e->Memo && typing::memoBeingTyped() == e->Memo);
        if (it == byName.constEnd()) {
            const auto renamed = renamedByFile.constFind((e->IsText ? 't' : 'w') + e->FileName);
            if (renamed != renamedByFile.constEnd() && !sections[size_t(*renamed)].seen) {
                Section& s = sections[size_t(*renamed)];
                s.seen = true;
                e->recorded = s.recorded;
                renameNote(e, s.name);
                continue;
            }
            if (!edited && !e->writingJob) {
                removeNoteTab(e);
                continue;
            }
            // Deleted elsewhere while edited here: the edits are not thrown away. The note
            // stays and is listed again, so that its text is found on every machine.
            try {
                noteListWritten(registry::writeNote(registryPath(), noteName(e), e->IsText, e->recorded.isEmpty() ? e->FileName : e->recorded), e);
            } catch (const UserError&) {
                // Not listed again: the tab still holds the text, and the exit writes it.
            }
            kept << noteName(e);
            continue;
        }
        Section& s = sections[size_t(*it)];
        s.seen = true;
        const bool sameFile = e->recorded.isEmpty() ? noteFilePath(s.recorded, s.isText) == e->FileName : s.recorded == e->recorded;
        if (sameFile && s.isText == e->IsText) continue;
        // Bound to another file elsewhere: this side's edits go to the file they were made in first.
        if (edited) {
            try {
                if (saveNote(e) != SaveOutcome::Written) continue;  // kept both: asked again later
            } catch (const UserError& err) {
                host_.prompts().showError(host_.hostWindow(), err.message());
                continue;
            }
            if (!NoteList.contains(e)) continue;
        }
        if (s.isText && e->IsText) {
            // Another file for the same note: shown in the same tab.
            e->FileName = noteFilePath(s.recorded, true);
            e->recorded = s.recorded;
            e->writeProtected = false;
            e->protectReason.clear();
            e->pendingText.clear();
            watchFolderOf(e->FileName);
            if (e->Memo) {
                e->Memo->setReadOnly(false);
                e->Memo->setPlaceholderText(QString());
                host_.guard([&] { textnote::load(*e, e->FileName); });
            } else {
                e->unread = true;
            }
            continue;
        }
        // Now of the other kind: a tab of that kind, at the end.
        removeNoteTab(e);
        s.seen = false;
    }
    for (const Section& s : sections) {
        if (s.seen) continue;
        // Added elsewhere: its tab at the end, read when it first shows.
        PageInfo* e = addNoteTab(s.name, noteFilePath(s.recorded, s.isText), s.isText);
        e->recorded = s.recorded;
        if (e->Memo)
            host_.guard([&] { textnote::load(*e, e->FileName); });  // the first tab of an empty strip shows at once
        else
            e->unread = e->IsText;
    }
    if (!kept.isEmpty()) {
        QString names;
        for (const QString& n : kept) names += QStringLiteral("「%1」").arg(n);
        // Told at the folder's next pause, in the same window as whatever else it brought.
        if (folderNotices_.isEmpty()) QTimer::singleShot(0, this, [this] { askOfConflictCopiesSoon(); });
        folderNotices_ << QStringLiteral("筆記%1已在別處（另一台電腦或另一個程式）從筆記清單中移除，但這裡還有尚未存檔的修改，"
                                         "所以保留這則筆記並重新記入筆記清單。不需要時請再刪除一次。").arg(names);
    }
}

QString NoteBook::noteListWritten(const registry::Written& w, PageInfo* e) {
    // Our own change alone: nothing to read again. Another program's list kept at the
    // rename: read again at the next look, so that its notes show here too.
    registryState_ = w.merged ? QByteArray() : fileState(registryPath());
    if (w.merged) folderChanged();
    if (e && w.name != noteName(e)) renameNote(e, w.name);
    return w.name;
}

void NoteBook::renameNote(PageInfo* e, const QString& name) {
    setNoteName(e, name);
    const int i = NoteList.indexOf(e);
    if (i >= 0) Pages->setTabText(i, QString(name).replace('&', QStringLiteral("&&")) + (e->conflict ? QStringLiteral(" *") : QString()));
    if (e->Memo) e->Memo->setAccessibleName(name);
    if (e->Browser) e->Browser->setAccessibleName(name);
}

// --- Conflict copies -------------------------------------------------------------------

void NoteBook::loadToldCopies() {
    if (toldLoaded_) return;
    toldLoaded_ = true;
    if (options_.toldCopiesPath.isEmpty()) return;
    const qv::ReadResult r = qv::readFileBounded(toLocalPath(options_.toldCopiesPath), 16u * 1024u * 1024u);
    if (r.status != qv::ReadResult::Ok) return;
    for (const QString& line : QString::fromUtf8(r.bytes.data(), qsizetype(r.bytes.size())).split('\n', Qt::SkipEmptyParts))
        toldCopies_.insert(line);
}

void NoteBook::toldOf(const QString& copy) {
    loadToldCopies();
    toldCopies_.insert(copy);
    saveToldCopies();
}

void NoteBook::saveToldCopies() {
    if (options_.toldCopiesPath.isEmpty()) return;
    QByteArray out;
    for (const QString& p : std::as_const(toldCopies_)) {
        // A copy the user has removed is no longer remembered.
        if (QFileInfo::exists(p)) out += p.toUtf8() + '\n';
    }
    QDir().mkpath(folderOf(options_.toldCopiesPath));
    qv::writeFileAtomic(toLocalPath(options_.toldCopiesPath), std::string_view(out.constData(), size_t(out.size())));
}

QString NoteBook::freeNoteName(const QString& wanted) const {
    QSet<QString> taken;
    for (int i = 0; i < NoteList.size(); ++i) taken.insert(NoteList.nameAt(i).toLower());
    if (!taken.contains(wanted.toLower())) return wanted;
    for (int n = 2;; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(wanted).arg(n);
        if (!taken.contains(name.toLower())) return name;
    }
}

void NoteBook::findConflictCopies() {
    loadToldCopies();
    const QString registryAbs = QFileInfo(registryPath()).absoluteFilePath();
    // The files the copies may be of: the notes list and the text notes, by their path.
    QHash<QString, QString> noteOfFile;  // path -> note name
    QSet<QString> listed;
    for (int i = 0; i < NoteList.size(); ++i) {
        // A note being written may have just kept a copy of its own beside it (a slow disk
        // takes a while before its write is done and the copy named): its copies are
        // looked at after the write, whose rename brings the next look.
        const PageInfo* e = NoteList.made(i);
        const QString file = NoteList.fileAt(i);
        if (NoteList.isTextAt(i) && !(e && e->writingJob)) noteOfFile.insert(file, NoteList.nameAt(i));
        listed.insert(file);
    }
    QStringList registryCopies;
    QList<QPair<QString, QString>> noteCopies;  // copy, note name
    for (const QString& folder : watchedFolders()) {
        for (const QString& name : conflictNames(folder)) {
            const QString copy = folder + '/' + name;
            if (toldCopies_.contains(copy) || listed.contains(copy)) continue;
            const QByteArray utf8 = QFile::encodeName(name);
            const std::optional<qv::ConflictCopy> c = qv::conflictCopyOf(utf8.toStdString());
            const QString original = folder + '/' + QFile::decodeName(QByteArray::fromStdString(c->original));
            if (original == registryAbs) {
                registryCopies << copy;
            } else if (const auto it = noteOfFile.constFind(original); it != noteOfFile.constEnd()) {
                noteCopies.append({copy, *it});
            } else if (size_t(utf8.size()) + 8 >= qv::kNameMaxBytes) {
                // A copy whose name was shortened to fit (ours from another machine, of a note
                // with a long name): the note whose name starts with its shortened one.
                const qv::NameParts parts = qv::splitExtension(c->original);
                const QString start = folder + '/' + QFile::decodeName(QByteArray::fromStdString(parts.stem));
                const QString ext = QFile::decodeName(QByteArray::fromStdString(parts.ext));
                for (auto n = noteOfFile.cbegin(); n != noteOfFile.cend(); ++n) {
                    if (n.key().startsWith(start) && n.key().endsWith(ext) && !n.key().mid(start.size()).contains('/')) {
                        noteCopies.append({copy, n.value()});
                        break;
                    }
                }
            }
        }
    }
    if (registryCopies.isEmpty() && noteCopies.isEmpty() && folderNotices_.isEmpty()) return;
    // Told of once: remembered before anything is asked, so that a look while the
    // question is up does not tell of them again.
    if (!registryCopies.isEmpty() || !noteCopies.isEmpty()) {
        for (const QString& c : registryCopies) toldCopies_.insert(c);
        for (const auto& c : noteCopies) toldCopies_.insert(c.first);
        saveToldCopies();
    }

    // What the notes list's reload kept, the merged notes list and the notes' copies in
    // one window: told first, then asked.
    QStringList said;
    if (!registryCopies.isEmpty()) {
        reloadRegistry();
        for (const QString& copy : registryCopies) mergeRegistryCopy(copy, said);
    }
    said = std::exchange(folderNotices_, QStringList()) + said;
    if (noteCopies.isEmpty()) {
        if (!said.isEmpty()) host_.prompts().showMessage(host_.hostWindow(), said.join(QStringLiteral("\n\n")));
        return;
    }
    QString list;
    for (const auto& c : noteCopies) list += QStringLiteral("\n「%1」（筆記「%2」的另一個版本）").arg(c.first, c.second);
    const QString before = said.isEmpty() ? QString() : said.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n");
    const bool open = host_.prompts().askOkCancel(host_.hostWindow(), before +
        QStringLiteral("同步時兩邊都改了同一則筆記，另一邊的文字留在這些檔案裡：%1\n\n"
                       "按「確定」把每個檔案的文字開成一則自己的筆記（存在旁邊一個新檔案裡）；按「取消」讓它們留在原處。"
                       "兩種做法都不會刪除或改動這些檔案，它們也不會再提醒。").arg(list),
        QStringLiteral("同步衝突"));
    if (open) openCopiesAsNotes(noteCopies);
}

// The copy's text in an ordinary file of its own beside it, which the note then shows and
// writes: a sync engine keeps no conflict copy of a file that is itself a conflict copy, so
// typing into the engine's copy could be lost in the next conflict. The copy stays as it is.
static QString ordinaryFileFor(const QString& copy, const QString& when, QString* error) {
    const qv::ReadResult r = qv::readFileBounded(toLocalPath(copy), textnote::kMaxNoteBytes);
    if (r.status != qv::ReadResult::Ok) {
        *error = QStringLiteral("無法讀取檔案「%1」。").arg(copy);
        return {};
    }
    const QFileInfo info(copy);
    const std::optional<qv::ConflictCopy> c = qv::conflictCopyOf(QFile::encodeName(info.fileName()).toStdString());
    const qv::NameParts parts = qv::splitExtension(c ? c->original : std::string());
    const std::string folder = toLocalPath(info.absolutePath()) + '/';
    // A handful of names at most: each one taken is another file (or a link, which is
    // never written through), and a name that cannot be made is said once.
    for (int n = 1; n < 100; ++n) {
        const QString mark = QStringLiteral("（另一版本 %1%2）").arg(when, n == 1 ? QString() : QStringLiteral(" %1").arg(n));
        const std::optional<std::string> name = qv::boundedName(parts.stem, mark.toStdString(), parts.ext);
        if (!name) break;
        const std::string local = folder + *name;
        const QString path = QFile::decodeName(QByteArray::fromStdString(local));
        struct stat st {};
        if (::lstat(local.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) continue;  // a link or anything else: not ours to write
            const qv::ReadResult there = qv::readFileBounded(local, textnote::kMaxNoteBytes);
            if (there.status == qv::ReadResult::Ok && there.bytes == r.bytes) return path;  // made already (on the other machine)
            continue;  // another file of that name: never written over
        }
        if (errno != ENOENT) {
            *error = QStringLiteral("無法建立檔案「%1」：%2").arg(path, readFailedReason(errno));
            return {};
        }
        const qv::FileState absent;  // made new, never over a name that came meanwhile
        const qv::WriteResult w = qv::writeFileAtomic(local, r.bytes, &absent);
        if (w.changedOnDisk) continue;
        if (!w.ok) {
            *error = QStringLiteral("無法建立檔案「%1」：%2").arg(path, readFailedReason(w.error));
            return {};
        }
        return path;
    }
    *error = QStringLiteral("無法在「%1」旁邊建立另一個檔案：沒有可用的檔名（名稱太長或都已被使用）。").arg(copy);
    return {};
}

void NoteBook::openCopiesAsNotes(const QList<QPair<QString, QString>>& copies) {
    QStringList opened;
    for (const auto& [copy, note] : copies) {
        const std::optional<qv::ConflictCopy> c = qv::conflictCopyOf(QFile::encodeName(QFileInfo(copy).fileName()).toStdString());
        const QString when = c ? QString::fromStdString(c->when) : QString();
        QString error;
        const QString file = ordinaryFileFor(copy, when, &error);
        if (file.isEmpty()) {
            host_.prompts().showError(host_.hostWindow(), error + QStringLiteral("\n衝突副本「%1」保留在原處。").arg(copy));
            continue;
        }
        // Opened on the other machine already: its note is here through the notes list.
        bool listed = false;
        for (int i = 0; i < NoteList.size() && !listed; ++i) listed = NoteList.fileAt(i) == file;
        if (listed) continue;
        QString name = freeNoteName(QStringLiteral("%1（衝突 %2）").arg(note, when));
        try {
            name = noteListWritten(registry::writeNote(registryPath(), name, true, recordedPath(file)));
        } catch (const UserError& e) {
            host_.prompts().showError(host_.hostWindow(), e.message());
            continue;
        }
        if (PageInfo* added = addNote(name, file, qv::NewNoteKind::ExistingTextFile)) {
            added->recorded = recordedPath(file);
            opened << QStringLiteral("筆記「%1」：檔案「%2」").arg(name, file);
        }
    }
    // Where the text now lives, said once for all of them.
    if (!opened.isEmpty())
        host_.prompts().showMessage(host_.hostWindow(),
            QStringLiteral("已開成新的筆記：\n%1\n衝突副本本身保留在原處，不會改動。").arg(opened.join('\n')));
}

void NoteBook::mergeRegistryCopy(const QString& copy, QStringList& said) {
    const registry::Loaded other = registry::load(copy);
    if (!other.ok) {
        said << QStringLiteral("找到筆記清單檔的衝突副本「%1」，但無法讀取：%2。副本保留在原處。").arg(copy, other.error);
        return;
    }
    // What this list already holds, by name and by file.
    QSet<QString> files;
    for (int i = 0; i < NoteList.size(); ++i) files.insert(NoteList.fileAt(i));
    QStringList added;
    for (const std::string& section : other.doc.sectionNames()) {
        const std::optional<std::string> file = other.doc.readString(section, "FileName");
        if (!file || file->empty() || !qv::isCleanUtf8(section) || !qv::isCleanUtf8(*file)) continue;
        const bool isText = other.doc.readBool(section, "Component", true);
        const QString recorded = QString::fromStdString(*file);
        const QString path = noteFilePath(recorded, isText);
        if (files.contains(path)) continue;  // listed here already, under this name or another
        const QString wanted = QString::fromStdString(section);
        QString name = freeNoteName(wanted);
        try {
            name = noteListWritten(registry::writeNote(registryPath(), name, isText, recorded));
        } catch (const UserError& e) {
            said << e.message();
            continue;
        }
        PageInfo* e = addNoteTab(name, path, isText);
        e->recorded = recorded;
        if (e->Memo)
            host_.guard([&] { textnote::load(*e, e->FileName); });
        else
            e->unread = isText;
        files.insert(path);
        added << (name == wanted ? QStringLiteral("「%1」").arg(name)
                                 : QStringLiteral("「%1」（與這裡的「%2」是不同的檔案）").arg(name, wanted));
    }
    if (added.isEmpty())
        said << QStringLiteral("找到筆記清單檔的衝突副本「%1」：其中的筆記都已在清單中。副本保留在原處，不會刪除。").arg(copy);
    else
        said << QStringLiteral("找到筆記清單檔的衝突副本「%1」（同步時兩邊都改了筆記清單），已把其中這裡沒有的筆記併入：%2。"
                               "副本保留在原處，不會刪除。").arg(copy, added.join(QStringLiteral("、")));
}
