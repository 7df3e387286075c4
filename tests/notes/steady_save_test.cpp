// The autosave under real typing: the text it writes is the memo's after every kind of
// edit, steady typing on a big note reaches the disk, a failed write is not tried again
// in a loop, a change of the file's mode or links alone is not another program's, and a
// change another program makes just after our write is seen.
#include "notes/TextNoteFile.h"
#include "support/AsRoot.h"
#include "support/Fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SteadySave : public NotesFixture {
public:
    void oneNote(const QString& file, const QByteArray& content) {
        writeAll(file, content);
        writeAll(registry(), QString("[N]\nFileName=%1\n").arg(file).toUtf8());
    }
    PageInfo* note() { return form->NoteList.at(0); }
    QPlainTextEdit* memo() { return memoOf(note()); }
    // What the file should hold: the memo's text with its line breaks.
    QByteArray shown() {
        QString t = memo()->toPlainText();
        t.replace(QChar::LineSeparator, '\n');
        return t.toUtf8();
    }
};

// Each kind of edit through the keyboard; the file written after it is the memo's text.
TEST_F(SteadySave, TheTextWrittenIsTheMemosAfterEveryKindOfEdit) {
    oneNote(path("n.txt"), "first line\nsecond line\nthird line\n");
    start(/*autosaveDelayMs=*/10);
    memo()->setFocus();
    const struct {
        const char* name;
        std::function<void(QPlainTextEdit*)> keys;
    } edits[] = {
        {"typing at the end", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_End, Qt::ControlModifier); QTest::keyClicks(m, "tail"); }},
        {"typing at the start", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_Home, Qt::ControlModifier); QTest::keyClicks(m, "head "); }},
        {"a line break in the middle", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_Right); QTest::keyClick(m, Qt::Key_Return); }},
        {"Shift+Enter", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_Return, Qt::ShiftModifier); }},
        {"backspace joining lines", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_Down); QTest::keyClick(m, Qt::Key_Home); QTest::keyClick(m, Qt::Key_Backspace); }},
        {"delete across a selection of lines",
         [](QPlainTextEdit* m) {
             QTest::keyClick(m, Qt::Key_Down, Qt::ShiftModifier);
             QTest::keyClick(m, Qt::Key_Down, Qt::ShiftModifier);
             QTest::keyClick(m, Qt::Key_Delete);
         }},
        {"undo", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_Z, Qt::ControlModifier); }},
        {"redo", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_Y, Qt::ControlModifier); }},
        {"a paste of many lines",
         [](QPlainTextEdit* m) {
             QString many;
             for (int i = 0; i < 3000; ++i) many += QString("pasted %1\n").arg(i);
             QApplication::clipboard()->setText(many);
             QTest::keyClick(m, Qt::Key_V, Qt::ControlModifier);
         }},
        {"typing over a selection", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_Up, Qt::ShiftModifier); QTest::keyClicks(m, "over"); }},
        {"select all and type", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_A, Qt::ControlModifier); QTest::keyClicks(m, "all new"); }},
        {"select all and delete", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_A, Qt::ControlModifier); QTest::keyClick(m, Qt::Key_Delete); }},
        {"undo of that", [](QPlainTextEdit* m) { QTest::keyClick(m, Qt::Key_Z, Qt::ControlModifier); }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        e.keys(memo());
        const QByteArray expected = shown();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !note()->writingJob && !textnote::isEdited(*note()); }, 5000));
        EXPECT_EQ(readAll(path("n.txt")), expected);
    }
    EXPECT_TRUE(prompts.log.empty());
}

QByteArray bigLines(int megabytes) {
    QByteArray s;
    s.reserve(megabytes << 20);
    for (int i = 0; s.size() < (megabytes << 20); ++i) s += "line " + QByteArray::number(i) + " of a big note\n";
    return s;
}

// 8 keys a second into a 10 MB note with the ordinary autosave: what was typed reaches
// the disk while the typing goes on.
TEST_F(SteadySave, SteadyTypingOnABigNoteIsWritten) {
    const QByteArray big = bigLines(10);
    oneNote(path("big.txt"), big);
    start(/*autosaveDelayMs=*/1000);
    openStrip();  // a big note is filled once the strip is open
    ASSERT_TRUE(waitFilled(note()));
    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_End, Qt::ControlModifier);
    QByteArray typed;
    for (int i = 0; i < 40; ++i) {  // 5 s
        const char c = char('a' + i % 26);
        QTest::keyClick(memo(), c);
        typed += c;
        QTest::qWait(125);
    }
    // The first second's keys went out at the latest two seconds after the first of
    // them (the rest is room for a slow machine): the file has grown by at least them.
    const QByteArray onDisk = readAll(path("big.txt"));
    EXPECT_TRUE(onDisk.startsWith(big));
    EXPECT_GE(onDisk.size() - big.size(), 8) << "typed " << typed.size() << " keys, on disk " << onDisk.size() - big.size();
    EXPECT_TRUE(typed.startsWith(onDisk.mid(big.size())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(path("big.txt")) == big + typed; }, 10000));
}

// A write that fails is said once and tried again at the next edit or after a back-off,
// not again and again: a full file system under the note.
TEST_F(SteadySave, AFailedWriteIsNotTriedAgainInALoop) {
    RUN_AS_ROOT(qvtest::Needs::Root);  // a tmpfs of its own
    const QString mnt = path("mnt");
    QDir().mkdir(mnt);
    ASSERT_EQ(::mount("tmpfs", mnt.toUtf8().constData(), "tmpfs", 0, "size=64k"), 0) << "cannot mount a tmpfs: " << std::strerror(errno);
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(at.toUtf8().constData(), MNT_DETACH); }
    } unmount{mnt};
    oneNote(mnt + "/n.txt", "old");
    {
        QFile fill(mnt + "/fill");
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    start(/*autosaveDelayMs=*/50);
    // Every temporary the writer makes beside the note, counted.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, mnt.toUtf8().constData(), IN_CREATE), 0);
    int made = 0;
    auto count = [&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                made += ev->len > 0 && QByteArray(ev->name).contains(".quorvane-");
                p += sizeof(inotify_event) + ev->len;
            }
    };
    memo()->setFocus();
    QString lines;  // more than the file system holds, pasted
    for (int i = 0; i < 7000; ++i) lines += "123456789\n";
    QApplication::clipboard()->setText(lines);
    QTest::keyClick(memo(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("error") == 1; }, 5000));
    QTest::qWait(2000);
    count();
    EXPECT_EQ(made, 1) << "tries in 2 s after one edit";
    EXPECT_EQ(prompts.count("error"), 1);
    // The next edit tries again, quietly.
    QTest::keyClick(memo(), 'y');
    QTest::qWait(500);
    count();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(readAll(mnt + "/n.txt"), "old");
    ::close(watch);
}

// A change of the note file's mode or links alone (its change time moves, its text does
// not) is no other program's change: no question, the note is written.
TEST_F(SteadySave, AChangeOfModeOrLinksIsNotAnotherProgramsChange) {
    const struct {
        const char* name;
        std::function<void(const QByteArray&)> change;
    } cases[] = {
        {"chmod 0600", [](const QByteArray& f) { ::chmod(f.constData(), 0600); }},
        {"a second link", [](const QByteArray& f) { ::link(f.constData(), (f + ".link").constData()); }},
        {"chown to the same owner", [](const QByteArray& f) { (void)::chown(f.constData(), ::geteuid(), ::getegid()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oneNote(path("n.txt"), "text");
        QFile::remove(path("n.txt.link"));
        prompts.log.clear();
        start(/*autosaveDelayMs=*/20);
        c.change(QFile::encodeName(path("n.txt")));
        memo()->setFocus();
        QTest::keyClick(memo(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(memo(), " more");
        ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(path("n.txt")) == "text more"; }, 3000));
        EXPECT_EQ(prompts.count("ask"), 0);
        TearDown();
    }
}

// Made read-only (without root's powers, which would write it still): the failure is said
// once, never a question about another program, and nothing comes again while nothing is typed.
TEST_F(SteadySave, AReadOnlyNoteIsSaidOnceAndNotAskedAbout) {
    RUN_WITHOUT_ROOT();
    oneNote(path("n.txt"), "text");
    start(/*autosaveDelayMs=*/20);
    ::chmod(QFile::encodeName(path("n.txt")).constData(), 0444);
    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo(), " more");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("error") == 1; }, 3000));
    QTest::qWait(3000);
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.count("ask"), 0);
    EXPECT_EQ(readAll(path("n.txt")), "text");
    EXPECT_EQ(memo()->toPlainText(), "text more");
}

// Another program writes the note just after our write ended, while the window's thread
// is busy: that change is seen (the unedited note shows it) and never written over.
TEST_F(SteadySave, AChangeJustAfterOurWriteIsSeen) {
    oneNote(path("n.txt"), "base");
    start(/*autosaveDelayMs=*/0);
    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo(), " ours");
    // The window's thread busy (no events) while the write happens, and the other
    // program's change right after it.
    QElapsedTimer clock;
    clock.start();
    while (readAll(path("n.txt")) != "base ours" && clock.elapsed() < 5000) {
        if (form->NoteList.at(0)->writingJob == 0) QCoreApplication::processEvents();  // let the autosave start
    }
    ASSERT_EQ(readAll(path("n.txt")), "base ours");
    {
        QFile f(path("n.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("THEIR TEXT");
    }
    QTest::qWait(100);  // our write's end is taken in now
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(form.get(), &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo()->toPlainText() == "THEIR TEXT"; }, 2000))
        << memo()->toPlainText().toStdString();
    EXPECT_EQ(readAll(path("n.txt")), "THEIR TEXT");
    EXPECT_TRUE(prompts.log.empty());
}

}  // namespace
