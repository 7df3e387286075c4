// Reminders follow the notes however they change: a note removed from the notes list
// elsewhere takes its reminders with it (said once, by name, and gone from the list,
// the tooltip, the cancel menu and the file); a note that became a web note elsewhere
// keeps them, and they fire; the missed ones after one whose note went still fire.
#include "core/reminder_file.h"
#include "reminders/ReminderStore.h"
#include "tests/reminders/ReminderFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMenu>

#include <cstdio>

namespace {

QByteArray section(const QString& name, const QString& file, bool isText = true) {
    return QString("[%1]\nComponent=%2\nFileName=%3\n").arg(name).arg(isText ? 1 : 0).arg(file).toUtf8();
}

// Another program (a sync engine) puts its version of a file in place.
void arriveByRename(const QString& file, const QByteArray& bytes) {
    const QFileInfo info(file);
    const QString temp = info.absolutePath() + "/.syncthing." + info.fileName() + ".tmp";
    writeAll(temp, bytes);
    ASSERT_EQ(std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()), 0);
}

class FollowNotes : public ReminderFixture {
protected:
    QString keptFile() const { return ReminderStore::pathBeside(registry()); }
    std::vector<std::string> keptNames() {
        form->reminders()->waitForWrites();  // written on a thread of its own
        std::vector<std::string> out;
        for (const qv::StoredReminder& e : qv::parseReminderFile(readAll(keptFile()).toStdString()).entries)
            out.push_back(e.note);
        return out;
    }
    QStringList listing() const { return form->reminders()->listing(); }
    QStringList cancelEntries() const {
        QStringList out;
        for (QAction* a : form->PopupMenu->findChild<QMenu*>("CancelMenu")->actions()) out << a->text();
        return out;
    }
    QStringList tabNames() const {
        QStringList out;
        for (const PageInfo* e : form->NoteList) out << e->Name;
        return out;
    }
    PageInfo* named(const QString& name) const {
        for (PageInfo* e : form->NoteList)
            if (e->Name == name) return e;
        return nullptr;
    }
    // A, B and C, text notes in their own files.
    void startABC() {
        startNotes({{"A", true}, {"B", true}, {"C", true}});
        writeAll(path("B.html"), "<html><body><p>B as a page</p></body></html>\n");
    }
    QByteArray list(const QStringList& names) const {
        QByteArray out;
        for (const QString& n : names) out += section(n, path(n + ".txt"));
        return out;
    }
};

TEST_F(FollowNotes, ANoteRemovedElsewhereTakesItsRemindersWithItAndOneNoticeNamesThem) {
    startABC();
    remind(0, 3600000);
    remind(1, 3600000);
    remind(1, 7200000);
    remind(2, 1800000);
    ASSERT_EQ(listing().size(), 4);
    ReminderTimer* aTimer = note(0)->Reminder;

    arriveByRename(registry(), list({"A", "C"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabNames() == QStringList({"A", "C"}); }, 3000)) << tabNames().join(',').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("message") > 0; }, 3000)) << "nothing said";
    QTest::qWait(300);

    // Said once, naming both of B's; A's and C's are not named.
    ASSERT_EQ(prompts.count("message"), 1) << prompts.texts("message").join('|').toStdString();
    const QString said = prompts.texts("message")[0];
    EXPECT_EQ(said.count("「B」"), 2) << said.toStdString();
    EXPECT_FALSE(said.contains("「A」") || said.contains("「C」")) << said.toStdString();
    // The list, the tooltip, the cancel menu and the file say the same: A's and C's.
    EXPECT_EQ(listing().size(), 2);
    for (const QString& l : listing()) EXPECT_FALSE(l.contains("「B」")) << l.toStdString();
    EXPECT_FALSE(form->reminders()->toolTip().contains("「B」"));
    EXPECT_EQ(cancelEntries().size(), 2) << cancelEntries().join('|').toStdString();
    std::vector<std::string> names = keptNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
    // A's reminder is the one it was, still counting.
    EXPECT_EQ(note(0)->Reminder, aTimer);
    ASSERT_TRUE(aTimer);
    EXPECT_TRUE(aTimer->isActive());
    EXPECT_TRUE(fireNow(aTimer));
    EXPECT_EQ(fired, QStringList{"A"});
}

TEST_F(FollowNotes, ANoteThatBecameAWebNoteElsewhereKeepsItsRemindersAndTheyFire) {
    startABC();
    remind(1, 3600000);
    remind(1, 7200000);
    const QStringList before = listing();

    arriveByRename(registry(), section("A", path("A.txt")) + section("B", path("B.html"), false) +
                                   section("C", path("C.txt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return named("B") && !named("B")->IsText; }, 3000));
    // Its reminders are made again on its new tab: listed as before, kept in the file, counting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return named("B")->Reminder != nullptr; }, 2000)) << "no timer on the new tab";
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(keptNames(), (std::vector<std::string>{"B", "B"}));
    EXPECT_EQ(prompts.count("message"), 0) << prompts.texts("message").join('|').toStdString();
    ReminderTimer* timer = named("B")->Reminder;
    EXPECT_TRUE(timer->isActive());
    EXPECT_GT(timer->remainingMs(), 3500000);  // the time it had left, not the interval again from 0
    EXPECT_LE(timer->remainingMs(), 7200000);
    ASSERT_TRUE(fireNow(timer));
    EXPECT_EQ(fired, QStringList{"B"});
    EXPECT_EQ(form->Pages->currentIndex(), form->NoteList.indexOf(named("B")));
    EXPECT_EQ(listing().size(), 1);
    EXPECT_EQ(keptNames(), std::vector<std::string>{"B"});
}

TEST_F(FollowNotes, TheMissedRemindersAfterOneWhoseNoteWentElsewhereStillFireEachOnce) {
    // Due while the program was not running: B's first (it counts its second right
    // after start), then A's and C's.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto line = [](qint64 due, const char* name) {
        return QString::fromStdString(qv::formatUtc(due)) + " 60000 " + name + '\n';
    };
    writeAll(ReminderStore::pathBeside(registry()),
             ("quorvane-reminders 1\n" + line(now - 30000, "B") + line(now - 20000, "B") + line(now - 10000, "A") +
              line(now - 5000, "C"))
                 .toUtf8());
    startABC();
    // B goes while its first missed reminder counts.
    arriveByRename(registry(), list({"A", "C"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabNames() == QStringList({"A", "C"}); }, 3000));
    std::printf("B went with %lld reminders fired\n", (long long)fired.size());
    const bool wentMidChain = fired.isEmpty();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired.contains("C"); }, 8000)) << "the chain stopped: " << fired.join(',').toStdString();
    QTest::qWait(1500);
    if (wentMidChain) {
        EXPECT_EQ(fired, (QStringList{"A", "C"}));
    } else {
        // A loaded machine fired B's first before the list was read again.
        EXPECT_EQ(fired, (QStringList{"B", "A", "C"}));
    }
    EXPECT_TRUE(listing().isEmpty());
    EXPECT_TRUE(keptNames().empty());
}

}  // namespace
