// The start reads the notes list on a thread while the window is made; the load takes
// that reading only when the file is still the one read, whatever another program did
// in between.
#include "notes/Registry.h"
#include "support/Fixture.h"

#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

QStringList namesIn(const registry::LoadedTable& t) {
    QStringList out;
    if (!t.table) return out;
    for (std::size_t i = 0; i < t.table->size(); ++i) out << QString::fromUtf8(t.table->name(i).data(), qsizetype(t.table->name(i).size()));
    return out;
}

}  // namespace

TEST(EarlyRead, TheLoadTakesTheEarlyReadingOnlyWhileTheFileIsAsRead) {
    const struct {
        const char* what;
        const char* before;  // nullptr: no file
        const char* after;   // what another program left before the load; nullptr: removed
        bool renamedOver;    // written beside and renamed over, or in place
        QStringList expected;
    } cases[] = {
        {"unchanged", "[A]\nFileName=a\n", "[A]\nFileName=a\n", false, {"A"}},
        {"replaced by a rename", "[A]\nFileName=a\n", "[B]\nFileName=b\n", true, {"B"}},
        {"written in place, same size", "[A]\nFileName=a\n", "[C]\nFileName=c\n", false, {"C"}},
        {"written in place, longer", "[A]\nFileName=a\n", "[A]\nFileName=a\n[D]\nFileName=d\n", false, {"A", "D"}},
        {"made meanwhile", nullptr, "[E]\nFileName=e\n", true, {"E"}},
        {"removed meanwhile", "[A]\nFileName=a\n", nullptr, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString list = dir.filePath("quorvane.ini");
        if (c.before) writeAll(list, c.before);
        registry::readTableEarly(list);
        QThread::msleep(200);  // read by now
        const bool same = c.before && c.after && QByteArray(c.before) == QByteArray(c.after);
        if (!same) {
            if (!c.after) {
                QFile::remove(list);
            } else if (c.renamedOver) {
                writeAll(dir.filePath("beside.tmp"), c.after);
                ASSERT_EQ(std::rename(dir.filePath("beside.tmp").toLocal8Bit().constData(), list.toLocal8Bit().constData()), 0);
            } else {
                QThread::msleep(20);  // a later time on the file
                QFile f(list);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                f.write(c.after);
                f.close();
            }
        }
        const registry::LoadedTable t = registry::loadTable(list);
        ASSERT_TRUE(t.ok) << t.error.toStdString();
        EXPECT_EQ(namesIn(t), c.expected);
        // Read again later: the same (no early reading is left over for it).
        EXPECT_EQ(namesIn(registry::loadTable(list)), c.expected);
    }
}
