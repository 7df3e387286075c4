// The note registry on disk: loading, writing and erasing a note's section.
#include "notes/Registry.h"

#include "platform/UserError.h"
#include "core/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

qv::IniDocument loadForChange(const QString& path) {
    Loaded l = load(path);
    if (!l.ok) throw UserError(QStringLiteral("無法讀取筆記清單檔「%1」：%2").arg(path, l.error));
    return std::move(l.doc);
}

void save(const QString& path, const qv::IniDocument& doc) {
    const qv::WriteResult w = qv::writeFileAtomic(toLocalPath(path), doc.serialize());
    if (!w.ok)
        throw UserError(QStringLiteral("無法寫入筆記清單檔「%1」：%2").arg(path, readFailedReason(w.error)));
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
    out.ok = true;
    return out;
}

void writeNote(const QString& path, const QString& name, bool component, const QString& fileName) {
    qv::IniDocument doc = loadForChange(path);
    const std::string section = name.toStdString();
    if (!doc.writeBool(section, "Component", component) ||
        !doc.writeString(section, "FileName", fileName.toStdString()))
        throw UserError(QStringLiteral("筆記清單檔無法記下名稱「%1」或路徑「%2」").arg(name, fileName));
    save(path, doc);
}

void eraseNote(const QString& path, const QString& name) {
    qv::IniDocument doc = loadForChange(path);
    if (doc.eraseSection(name.toStdString())) save(path, doc);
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
