// Another program writes a big note (in place, or by rename) at a random moment while
// the autosave writes it: its text is never written over without the question, and the
// text in the memo is never lost. The question's default keeps both.
#include "support/Fixture.h"
#include "notes/TextNoteFile.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray bigLines(int megabytes) {
    QByteArray s;
    s.reserve(megabytes << 20);
    for (int i = 0; s.size() < (megabytes << 20); ++i) s += "line " + QByteArray::number(i) + " of a big note\n";
    return s;
}

void otherWrites(const QByteArray& file, const QByteArray& bytes, bool byRename) {
    const QByteArray to = byRename ? file + ".other" : file;
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
    if (byRename) ::rename(to.constData(), file.constData());
}

class OtherWriter : public NotesFixture, public ::testing::WithParamInterface<int> {};

TEST_P(OtherWriter, AtARandomMomentOfABigNotesWriteNothingIsLost) {
    const int trials = std::getenv("QUORVANE_OTHER_WRITER_TRIALS") ? std::atoi(std::getenv("QUORVANE_OTHER_WRITER_TRIALS")) : 200;
    const QByteArray big = bigLines(GetParam());
    const QString file = path("big.txt");
    writeAll(file, big);
    writeAll(registry(), QString("[N]\nFileName=%1\n").arg(file).toUtf8());
    start(/*autosaveDelayMs=*/0);
    PageInfo* note = form->NoteList.at(0);
    QPlainTextEdit* memo = memoOf(note);
    ASSERT_NE(memo, nullptr);
    openStrip();  // a big note is filled once the strip is open
    ASSERT_TRUE(waitFilled(note));
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    auto settled = [&] {
        // The writer idle and nothing due, three looks in a row.
        for (int quiet = 0; quiet < 3;) {
            QTest::qWait(10);
            quiet = note->writingJob == 0 ? quiet + 1 : 0;
        }
    };
    // How long one write takes here: the other program's moments spread over it.
    int spreadUs = 0;
    for (int warm = 0; warm < 4; ++warm) {  // the last of a few, once the memo has laid out its end
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(memo, '.');
        while (note->writingJob || textnote::isEdited(*note)) QTest::qWait(0);
        spreadUs = int(clock.nsecsElapsed() / 1000) * 5 / 4;
        settled();
    }
    QString expected = memo->toPlainText();
    std::mt19937 rng{unsigned(GetParam())};
    int after = 0, kept = 0;
    for (int t = 0; t < trials; ++t) {
        const QByteArray theirs = "their text " + QByteArray::number(t) + "\n";
        const bool byRename = t % 2;
        prompts.log.clear();
        const char key = char('a' + t % 26);
        QTest::keyClick(memo, key);
        expected += QChar(key);
        const int delayUs = int(rng() % unsigned(std::max(spreadUs, 1000)));
        std::atomic<bool> done{false};
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            otherWrites(QFile::encodeName(file), theirs, byRename);
            done = true;
        });
        while (!done) QTest::qWait(1);
        other.join();
        settled();
        // A look at the folder that came while the other program was still writing in place
        // may show its file half-written; the next look shows it as it was left.
        (void)QTest::qWaitFor([&] { return memo->toPlainText() == expected || memo->toPlainText() == QString::fromUtf8(theirs); }, 2500);
        // Their change came after our write, and the note (shown, unedited) now shows it, as
        // it shows any other program's change of its file once the folder's change is seen.
        if (memo->toPlainText() == QString::fromUtf8(theirs)) {
            EXPECT_EQ(readAll(file), theirs) << "trial " << t;
            expected = memo->toPlainText();
        }
        // The memo's text, whole.
        ASSERT_EQ(memo->toPlainText().size(), expected.size()) << "trial " << t;
        ASSERT_TRUE(memo->toPlainText().endsWith(expected.right(200))) << "trial " << t;
        // Their text: still the note's file (it came after our write), or kept beside it
        // after the question.
        const QStringList copies = conflictCopies(dir.path(), "big");
        const bool inFile = QFileInfo(file).size() == theirs.size() && readAll(file) == theirs;
        bool inCopy = false;
        for (const QString& c : copies) inCopy = inCopy || readAll(path(c)) == theirs;
        ASSERT_TRUE(inFile || inCopy) << "trial " << t << ": their text is gone (" << (byRename ? "by rename" : "in place")
                                      << ", " << delayUs << " us)";
        if (inCopy) {
            ++kept;
            EXPECT_GE(prompts.count("ask"), 1) << "trial " << t << ": kept without the question";
            // And the note's text went to its file.
            EXPECT_EQ(QFileInfo(file).size(), expected.toUtf8().size()) << "trial " << t;
        } else {
            ++after;
        }
        for (const QString& c : copies) QFile::remove(path(c));
    }
    std::printf("%d MB (a write takes about %d ms here): %d trials; their change came after our write %d times, met by the write or before it and "
                "kept beside the note after the question %d times\n",
                GetParam(), spreadUs * 4 / 5000, trials, after, kept);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OtherWriter, ::testing::Values(5, 20),
                         [](const auto& info) { return std::to_string(info.param) + "MB"; });

}  // namespace
