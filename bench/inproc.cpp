// Times parts of the program inside one process, on the offscreen platform, each
// beside the bare Qt operation it is measured against. One measurement per run; the
// bench command runs them interleaved and takes the medians. Prints key=value pairs.
//
//   bench_inproc load REGISTRY            the main window's FormCreate (LoadNotes) on a registry
//   bench_inproc registry REGISTRY        the registry alone: read, parsed and read as LoadNotes
//                                         reads it (median of 21 rounds)
//   bench_inproc open REGISTRY            FormCreate on a registry of one big text note, its first
//                                         showing, typing in it, and the autosave of it
//   bench_inproc bare-open FILE           the same text put into a bare QPlainTextEdit
//   bench_inproc exit REGISTRY N          the close of a window whose first N text notes were edited
//   bench_inproc exit-ref REGISTRY N      the close of a window with no notes, then writing the
//                                         files of the first N text notes of REGISTRY
//   bench_inproc hover REGISTRY           expand and collapse by the mouse, 100 times
//   bench_inproc reminders REGISTRY N     FormCreate with N kept reminders (due in a day) beside
//                                         REGISTRY (0: none), the descriptors they add, and one
//                                         more reminder fired and one cancelled among them
//                                         (medians of 21 rounds)
//   bench_inproc tabs N                   Qt alone: N tabs added one by one to a bare QTabWidget
//                                         of the strip's size, and one paint of its tab bar
#include "platform/Prompts.h"
#include "app/Startup.h"
#include "app/Unit1.h"
#include "core/file_io.h"
#include "core/versions.h"
#include "notes/NoteWrite.h"
#include "core/reminder_file.h"
#include "platform/ReminderTimer.h"
#include "reminders/ReminderStore.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>

#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// Reports failures instead of asking; a benchmark whose program complains is void.
class BenchPrompts : public Prompts {
public:
    int errors = 0;
    bool askOkCancel(QWidget*, const QString& text, const QString&) override {
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        ++errors;
        return true;
    }
    void showMessage(QWidget*, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    void showError(QWidget*, const QString& text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
        ++errors;
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString& d) override { return d; }
    FileChoice saveFile(QWidget*, const QStringList&, FileDialogState&) override { return {}; }
    FileChoice openFile(QWidget*, const QStringList&, FileDialogState&) override { return {}; }
};

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

long long vmRssKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The main window as the program makes it (no tray icon: the platform has no tray); the
// two dialogs are made by the window the first time they are shown, as in the program.
struct Program {
    BenchPrompts prompts;
    std::unique_ptr<TForm1> form1;

    explicit Program(const QString& registry) {
        TForm1::Options o;
        o.registryPath = registry;
        o.prompts = &prompts;
        o.trayIcon = false;
        o.quitOnClose = false;
        form1 = std::make_unique<TForm1>(o);
        form1->setObjectName(QStringLiteral("Form1"));
    }
    void create() { form1->FormCreate(); }
    // As the program ends.
    void destroy() { form1.reset(); }
};

// Counts the events that mean a view was laid out, resized, shown or painted.
class EventCounter : public QObject {
public:
    int viewEvents = 0;  // resize, layout, show, hide, polish of note views
    int paints = 0;      // paints of the main window
    QWidget* window = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Polish:
            if (qobject_cast<QPlainTextEdit*>(o) || (o->parent() && qobject_cast<QPlainTextEdit*>(o->parent())))
                ++viewEvents;
            break;
        case QEvent::Paint:
            if (o == window) ++paints;
            break;
        default:
            break;
        }
        return false;
    }
};

int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

int remindersAtScale(const QString& registry, int n) {
    const QString kept = ReminderStore::pathBeside(registry);
    QFile::remove(kept);
    if (n > 0) {
        const registry::Loaded reg = registry::load(registry);
        const std::vector<std::string> names = reg.doc.sectionNames();
        if (names.empty()) return 1;
        std::vector<qv::StoredReminder> entries;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < n; ++i)
            entries.push_back({names[size_t(i) % names.size()], now + 86400000 + i * 1000, 86400000u + std::uint32_t(i) * 1000u});
        const std::string bytes = qv::serializeReminderFile(entries);
        QFile f(kept);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(bytes.data(), qint64(bytes.size()));
    }
    Program p(registry);
    (void)openDescriptors();
    const int fds0 = openDescriptors();
    QElapsedTimer t;
    t.start();
    p.create();
    const double formCreate = ms(t);
    const int fds1 = openDescriptors();
    p.form1->show();
    flush();
    std::vector<double> fire, cancel;
    for (int i = 0; i < 21; ++i) {
        // One more on the note in front, then its firing, timed from its timer's call.
        p.form1->ReminderInterval = 3600000;
        p.form1->startReminderOnSelectedNote();
        ReminderTimer* timer = p.form1->NoteList.value(p.form1->Pages->currentIndex())->Reminder;
        if (!timer) return 1;
        t.restart();
        p.form1->TimerTimer(timer);
        flush();
        fire.push_back(ms(t) * 1000);
        // One more, cancelled.
        p.form1->startReminderOnSelectedNote();
        timer = p.form1->NoteList.value(p.form1->Pages->currentIndex())->Reminder;
        if (!timer) return 1;
        t.restart();
        p.form1->reminders()->cancel(timer->id());
        flush();
        cancel.push_back(ms(t) * 1000);
    }
    std::printf("formcreate_ms=%.3f fds_added=%d fire_us=%.1f cancel_us=%.1f pending=%d errors=%d\n", formCreate,
                fds1 - fds0, median(fire), median(cancel), int(p.form1->reminders()->listing().size()),
                p.prompts.errors);
    p.destroy();
    QFile::remove(kept);
    return p.prompts.errors ? 1 : 0;
}

int load(const QString& registry) {
    const long long rss0 = vmRssKiB();
    QElapsedTimer t;
    t.start();
    Program p(registry);
    const double construct = ms(t);
    t.restart();
    p.form1->FormCreate();
    const double formCreate = ms(t);
    const long long rss1 = vmRssKiB();
    std::printf("construct_ms=%.3f formcreate_ms=%.3f notes=%lld rss_delta_kib=%lld errors=%d\n", construct,
                formCreate, static_cast<long long>(p.form1->NoteList.size()), rss1 - rss0, p.prompts.errors);
    p.destroy();
    return p.prompts.errors ? 1 : 0;
}

// The registry as LoadNotes reads it, without the windows: the file read and parsed,
// then the keys of every section.
int registryOnly(const QString& registry) {
    std::vector<double> rounds;
    int sections = 0;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        const registry::Loaded reg = registry::load(registry);
        sections = 0;
        for (const std::string& s : reg.doc.sectionNames()) {
            const std::optional<std::string> file = reg.doc.readString(s, "FileName");
            if (!file || file->empty()) continue;
            (void)reg.doc.readBool(s, "Component", true);
            ++sections;
        }
        rounds.push_back(ms(t));
        if (!reg.ok) return 1;
    }
    std::printf("registry_ms=%.4f sections=%d\n", median(rounds), sections);
    return 0;
}

// Shows the window expanded and waits until the view has been painted.
// view: the widget whose first paint ends the count, asked for once the window shows
// (a note's memo is made when its tab does).
double showAndPaint(QWidget* window, const std::function<QWidget*()>& viewAfterShow, const std::function<void()>& open) {
    EventCounter c;
    QElapsedTimer t;
    t.start();
    window->show();
    open();
    QWidget* view = viewAfterShow();
    if (!view) return -1;
    c.window = view;
    view->installEventFilter(&c);
    for (int i = 0; i < 1000 && c.paints == 0; ++i) flush();
    const double d = ms(t);
    view->removeEventFilter(&c);
    return c.paints ? d : -1;
}

struct Typing {
    double medianUs = 0, maxUs = 0;
};

// Types 40 letters at the start of the text and takes them back with Backspace, one
// key at a time, each with the repaint it causes.
Typing type(QPlainTextEdit* memo) {
    memo->setFocus();
    memo->moveCursor(QTextCursor::Start);
    flush();
    std::vector<double> keys;
    auto press = [&](int key, const QString& text) {
        QElapsedTimer t;
        t.start();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(memo, &down);
        QApplication::sendEvent(memo, &up);
        flush();
        keys.push_back(t.nsecsElapsed() / 1e3);
    };
    for (int i = 0; i < 40; ++i) press(Qt::Key_A, QStringLiteral("a"));
    for (int i = 0; i < 40; ++i) press(Qt::Key_Backspace, QString());
    Typing out;
    out.medianUs = median(keys);
    out.maxUs = *std::max_element(keys.begin(), keys.end());
    return out;
}

int open(const QString& registry) {
    const long long rss0 = vmRssKiB();
    Program p(registry);
    QElapsedTimer t;
    t.start();
    p.create();
    const double openMs = ms(t);
    const long long rss1 = vmRssKiB();
    PageInfo* only = p.form1->NoteList.size() == 1 ? p.form1->NoteList.at(0) : nullptr;
    QPlainTextEdit* memo = nullptr;
    const double show = showAndPaint(
        p.form1.get(),
        [&]() -> QWidget* {
            memo = only ? only->Memo : nullptr;
            return memo ? memo->viewport() : nullptr;
        },
        [&] {
            p.form1->Expand();
            p.form1->ApplyRoundRegion();
        });
    if (!memo) {
        std::fprintf(stderr, "open: expected one text note\n");
        return 1;
    }
    // A big note is put into its memo a slice at a time once the strip is open.
    QElapsedTimer filling;
    filling.start();
    while (only->fill && filling.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::usleep(100);
    }
    const Typing k = type(memo);
    // The autosave takes the text a slice at a time between events and writes it on a
    // thread of its own: the longest the window is held is the longest of those steps.
    t.restart();
    p.form1->notes().autosaveNow();
    double save = ms(t);
    PageInfo* note = p.form1->NoteList.at(0);
    QElapsedTimer whole;
    whole.start();
    while (note->writingJob || textnote::isEdited(*note)) {
        QElapsedTimer step;
        step.start();
        QCoreApplication::processEvents();
        save = std::max(save, ms(step));
        if (whole.elapsed() > 60000) break;
    }
    const double written = ms(t);
    std::printf("open_ms=%.3f show_ms=%.3f key_median_us=%.1f key_max_us=%.1f autosave_ms=%.3f "
                "autosave_written_ms=%.3f rss_delta_kib=%lld blocks=%d errors=%d\n",
                openMs, show, k.medianUs, k.maxUs, save, written, rss1 - rss0, memo->document()->blockCount(),
                p.prompts.errors);
    p.destroy();
    return p.prompts.errors ? 1 : 0;
}

// The longest the event loop was held: a 1 ms beat, and how much later than that each
// beat came.
struct StallMeter {
    QElapsedTimer beat;
    QTimer beats;
    double longest = 0;
    StallMeter() {
        beats.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beats, &QTimer::timeout, [this] {
            if (beat.isValid()) longest = std::max(longest, beat.nsecsElapsed() / 1e6 - 1.0);
            beat.start();
        });
    }
    void start() { beats.start(1); }
    void stop() { beats.stop(); }
    void reset() {
        longest = 0;
        beat.invalidate();
    }
};

// Steady typing: a letter at the end of the one text note 8 times a second for `seconds`,
// through key events into the memo, with the autosave as the program has it (autosave
// on) or none (the baseline of the same typing). Prints the longest the event loop was
// held (the longest gap between the beats of a 1 ms timer, less the beat) and, with the
// autosave, how far the file on disk ever was behind the first key not yet in it (a
// thread watches the file's size; each key adds one byte).
// versions: earlier versions kept beside the registry, one due at every write (a clock
// that moves five minutes at each look), as many as the store ever takes.
int typing(const QString& registry, int seconds, bool autosave, bool versions = false) {
    BenchPrompts prompts;
    TForm1::Options o;
    o.registryPath = registry;
    o.prompts = &prompts;
    o.trayIcon = false;
    o.quitOnClose = false;
    if (!autosave) o.autosaveDelayMs = -1;
    const QString versionsDir = QFileInfo(registry).absolutePath() + QStringLiteral("/bench-versions");
    QDir(versionsDir).removeRecursively();
    std::atomic<qint64> fakeNow{QDateTime::currentMSecsSinceEpoch()};
    if (versions) {
        o.versionsPath = versionsDir;
        o.wallClock = [&fakeNow] { return fakeNow += 5 * 60 * 1000 + 1; };
    }
    auto form = std::make_unique<TForm1>(o);
    form->FormCreate();
    form->show();
    form->Expand();
    flush();
    if (form->NoteList.size() != 1 || !form->NoteList.at(0)->Memo) {
        std::fprintf(stderr, "typing: expected one text note\n");
        return 1;
    }
    PageInfo* note = form->NoteList.at(0);
    QPlainTextEdit* memo = note->Memo;
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    flush();
    const std::string file = toLocalPath(note->FileName);
    struct stat st0 {};
    ::stat(file.c_str(), &st0);
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::vector<Clock::time_point> typed;
    std::atomic<bool> stop{false};
    double lagMs = 0;
    int writes = 0;
    std::thread watcher([&] {
        off_t seen = st0.st_size;
        while (!stop) {
            struct stat st {};
            if (::stat(file.c_str(), &st) == 0 && st.st_size > seen) {
                const Clock::time_point now = Clock::now();
                std::lock_guard<std::mutex> g(lock);
                ++writes;
                // Keys [seen - size0, size - size0) reached the disk now.
                for (off_t k = seen - st0.st_size; k < st.st_size - st0.st_size && size_t(k) < typed.size(); ++k)
                    lagMs = std::max(lagMs, std::chrono::duration<double, std::milli>(now - typed[size_t(k)]).count());
                seen = st.st_size;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    StallMeter meter;
    int keys = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        const QChar c(char16_t(u'a' + keys % 26));
        {
            std::lock_guard<std::mutex> g(lock);
            typed.push_back(Clock::now());
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + keys % 26, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + keys % 26, Qt::NoModifier, QString(c));
        QApplication::sendEvent(memo, &press);
        QApplication::sendEvent(memo, &release);
        ++keys;
    });
    meter.start();
    typist.start(125);
    QElapsedTimer whole;
    whole.start();
    while (whole.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    typist.stop();
    // The last keys reach the disk.
    while (autosave && whole.elapsed() < (seconds + 15) * 1000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && st.st_size == st0.st_size + keys && !note->writingJob) break;
    }
    meter.stop();
    stop = true;
    watcher.join();
    struct stat st {};
    ::stat(file.c_str(), &st);
    const long long onDisk = (long long)(st.st_size - st0.st_size);
    int kept = 0;
    if (versions && form->notes().versions()) kept = int(form->notes().versions()->list(file).size());
    std::printf("stall_ms=%.3f lag_ms=%.1f keys=%d on_disk=%lld writes=%d errors=%d versions=%d\n", meter.longest, lagMs,
                keys, onDisk, writes, prompts.errors, kept);
    if (!autosave) form->notes().freeAll();  // nothing written: the fixture stays as it was
    form.reset();
    QDir(versionsDir).removeRecursively();
    return prompts.errors || (autosave && onDisk != keys) ? 1 : 0;
}

// The note in front filled after the strip first opens: how long until its memo holds
// the whole text, the longest the window was held meanwhile (a 1 ms beat), and the memory
// the program holds then, against bare-open's memo.
void moveMouse(QWidget* w, QPoint at);

int fill(const QString& registry) {
    const long long rss0 = vmRssKiB();
    Program p(registry);
    p.create();
    TForm1* f = p.form1.get();
    f->show();
    flush();
    PageInfo* only = f->NoteList.size() == 1 ? f->NoteList.at(0) : nullptr;
    if (!only || !only->Memo) {
        std::fprintf(stderr, "fill: expected one text note, shown\n");
        return 1;
    }
    const long long rssCollapsed = vmRssKiB();
    StallMeter stall;
    stall.start();
    QElapsedTimer t;
    t.start();
    moveMouse(f, QPoint(50, 20));  // opens the strip, as a hover does
    while (only->fill && t.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::usleep(100);
    }
    const double filled = ms(t);
    stall.stop();
    const long long rss1 = vmRssKiB();
    std::printf("fill_ms=%.3f fill_stall_ms=%.3f rss_collapsed_kib=%lld rss_filled_kib=%lld blocks=%d readonly=%d errors=%d\n",
                filled, stall.longest, rssCollapsed - rss0, rss1 - rss0, only->Memo->document()->blockCount(),
                only->Memo->isReadOnly() ? 1 : 0, p.prompts.errors);
    p.destroy();
    return p.prompts.errors ? 1 : 0;
}

int bareOpen(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return 1;
    const QString text = QString::fromUtf8(f.readAll());
    const long long rss0 = vmRssKiB();
    // The memo as the program configures it, in a window of the strip's size.
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(275, 435);
    auto* memo = new QPlainTextEdit(&window);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setGeometry(2, 70, 269, 345);
    QElapsedTimer t;
    t.start();
    memo->setPlainText(text);
    const double openMs = ms(t);
    const long long rss1 = vmRssKiB();
    const double show = showAndPaint(&window, [memo] { return memo->viewport(); }, [] {});
    const Typing k = type(memo);
    std::printf("open_ms=%.3f show_ms=%.3f key_median_us=%.1f key_max_us=%.1f rss_delta_kib=%lld blocks=%d\n", openMs,
                show, k.medianUs, k.maxUs, rss1 - rss0, memo->document()->blockCount());
    return 0;
}

qint64 mtimeNs(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The files of the first n text notes of a registry.
QStringList firstTextNotes(const QString& registry, int n) {
    QStringList out;
    const registry::Loaded reg = registry::load(registry);
    for (const std::string& s : reg.doc.sectionNames()) {
        if (out.size() >= n) break;
        const auto file = reg.doc.readString(s, "FileName");
        if (file && reg.doc.readBool(s, "Component", true)) out << QString::fromStdString(*file);
    }
    return out;
}

int exitEdited(const QString& registry, int n) {
    Program p(registry);
    p.create();
    p.form1->show();
    flush();
    QStringList files;
    for (PageInfo* e : p.form1->NoteList) {
        if (files.size() >= n) break;
        if (!e->IsText) continue;
        // An edit that leaves the text as it was: the note is still written. Its memo
        // is made when its tab shows.
        p.form1->Pages->setCurrentIndex(p.form1->NoteList.indexOf(e));
        if (!e->Memo) continue;
        QTextCursor c(e->Memo->document());
        c.insertText(QStringLiteral("x"));
        c.deletePreviousChar();
        files << e->FileName;
    }
    std::vector<qint64> before;
    for (const QString& f : files) before.push_back(mtimeNs(f));
    QElapsedTimer t;
    t.start();
    p.form1->close();
    const double close = ms(t);
    p.destroy();
    const double total = ms(t);
    int written = 0;
    for (int i = 0; i < files.size(); ++i) written += mtimeNs(files.at(i)) != before[size_t(i)];
    std::printf("close_ms=%.3f destroy_ms=%.3f total_ms=%.3f written=%d errors=%d\n", close, total - close, total,
                written, p.prompts.errors);
    return p.prompts.errors || written != n ? 1 : 0;
}

int exitReference(const QString& registry, int n) {
    const QStringList files = firstTextNotes(registry, n);
    std::vector<std::string> bytes;
    for (const QString& f : files) bytes.push_back(qv::readFileBounded(toLocalPath(f), 1 << 26).bytes);
    const QString empty = QStringLiteral("/nonexistent-quorvane-bench/quorvane.ini");  // reads as no notes
    Program p(empty);
    p.create();
    p.form1->show();
    flush();
    QElapsedTimer t;
    t.start();
    p.form1->close();
    p.destroy();
    const double close = ms(t);
    int written = 0;
    for (int i = 0; i < files.size(); ++i) written += qv::writeFileAtomic(toLocalPath(files.at(i)), bytes[size_t(i)]).ok;
    const double total = ms(t);
    std::printf("close_ms=%.3f writes_ms=%.3f total_ms=%.3f written=%d\n", close, total - close, total, written);
    return written == n ? 0 : 1;
}

void moveMouse(QWidget* w, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

int hover(const QString& registry) {
    Program p(registry);
    p.create();
    TForm1* f = p.form1.get();
    f->show();
    flush();
    const int views = f->findChildren<QPlainTextEdit*>().size();
    EventCounter c;
    c.window = f;
    qApp->installEventFilter(&c);
    // In the tab: a move on its bare surface opens the strip; in the strip: a move in the
    // band along its right edge closes it.
    auto cycle = [&]() {
        moveMouse(f, QPoint(50, 20));
        flush();
        const bool opened = !f->dock.alphaBlend;
        moveMouse(f, QPoint(f->width() - 1, 200));
        flush();
        return opened && f->dock.alphaBlend;
    };
    for (int i = 0; i < 5; ++i)
        if (!cycle()) {
            std::fprintf(stderr, "hover: the strip did not open and close\n");
            return 1;
        }
    c.viewEvents = 0;
    c.paints = 0;
    std::vector<double> times;
    const int cycles = 100;
    for (int i = 0; i < cycles; ++i) {
        QElapsedTimer t;
        t.start();
        cycle();
        times.push_back(t.nsecsElapsed() / 1e3);
    }
    qApp->removeEventFilter(&c);
    const int viewsAfter = f->findChildren<QPlainTextEdit*>().size();
    // The strip open: Ctrl+Tab to the next note (its memo made and read as it shows), and
    // the scroll button that moves the row of tabs along, one press at a time.
    moveMouse(f, QPoint(50, 20));
    flush();
    std::vector<double> steps, scrolls;
    if (QWidget* memo = f->NoteList.isEmpty() ? nullptr : f->NoteList.at(0)->Memo) {
        memo->setFocus();
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            flush();
            steps.push_back(t.nsecsElapsed() / 1e3);
        }
    }
    if (auto* right = f->findChild<QToolButton*>(QStringLiteral("ScrollRightButton")); right && right->isVisible()) {
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(right, Qt::LeftButton);
            flush();
            scrolls.push_back(t.nsecsElapsed() / 1e3);
        }
    }
    std::printf("cycle_median_us=%.1f cycle_max_us=%.1f view_events_per_cycle=%.2f paints_per_cycle=%.2f "
                "views=%d views_made=%d next_tab_median_us=%.1f scroll_median_us=%.1f errors=%d\n",
                median(times), *std::max_element(times.begin(), times.end()), double(c.viewEvents) / cycles,
                double(c.paints) / cycles, views, viewsAfter - views, median(steps), median(scrolls), p.prompts.errors);
    p.destroy();
    return p.prompts.errors ? 1 : 0;
}

int bareTabs(int n) {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(275, 435);
    auto* tabs = new QTabWidget(&window);
    tabs->setGeometry(0, 48, 273, 369);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) tabs->addTab(new QWidget, QStringLiteral("筆記 %1").arg(i + 1));
    const double add = ms(t);
    window.show();
    flush();
    t.restart();
    tabs->tabBar()->repaint();
    std::printf("add_ms=%.3f paint_ms=%.3f tabs=%d\n", add, ms(t), tabs->count());
    return 0;
}

// Another program changes the notes list (a section appended, then taken away again, by a
// whole new file renamed over it, as a sync engine writes): the longest the window is held
// (the largest gap between 1 ms beats) from the change until the list on screen follows it,
// and how long that takes. The fixture is as it was afterwards.
int reread(const QString& registry, int rounds) {
    Program p(registry);
    p.form1->FormCreate();
    p.form1->show();
    flush();
    const QByteArray before = [&] {
        QFile f(registry);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const int notes = int(p.form1->NoteList.size());
    const QString extra = QFileInfo(registry).absolutePath() + "/outside.txt";
    QFile(extra).open(QIODevice::WriteOnly);
    std::vector<double> stalls, shown;
    StallMeter meter;
    meter.start();
    for (int i = 0; i < rounds * 2; ++i) {
        const bool add = i % 2 == 0;
        const QByteArray bytes = add ? before + "[Outside]\nComponent=1\nFileName=outside.txt\n" : before;
        flush();
        meter.reset();
        QElapsedTimer t;
        t.start();
        if (!qv::writeFileAtomic(toLocalPath(registry), std::string_view(bytes.constData(), size_t(bytes.size()))).ok) return 1;
        const int want = add ? notes + 1 : notes;
        while (int(p.form1->NoteList.size()) != want && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (int(p.form1->NoteList.size()) != want) return 1;
        shown.push_back(ms(t));
        stalls.push_back(meter.longest);
        std::fprintf(stderr, "reread round %d (%s): held %.1f ms, shown after %.1f ms\n", i, add ? "added" : "removed", meter.longest, ms(t));
    }
    meter.stop();
    QFile::remove(extra);
    std::printf("stall_ms=%.3f stall_max_ms=%.3f shown_ms=%.1f notes=%d errors=%d\n", median(stalls),
                *std::max_element(stalls.begin(), stalls.end()), median(shown), notes, p.prompts.errors);
    p.destroy();
    return p.prompts.errors ? 1 : 0;
}

// n autosaves of one small note through the writer, a version due at each (the clock
// moves five minutes a save, so n saves span n * 5 minutes), with versions or without:
// how long they took, and how many versions are left on disk against the most the
// thinning keeps (every one of the last day, one a day for 30 days, one a week after).
int versionsThin(const QString& folder, int n, bool versions) {
    QDir().mkpath(folder);
    const std::string note = toLocalPath(folder + QStringLiteral("/thin.txt"));
    const std::string root = toLocalPath(folder + QStringLiteral("/versions"));
    QDir(QString::fromStdString(root)).removeRecursively();
    if (!qv::writeFileAtomic(note, "start\n").ok) return 1;
    std::int64_t clock = 1798000000000;
    auto store = versions ? std::make_shared<qv::VersionStore>(root, [&clock] { return clock; }) : nullptr;
    textnote::NoteWriter writer({});
    qv::FileState state = qv::readFileBounded(note, 1 << 20).state;
    QElapsedTimer t;
    t.start();
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        clock += 5 * 60 * 1000 + 1;
        textnote::WriteJob job;
        job.path = note;
        job.text = {QStringLiteral("line %1 of a note saved again and again\n").arg(i)};
        job.expected = state;
        job.versions = store;
        const textnote::WriteDone d = writer.wait(writer.add(std::move(job)));
        if (!d.result.ok) ++failed;
        state = d.result.written;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    int onDisk = 0;
    for (const QString& f : QDir(QString::fromStdString(root)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        onDisk += QDir(QString::fromStdString(root) + '/' + f).entryList({QStringLiteral("*.txt")}, QDir::Files).size();
    // The most the thinning keeps over that span: the versions of the last day, a day each for 30, a week each after.
    const int span = int(std::int64_t(n) * (5 * 60 * 1000 + 1) / (24ll * 3600 * 1000));
    const int most = 288 + 1 + std::min(span, 30) + std::max(0, (std::min(span, 365) - 30) / 7 + 1);
    std::printf("saves=%d total_ms=%.1f per_save_us=%.1f versions=%d most=%d failed=%d\n", n, ms, ms * 1000 / n, onDisk,
                versions ? most : 0, failed);
    QDir(QString::fromStdString(root)).removeRecursively();
    return failed || (versions && onDisk > most) ? 1 : 0;
}

int usage() {
    std::fprintf(stderr, "usage: bench_inproc load|registry|open|fill|bare-open|exit|exit-ref|hover|tabs|typing|typing-ref|typing-versions|versions-thin|versions-none|reread ARG [N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    prepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    QFont font(QStringLiteral("Noto Sans CJK TC"));  // the program's own
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    QApplication::setFont(font);

    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString arg = QString::fromLocal8Bit(argv[2]);
    const int n = argc > 3 ? std::atoi(argv[3]) : 10;
    if (mode == "load") return load(arg);
    if (mode == "registry") return registryOnly(arg);
    if (mode == "open") return open(arg);
    if (mode == "bare-open") return bareOpen(arg);
    if (mode == "fill") return fill(arg);
    if (mode == "exit") return exitEdited(arg, n);
    if (mode == "exit-ref") return exitReference(arg, n);
    if (mode == "hover") return hover(arg);
    if (mode == "typing") return typing(arg, n, true);
    if (mode == "typing-ref") return typing(arg, n, false);
    if (mode == "typing-versions") return typing(arg, n, true, true);
    if (mode == "versions-thin") return versionsThin(arg, n, true);
    if (mode == "versions-none") return versionsThin(arg, n, false);
    if (mode == "tabs") return bareTabs(arg.toInt());
    if (mode == "reminders") return remindersAtScale(arg, n);
    if (mode == "reread") return reread(arg, n);
    return usage();
}
