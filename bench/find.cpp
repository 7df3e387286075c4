// The find, timed inside one process on the offscreen platform, on the main window as the
// program makes it. One measurement per run; scripts/bench.sh runs it on a registry of many
// notes and on one of none, interleaved, and takes the medians. Prints key=value pairs.
//
//   bench_find REGISTRY
//
// read_ms      from the window's first paint until every text is read for the find
// hold_ms      the longest the window's thread was held meanwhile (gaps of a 1 ms beat)
// key_median_ms, key_max_ms
//              once the texts are read: one key typed into the find field (a real key
//              event), until the list under it is updated and the window painted again
// results      how many notes the last key left listed
// rss_kib      the process's resident memory once the texts are read (after the keys)
// held_kib     the texts the find holds (folded, and the originals it keeps), as it counts them
#include "app/FindBar.h"
#include "app/Unit1.h"
#include "platform/Prompts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class BenchPrompts : public Prompts {
public:
    bool askOkCancel(QWidget*, const QString& text, const QString&) override {
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        return true;
    }
    void showMessage(QWidget*, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void showError(QWidget*, const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    QString inputBox(QWidget*, const QString&, const QString&, const QString& d) override { return d; }
    FileChoice saveFile(QWidget*, const QStringList&, FileDialogState&) override { return {}; }
    FileChoice openFile(QWidget*, const QStringList&, FileDialogState&) override { return {}; }
};

long long vmRssKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One key as the keyboard gives it: press and release, with its text.
void typeKey(QWidget* target, const QString& text) {
    const int key = text == QLatin1String(" ") ? Qt::Key_Space
                    : text.size() == 1 && text[0].isLetterOrNumber() && text[0].unicode() < 128 ? text[0].toUpper().unicode()
                                                                                                 : int(Qt::Key_unknown);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

void backspace(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_find REGISTRY\n");
        return 2;
    }
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    BenchPrompts prompts;
    TForm1::Options o;
    o.registryPath = QString::fromLocal8Bit(argv[1]);
    o.prompts = &prompts;
    o.trayIcon = false;
    o.quitOnClose = false;
    o.restoreRemindersLater = true;
    auto form = std::make_unique<TForm1>(o);
    form->setObjectName(QStringLiteral("Form1"));
    form->FormCreate();
    FindBar* bar = form->findBar();
    FindIndex& index = bar->index();

    // The beat: the longest gap between two turns of the window's thread.
    QElapsedTimer beat;
    double hold = 0;
    QTimer beats;
    beats.setTimerType(Qt::PreciseTimer);
    beats.setInterval(1);
    QObject::connect(&beats, &QTimer::timeout, [&] {
        if (beat.isValid()) hold = std::max(hold, beat.nsecsElapsed() / 1e6 - 1.0);
        beat.start();
    });

    // From the window's first paint (the window is up) until every text is read.
    QElapsedTimer sinceUp;
    bool done = false;
    QObject::connect(&index, &FindIndex::allRead, [&] { done = true; });
    form->show();
    form->Expand();
    form->repaint();
    sinceUp.start();
    beats.start();
    const QElapsedTimer limit = sinceUp;
    while (!done && sinceUp.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (index.started() && index.unread() == 0 && !done && index.notes() == 0) done = true;
    }
    const double readMs = sinceUp.nsecsElapsed() / 1e6;
    beats.stop();
    (void)limit;

    // Keys into the find field: Latin words, then CJK ones, each key timed until the list
    // is updated and painted.
    form->openFind();
    QCoreApplication::processEvents();
    QWidget* field = bar->field();
    std::vector<double> keys;
    const auto timed = [&](const std::function<void()>& key) {
        QElapsedTimer t;
        t.start();
        key();
        form->repaint();
        keys.push_back(t.nsecsElapsed() / 1e6);
    };
    for (const QString& word : {QStringLiteral("design thursday"), QStringLiteral("發票 報帳"), QStringLiteral("4471 north")}) {
        for (const QChar c : word) timed([&] { typeKey(field, QString(c)); });
        const int results = index.count();
        std::fprintf(stderr, "\"%s\": %d notes\n", qPrintable(word), results);
        for (int i = 0; i < word.size(); ++i) timed([&] { backspace(field); });
    }
    timed([&] { typeKey(field, QStringLiteral("d")); });
    const int results = index.count();
    const double keyMax = *std::max_element(keys.begin(), keys.end());
    std::printf("read_ms=%.1f hold_ms=%.2f key_median_ms=%.2f key_max_ms=%.2f results=%d rss_kib=%lld held_kib=%.0f notes=%d\n",
                readMs, hold, median(keys), keyMax, results, vmRssKiB(), index.heldBytes() / 1024.0, index.notes());
    bar->close(true);
    form.reset();
    return done ? 0 : 1;
}
