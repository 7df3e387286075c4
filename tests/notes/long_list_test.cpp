// A long notes list: only the note in front gets a page and a memo, and every note can
// be walked through from the list without making any.
#include "notes/NoteSheet.h"
#include "notes/PageControl.h"
#include "support/Fixture.h"

#include <QTest>

class LongList : public NotesFixture {};

TEST_F(LongList, ALongListIsWalkedWithoutMakingPagesOrReadingFiles) {
    const int n = 3000;
    QByteArray ini;
    for (int i = 0; i < n; ++i) {
        // Only the first file is there: the others are never read, or their absence would be said.
        const QString file = path(QString("note%1.txt").arg(i));
        if (i == 0) writeAll(file, "first");
        ini += QString("[筆記 %1]\nComponent=%2\nFileName=%3\n").arg(i).arg(i % 7 == 3 ? 0 : 1).arg(file).toUtf8();
    }
    ini += QString("[筆記 5]\nFileName=%1\n").arg(path("again.txt")).toUtf8();  // a name in use: no second note
    writeAll(registry(), ini);
    start(/*autosaveDelayMs=*/0);
    ASSERT_EQ(form->NoteList.size(), n);
    EXPECT_EQ(memoOf(form->NoteList[0])->toPlainText(), "first");
    int seen = 0;
    form->notes().forEachNote([&](const NoteBook::NoteRef& r) {
        EXPECT_EQ(r.index, seen);
        EXPECT_EQ(r.name, QString("筆記 %1").arg(seen));
        EXPECT_EQ(r.file, path(QString("note%1.txt").arg(seen)));
        EXPECT_EQ(r.isText, seen % 7 != 3);
        ++seen;
    });
    EXPECT_EQ(seen, n);
    // The strip opened and closed, and the window activated, as a user's hover does it.
    openStrip();
    QTest::mouseMove(form.get(), QPoint(form->width() - 1, 200));
    form->notes().checkDiskChanges();
    // Painted open, with the row's scroll buttons: only the captions in view were measured.
    openStrip();
    form->repaint();
    QTest::qWait(50);
    EXPECT_LT(form->Pages->tabBar()->measuredTabs(), 200);
    EXPECT_EQ(form->findChildren<QPlainTextEdit*>().size(), 1);
    EXPECT_EQ(form->Pages->findChildren<NoteSheet*>().size(), 1);
    EXPECT_TRUE(prompts.log.empty());
}
