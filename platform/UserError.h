#pragma once
// A command that cannot go on: the message says which file and why. Handlers let it
// travel up to their guard, which shows it; the steps already done stay done.
#include <QString>

#include <exception>

class UserError : public std::exception {
public:
    explicit UserError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Text shown on the screen for a failure of a file.
inline QString readFailedMessage(const QString& path, const QString& reason) {
    return QStringLiteral("無法讀取檔案「%1」：%2").arg(path, reason);
}
inline QString writeFailedMessage(const QString& path, const QString& reason) {
    return QStringLiteral("無法寫入檔案「%1」：%2").arg(path, reason);
}
