// The note registry on disk: loading, writing and erasing a note's section.
#include "notes/Registry.h"

#include "notes/NoteRecords.h"

#include "platform/UserError.h"
#include "core/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <future>
#include <optional>

#include <unistd.h>

std::string toLocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString readFailedReason(int error) { return QString::fromStdString(qv::describeError(error)); }

namespace registry {
namespace {

QString tooLarge() { return QStringLiteral("檔案太大"); }

QString reasonFor(const qv::ReadResult& r) {
    switch (r.status) {
    case qv::ReadResult::NotRegular: return QStringLiteral("這不是一般檔案");
    case qv::ReadResult::TooLarge: return tooLarge();
    default: return readFailedReason(r.error);
    }
}

Loaded loadForChange(const QString& path) {
    Loaded l = load(path);
    if (!l.ok) throw UserError(QStringLiteral("無法讀取筆記清單檔「%1」：%2").arg(path, l.error));
    return l;
}

// Replaces the list when it is still as read; false when another program's is there now.
bool save(const QString& path, const Loaded& read, const qv::IniDocument& doc) {
    const qv::WriteResult w = qv::writeFileAtomic(toLocalPath(path), doc.serialize(), &read.state);
    if (w.changedOnDisk) return false;
    if (!w.ok)
        throw UserError(QStringLiteral("無法寫入筆記清單檔「%1」：%2").arg(path, readFailedReason(w.error)));
    return true;
}

// A list that keeps changing under us is given up on after this many reads.
constexpr int kTries = 8;

QString changingMessage(const QString& path) {
    return QStringLiteral("筆記清單檔「%1」一直被其他程式修改，這次的變更沒有寫入。").arg(path);
}

std::optional<std::string> fileOf(const qv::IniDocument& doc, const std::string& section) {
    return doc.readString(section, "FileName");
}

}  // namespace

Loaded load(const QString& path) {
    Loaded out;
    const qv::ReadResult r = qv::readFileBounded(toLocalPath(path), kMaxRegistryBytes);
    if (r.status == qv::ReadResult::Missing) {
        out.ok = true;
        return out;
    }
    if (r.status != qv::ReadResult::Ok) {
        out.error = reasonFor(r);
        return out;
    }
    out.doc = qv::IniDocument::parse(r.bytes);
    out.state = r.state;
    out.ok = true;
    return out;
}

namespace {

LoadedTable readTable(const QString& path) {
    LoadedTable out;
    qv::ReadResult r = qv::readFileBounded(toLocalPath(path), kMaxRegistryBytes);
    if (r.status == qv::ReadResult::Missing) {
        out.ok = true;
        out.table = std::make_shared<const qv::NoteTable>();
        return out;
    }
    if (r.status != qv::ReadResult::Ok) {
        out.error = reasonFor(r);
        return out;
    }
    out.table = std::make_shared<const qv::NoteTable>(qv::NoteTable::parse(r.bytes));
    out.state = r.state;
    out.ok = true;
    return out;
}

// The start's reading, begun on a thread of its own before the window is made.
struct Early {
    QString path;
    std::future<LoadedTable> table;
};
Early& early() {
    static Early e;
    return e;
}

}  // namespace

void readTableEarly(const QString& path) {
    Early& e = early();
    if (e.table.valid()) return;
    e.path = path;
    e.table = std::async(std::launch::async, [path] {
        LoadedTable t = readTable(path);
        if (t.ok) {
            t.listed = listedNotes(*t.table, &t.unclean);
            t.listedMade = true;
        }
        return t;
    });
}

LoadedTable loadTable(const QString& path) {
    Early& e = early();
    if (e.table.valid() && e.path == path) {
        LoadedTable read = e.table.get();
        // Taken only when the file is still the one read then (or still not there);
        // otherwise it is read again now.
        if (read.ok && qv::stillAsRecorded(toLocalPath(path), read.state)) return read;
    }
    return readTable(path);
}

Written writeNote(const QString& path, const QString& name, bool component, const QString& fileName) {
    Written out;
    out.name = name;
    std::optional<std::string> before;  // the section's file in the list first read
    for (int attempt = 0; attempt < kTries; ++attempt) {
        Loaded read = loadForChange(path);
        std::string section = name.toStdString();
        if (attempt == 0) {
            before = fileOf(read.doc, section);
        } else {
            // The section came meanwhile for another file: the other program's note keeps
            // its name, ours takes the next free one.
            const std::optional<std::string> now = fileOf(read.doc, section);
            for (int n = 2; now && now != before && now != fileName.toStdString() && read.doc.hasSection(section); ++n)
                section = QStringLiteral("%1 %2").arg(name).arg(n).toStdString();
        }
        if (!read.doc.writeBool(section, "Component", component) ||
            !read.doc.writeString(section, "FileName", fileName.toStdString()))
            throw UserError(QStringLiteral("筆記清單檔無法記下名稱「%1」或路徑「%2」").arg(name, fileName));
        if (save(path, read, read.doc)) {
            out.name = QString::fromStdString(section);
            return out;
        }
        out.merged = true;
    }
    throw UserError(changingMessage(path));
}

Written eraseNote(const QString& path, const QString& name) {
    Written out;
    out.name = name;
    const std::string section = name.toStdString();
    std::optional<std::string> before;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        Loaded read = loadForChange(path);
        if (attempt == 0) before = fileOf(read.doc, section);
        // A section of that name bound to another file meanwhile is another program's note.
        if (attempt > 0 && fileOf(read.doc, section) != before) return out;
        if (!read.doc.eraseSection(section)) return out;
        if (save(path, read, read.doc)) return out;
        out.merged = true;
    }
    throw UserError(changingMessage(path));
}

}  // namespace registry

QString defaultRegistryPath(const QString& executablePath) {
    const QFileInfo exe(executablePath);
    const QString dir = exe.absolutePath();
    const QString base = exe.suffix().isEmpty() ? exe.fileName() : exe.completeBaseName();
    if (::access(QFile::encodeName(dir).constData(), W_OK) == 0) return dir + '/' + base + QStringLiteral(".ini");
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    const QString folder = config + QStringLiteral("/quorvane");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/quorvane.ini");
}
