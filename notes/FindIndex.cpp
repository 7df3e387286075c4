// The find's texts: read off the window's thread, handed over in batches, folded once.
#include "notes/FindIndex.h"

#include "core/file_io.h"
#include "core/text_note.h"

#include <QFile>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <limits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The largest text read for the find (what a note holds at most).
constexpr std::size_t kMaxTextBytes = 64u * 1024u * 1024u;
// Folder changes come in bursts: the files are looked at once they settle.
constexpr int kRescanAfterMs = 300;
// Texts handed to the window's thread at once, at most: taking them in never holds it.
constexpr std::size_t kBatch = 500;
// Notes taken in at once when the reading starts.
constexpr std::size_t kSlice = 1000;
// Texts read again for the rows shown, kept while the list is up, at most.
constexpr std::size_t kMaxShownBytes = 64u * 1024u * 1024u;

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What a file is now: size, modification and change times, inode; empty when it is not there.
std::string fileSeen(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::string();
    return std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) +
           ' ' + std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec) + ' ' +
           std::to_string(st.st_ino);
}

}  // namespace

// The thread that reads the files: jobs in, texts out.
class FindIndex::Reader {
public:
    struct Job {
        QString name;
        QString path;
        std::string seen;  // what the file was when last read; empty: read it anyway
    };
    struct Result {
        QString name;
        QString path;
        std::string seen;
        std::string folded;
        bool sameAsFolded = true;  // folding changed nothing
    };

    explicit Reader(FindIndex* owner) : owner_(owner), thread_([this] { run(); }) {}
    ~Reader() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void add(std::vector<Job> jobs) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (Job& j : jobs) jobs_.push_back(std::move(j));
        }
        wake_.notify_all();
    }

    std::vector<Result> take(bool* more) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Result> out;
        if (results_.size() <= kBatch) {
            out.swap(results_);
            told_ = false;
        } else {
            out.assign(std::make_move_iterator(results_.begin()), std::make_move_iterator(results_.begin() + kBatch));
            results_.erase(results_.begin(), results_.begin() + kBatch);
        }
        *more = !results_.empty();
        return out;
    }

private:
    void run() {
        // Below the window's thread: the strip answers first.
        ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (stop_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            Result r;
            const std::string path = localPath(job.path);
            r.seen = fileSeen(path);
            if (!job.seen.empty() && r.seen == job.seen) continue;  // as it was read
            r.name = std::move(job.name);
            r.path = std::move(job.path);
            if (!r.seen.empty()) {
                qv::ReadResult read = qv::readFileBounded(path, kMaxTextBytes);
                if (read.status == qv::ReadResult::Ok) {
                    std::string text = std::move(qv::decodeTextNote(read.bytes).text);
                    std::string().swap(read.bytes);
                    // Only the folded copy is kept: a row's line reads the file again.
                    r.folded = qv::find::fold(text);
                    r.sameAsFolded = r.folded == text;
                    if (r.folded.capacity() > r.folded.size() + r.folded.size() / 8 + 64) r.folded.shrink_to_fit();
                }
            }
            bool tell = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) return;
                results_.push_back(std::move(r));
                tell = !told_;
                told_ = true;
            }
            if (tell) QMetaObject::invokeMethod(owner_, "takeResults", Qt::QueuedConnection);
        }
    }

    FindIndex* owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<Result> results_;
    bool told_ = false;  // a takeResults is on its way
    bool stop_ = false;
    std::thread thread_;
};

FindIndex::FindIndex(FindSource& source, QObject* parent) : QObject(parent), source_(source) {
    rescan_ = new QTimer(this);
    rescan_->setSingleShot(true);
    rescan_->setInterval(kRescanAfterMs);
    connect(rescan_, &QTimer::timeout, this, [this] { queueReads(/*rescan=*/true); });
}

FindIndex::~FindIndex() { reader_.reset(); }

void FindIndex::start() {
    if (reader_) return;
    reader_ = std::make_unique<Reader>(this);
    // Every text note not read yet is queued once the notes are taken in, a slice at a
    // time between the window's events (a find meanwhile takes in the rest at once).
    beginResync();
    QTimer::singleShot(0, this, &FindIndex::resyncSlice);
}

void FindIndex::resyncSlice() {
    if (!building_) return;
    if (!stepResync(kSlice)) QTimer::singleShot(0, this, &FindIndex::resyncSlice);
}

void FindIndex::notesChanged() {
    if (listDirty_) return;
    listDirty_ = true;
    // The texts of new notes are read without waiting for a find.
    if (reader_) QTimer::singleShot(0, this, [this] {
        if (listDirty_ && !building_) resync();
    });
}

void FindIndex::textEdited(const QString& name) { edited_.insert(name); }

void FindIndex::filesChanged() {
    if (reader_) rescan_->start();
}

void FindIndex::resync() {
    beginResync();
    stepResync(std::numeric_limits<std::size_t>::max());
}

void FindIndex::beginResync() {
    listDirty_ = false;
    building_ = std::make_unique<Building>();
    building_->entries = source_.findEntries();
    building_->notes.reserve(building_->entries.size());
    building_->docs.reserve(building_->entries.size());
    building_->byName.reserve(int(building_->entries.size()));
}

bool FindIndex::stepResync(std::size_t count) {
    Building& b = *building_;
    std::vector<Note>& notes = b.notes;
    std::vector<qv::find::Doc>& docs = b.docs;
    QHash<QString, int>& byName = b.byName;
    for (; b.next < b.entries.size() && count > 0; ++b.next, --count) {
        FindEntry& e = b.entries[b.next];
        if (byName.contains(e.name)) continue;
        const auto it = byName_.constFind(e.name);
        if (it != byName_.constEnd()) {
            Note& old = notes_[size_t(*it)];
            if (old.entry.isText == e.isText && old.entry.file == e.file && old.entry.address == e.address) {
                byName.insert(e.name, int(notes.size()));
                notes.push_back(std::move(old));
                docs.push_back(std::move(docs_[size_t(*it)]));
                continue;
            }
        }
        Note n;
        n.entry = std::move(e);
        qv::find::Doc d;
        d.foldedName = qv::find::fold(n.entry.name.toStdString());
        if (!n.entry.isText) {
            // A web note is found by its address as well as its name.
            n.text = n.entry.address.toStdString();
            d.foldedText = qv::find::fold(n.text);
            n.read = true;
        }
        byName.insert(n.entry.name, int(notes.size()));
        notes.push_back(std::move(n));
        docs.push_back(std::move(d));
    }
    if (b.next < b.entries.size()) return false;
    notes_.swap(notes);
    docs_.swap(docs);
    byName_.swap(byName);
    building_.reset();
    hits_.clear();
    unread_ = 0;
    for (const Note& n : notes_) unread_ += n.read ? 0 : 1;
    if (unread_ > 0) allReadSaid_ = false;
    queueReads(/*rescan=*/false);
    if (listDirty_) QTimer::singleShot(0, this, [this] {
        if (listDirty_ && !building_) resync();
    });
    return true;
}

void FindIndex::queueReads(bool rescan) {
    if (!reader_) return;
    std::vector<Reader::Job> jobs;
    for (const Note& n : notes_) {
        if (!n.entry.isText || n.fromMemo) continue;
        if (rescan ? !n.read : n.read) continue;  // the unread are on their way already
        jobs.push_back(Reader::Job{n.entry.name, n.entry.file, rescan ? n.seen : std::string()});
        if (rescan && jobs.back().seen.empty()) jobs.back().seen = "-";  // not there when read: read if it is now
    }
    if (!jobs.empty()) reader_->add(std::move(jobs));
}

void FindIndex::takeResults() {
    if (!reader_) return;
    bool more = false;
    std::vector<Reader::Result> results = reader_->take(&more);
    for (Reader::Result& r : results) {
        const auto it = byName_.constFind(r.name);
        if (it == byName_.constEnd()) continue;  // the note went meanwhile
        Note& n = notes_[size_t(*it)];
        if (!n.entry.isText || n.entry.file != r.path) continue;
        if (!n.read) --unread_;
        n.read = true;
        n.seen = std::move(r.seen);
        if (n.fromMemo) continue;  // its memo says what it holds
        std::string().swap(n.text);
        n.original = r.sameAsFolded ? Original::Folded : Original::InFile;
        docs_[size_t(*it)].foldedText = std::move(r.folded);
    }
    if (more) QTimer::singleShot(0, this, &FindIndex::takeResults);
    if (!results.empty()) emit textsArrived();
    if (unread_ == 0 && !allReadSaid_ && !listDirty_ && !building_) {
        allReadSaid_ = true;
        emit allRead();
    }
}

void FindIndex::setText(int i, std::string text) {
    Note& n = notes_[size_t(i)];
    std::string folded = qv::find::fold(text);
    if (folded == text) {
        // Folding changes nothing: one copy does for both.
        std::string().swap(n.text);
        n.original = Original::Folded;
    } else {
        n.text = std::move(text);
        n.original = Original::Held;
    }
    docs_[size_t(i)].foldedText = std::move(folded);
}

void FindIndex::applyEdits() {
    if (edited_.isEmpty()) return;
    const QSet<QString> names = std::exchange(edited_, {});
    for (const QString& name : names) {
        const auto it = byName_.constFind(name);
        if (it == byName_.constEnd()) continue;
        QString text;
        if (!source_.shownText(name, &text)) continue;
        Note& n = notes_[size_t(*it)];
        if (!n.read) --unread_;
        n.read = true;
        n.fromMemo = true;
        setText(*it, text.toStdString());
    }
}

int FindIndex::find(const QString& typed) {
    if (building_) stepResync(std::numeric_limits<std::size_t>::max());
    if (listDirty_) resync();
    applyEdits();
    query_ = qv::find::parseQuery(typed.toStdString());
    hits_ = qv::find::search(docs_, query_);
    return count();
}

QString FindIndex::name(int row) const {
    if (row < 0 || row >= count()) return QString();
    return notes_[hits_[size_t(row)].doc].entry.name;
}

bool FindIndex::isText(int row) const {
    return row >= 0 && row < count() && notes_[hits_[size_t(row)].doc].entry.isText;
}

bool FindIndex::byName(int row) const { return row >= 0 && row < count() && hits_[size_t(row)].allInName; }

qv::find::Excerpt FindIndex::excerpt(int row) const {
    if (row < 0 || row >= count()) return {};
    const qv::find::Hit& hit = hits_[size_t(row)];
    const Note& n = notes_[hit.doc];
    switch (n.original) {
    case Original::Folded:
        return qv::find::excerpt(docs_[hit.doc].foldedText, query_);
    case Original::InFile:
        return fileExcerpt(n, hit);
    case Original::Held:
        break;
    }
    return qv::find::excerpt(n.text, query_);
}

qv::find::Excerpt FindIndex::fileExcerpt(const Note& n, const qv::find::Hit& hit) const {
    const std::string path = localPath(n.entry.file);
    const std::string before = fileSeen(path);
    if (before.empty()) return {};
    std::string read;
    const std::string* text = nullptr;
    bool steady = true;
    const auto it = shown_.constFind(n.entry.file);
    if (it != shown_.constEnd() && it->seen == before) {
        text = &it->text;
    } else {
        qv::ReadResult r = qv::readFileBounded(path, kMaxTextBytes);
        if (r.status != qv::ReadResult::Ok) return {};
        read = std::move(qv::decodeTextNote(r.bytes).text);
        std::string().swap(r.bytes);
        text = &read;
        steady = fileSeen(path) == before;
        if (steady && read.size() <= kMaxShownBytes) {
            if (it != shown_.constEnd()) shownBytes_ -= it->text.size();
            if (shownBytes_ + read.size() > kMaxShownBytes) {
                shown_.clear();
                shownBytes_ = 0;
            }
            shownBytes_ += read.size();
            text = &(shown_[n.entry.file] = Shown{before, std::move(read)}).text;
        }
    }
    qv::find::Excerpt e = qv::find::excerpt(*text, query_);
    // Another program wrote the file since its text was read (it is read again soon): its
    // line is shown only where it holds what was found, never a line it no longer has.
    const bool asRead = steady && before == n.seen;
    if (!asRead && !hit.allInName && !e.found) return {};
    return e;
}

void FindIndex::forgetShown() {
    shown_.clear();
    shown_.squeeze();
    shownBytes_ = 0;
}

std::size_t FindIndex::heldBytes() const {
    std::size_t n = shownBytes_;
    for (std::size_t i = 0; i < notes_.size(); ++i)
        n += notes_[i].text.capacity() + docs_[i].foldedText.capacity() + docs_[i].foldedName.capacity();
    return n;
}
