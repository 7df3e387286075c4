// A reminders file the program writes is one it reads back: many reminders, more than
// a mebibyte of them, come back after a restart; a file that would be too big to read
// back is not written, and what was there stays.
#include "core/reminder_file.h"
#include "reminders/ReminderStore.h"
#include "tests/reminders/ReminderFixture.h"

#include <QDateTime>

namespace {

class BigFile : public ReminderFixture {
protected:
    QString keptFile() const { return ReminderStore::pathBeside(registry()); }
    QByteArray keptBytes() {
        form->reminders()->waitForWrites();  // written on a thread of its own
        return readAll(keptFile());
    }
    void restart() {
        form3.reset();
        form2.reset();
        form.reset();
        start(-1, &webViews);
    }
};

TEST_F(BigFile, MoreThanAMebibyteOfRemindersIsWrittenAndReadBackAfterARestart) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::vector<qv::StoredReminder> many;
    for (int i = 0; i < 30000; ++i) many.push_back({i % 2 ? "A" : "B", now + 86400000 + i * 1000, 86400000u + std::uint32_t(i) * 1000u});
    writeAll(keptFile(), QByteArray::fromStdString(qv::serializeReminderFile(many)));
    startNotes({{"A", true}, {"B", true}});
    ASSERT_EQ(form->reminders()->listing().size(), 30000);
    EXPECT_EQ(prompts.log.size(), 0u);

    remind(1, 3600000);  // the program writes the file: well over a mebibyte
    const QByteArray written = keptBytes();
    ASSERT_GT(written.size(), 1024 * 1024);
    EXPECT_EQ(qv::parseReminderFile(written.toStdString()).entries.size(), 30001u);

    restart();
    QTest::qWait(50);  // a notice would come now
    EXPECT_EQ(form->reminders()->listing().size(), 30001);
    EXPECT_TRUE(prompts.log.empty()) << prompts.log.front().text.toStdString();
}

TEST_F(BigFile, AFileThatWouldBeTooBigToReadBackIsNotWrittenAndWhatWasThereStays) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const std::string a = qv::reminderLine({"A", now + 3600000, 3600000u});
    // A comment of another's that leaves room for no more than a few bytes.
    const std::size_t room = qv::kMaxReminderFileBytes - qv::reminderFileHeader().size() - a.size() - 1 - 10;
    const std::string comment = "# " + std::string(room - 2, 'x');
    const QByteArray before = QByteArray::fromStdString(qv::reminderFileHeader() + a + comment + '\n');
    ASSERT_LE(size_t(before.size()), qv::kMaxReminderFileBytes);
    writeAll(keptFile(), before);
    startNotes({{"A", true}, {"B", true}});
    ASSERT_EQ(form->reminders()->listing().size(), 1);

    ReminderTimer* b = remind(1, 600000);
    QTest::qWait(50);
    EXPECT_EQ(keptBytes(), before) << "not written: it could not be read back";
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(prompts.texts("error")[0].contains("會超過 16 MiB")) << prompts.texts("error")[0].toStdString();
    EXPECT_EQ(form->reminders()->listing().size(), 2);  // it runs all the same
    ReminderTimer* a2 = remind(0, 900000);
    QTest::qWait(50);
    EXPECT_EQ(prompts.count("error"), 1) << "said once";

    // Fewer again: written, the comment kept.
    form->reminders()->cancel(b->id());
    form->reminders()->cancel(a2->id());
    const QByteArray after = keptBytes();
    EXPECT_EQ(after, before);
    EXPECT_EQ(prompts.count("error"), 1);
}

}  // namespace
