// On a slow disk (each fsync of the program held 0.4 s, as on a USB stick or a network
// home) a sync engine's change that comes while we write is met at the rename and kept,
// and the program's own copies are never taken for the engine's.
#include "notes/NoteBook.h"
#include "notes/Registry.h"
#include "support/Fixture.h"
#include "support/SlowDisk.h"

#include <QDir>
#include <QTest>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray section(const QString& name, const QString& file) {
    return QString("[%1]\nComponent=1\nFileName=%2\n").arg(name, file).toUtf8();
}

// A sync engine on another thread: once our write of the notes list has begun (its
// temporary is in the folder), the other machine's list is renamed over the list.
class ListArrivesDuringOurWrite {
public:
    ListArrivesDuringOurWrite(const QString& folder, const QByteArray& theirs)
        : folder_(QFile::encodeName(folder).toStdString()), theirs_(theirs.toStdString()) {
        thread_ = std::thread([this] { run(); });
    }
    ~ListArrivesDuringOurWrite() { thread_.join(); }
    bool arrivedDuringOurWrite() const { return during_; }

private:
    std::string ourTemporary() const {
        DIR* d = ::opendir(folder_.c_str());
        std::string found;
        while (const dirent* e = d ? ::readdir(d) : nullptr) {
            const std::string n = e->d_name;
            if (n.rfind(".quorvane.ini.quorvane-", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) found = n;
        }
        if (d) ::closedir(d);
        return found;
    }
    void run() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        std::string temp;
        while ((temp = ourTemporary()).empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (temp.empty()) return;
        const std::string theirs = folder_ + "/.syncthing.quorvane.ini.tmp";
        std::ofstream(theirs, std::ios::binary) << theirs_;
        if (std::rename(theirs.c_str(), (folder_ + "/quorvane.ini").c_str()) != 0) return;
        struct stat st {};
        during_ = ::lstat((folder_ + "/" + temp).c_str(), &st) == 0;  // ours not in place yet
    }
    std::string folder_, theirs_;
    std::atomic<bool> during_{false};
    std::thread thread_;
};

class SlowDisk : public NotesFixture {
public:
    QStringList tabNames() const {
        QStringList out;
        for (const PageInfo* e : form->NoteList) out << e->Name;
        return out;
    }
};

// 新增 and 刪除 while the other machine's list arrives: the list is written like a note,
// with the check at the rename; the other machine's notes stay, in the list and as tabs.
TEST_F(SlowDisk, TheNotesListArrivingDuringOurWriteIsKept) {
    RUN_ON_A_SLOW_DISK();
    writeAll(path("a.txt"), "a text\n");
    writeAll(path("b.txt"), "b text\n");
    writeAll(path("c.txt"), "c text\n");
    writeAll(registry(), section("A", "a.txt"));
    start(/*autosaveDelayMs=*/100);
    {
        ListArrivesDuringOurWrite engine(dir.path(), section("A", "a.txt") + section("B", "b.txt"));
        QTimer::singleShot(0, form3.get(), [&] {
            form3->Edit1->setText("trip");
            form3->RGroup1Item0->click();  // 新增檔案
            prompts.answerSave(true, path("trip"), 1);
            form3->Button1->click();
        });
        form->Button3->click();  // 新增
        QTest::qWait(50);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tabNames().size() == 3; }, 8000)) << tabNames().join(',').toStdString();
        ASSERT_TRUE(engine.arrivedDuringOurWrite());
    }
    EXPECT_EQ(tabNames(), (QStringList{"A", "trip", "B"}));
    registry::Loaded list = registry::load(registry());
    EXPECT_TRUE(list.doc.hasSection("A") && list.doc.hasSection("B") && list.doc.hasSection("trip"))
        << readAll(registry()).toStdString();
    EXPECT_TRUE(prompts.texts("error").isEmpty()) << prompts.texts("error").join('\n').toStdString();

    // 刪除 on "trip" while the other machine adds C.
    {
        ListArrivesDuringOurWrite engine(dir.path(), readAll(registry()) + section("C", "c.txt"));
        form->Pages->setCurrentIndex(1);
        prompts.answerOk(true);  // 您確定要刪除此筆note?
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tabNames() == QStringList({"A", "B", "C"}); }, 8000))
            << tabNames().join(',').toStdString();
        ASSERT_TRUE(engine.arrivedDuringOurWrite());
    }
    list = registry::load(registry());
    EXPECT_FALSE(list.doc.hasSection("trip")) << readAll(registry()).toStdString();
    EXPECT_TRUE(list.doc.hasSection("B") && list.doc.hasSection("C")) << readAll(registry()).toStdString();
}

// Keep both on a slow disk: the copy the autosave keeps beside the note appears long before
// the note's own write is done, and is not asked about as if a sync engine had made it.
TEST_F(SlowDisk, OurOwnKeptCopyIsNotAskedAboutAsAnEnginesCopy) {
    RUN_ON_A_SLOW_DISK();
    toldCopiesPath = path("state/told");
    writeAll(path("n.txt"), "base");
    writeAll(registry(), section("N", "n.txt"));
    start(/*autosaveDelayMs=*/50);
    QPlainTextEdit* memo = memoOf(form->NoteList.at(0));
    ASSERT_TRUE(memo);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, " mine");
    writeAll(path("n.txt"), "their change");
    prompts.answerOk(true);  // 「檔案已被修改」: keep both
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(path("n.txt")) == "base mine"; }, 8000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("message") == 1; }, 3000));
    QTest::qWait(1500);  // the looks at the folder after the write
    QStringList asked;
    for (const auto& a : prompts.log)
        if (a.kind == "ask") asked << a.caption;
    EXPECT_EQ(asked, QStringList{"檔案已被修改"});
    const QStringList copies = conflictCopies(dir.path(), "n");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readAll(path(copies.first())), "their change");
}

}  // namespace
