// 「版本記錄」: the list of a note's versions, the chosen one read-only, and 「還原這個版本」.
#include "notes/VersionDialog.h"

#include "core/file_io.h"
#include "core/text_note.h"
#include "notes/KeptText.h"
#include "notes/TextNoteFile.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextBlock>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Only the start of each version is read for the list: a big note's versions are not
// read whole to show one line of each.
constexpr std::size_t kListPrefix = 256 * 1024;
// Marking more lines than this would hold the window on a huge note.
constexpr int kMostMarks = 20000;

// Each unit starts at its exact power: 1023 stays in bytes, 1536 gives "1.5 KB" and 1048576 gives
// "1.0 MB".
QString sizeText(std::int64_t bytes) {
    if (bytes < 1024) return QStringLiteral("%1 位元組").arg(bytes);
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

// The start of a file, as the memo would show it; whole: all of it was read.
QString startOf(const std::string& path, std::size_t limit, bool& whole) {
    whole = false;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOFOLLOW refuses
    // a path whose last part is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return QString();
    // One byte more than the limit is asked for, to tell a file that just fits from a longer one:
    // at a limit of 262144, reading 262144 bytes means whole, reading 262145 means cut. The extra
    // byte is dropped before decoding.
    std::string buf(limit + 1, '\0');
    std::size_t have = 0;
    while (have < buf.size()) {
        const ssize_t n = ::read(fd, &buf[have], buf.size() - have);
        if (n <= 0) break;
        have += std::size_t(n);
    }
    ::close(fd);
    whole = have <= limit;
    buf.resize(std::min(have, limit));
    const qv::DecodedText d = qv::decodeTextNote(buf);
    return QString::fromUtf8(d.text.data(), qsizetype(d.text.size()));
}

}  // namespace

// Lines are compared by position, not looked up: "a\nb\nc" against "a\nc" gives "b", and one line
// inserted at the top can make every later line differ. Lines that only current has, past the end
// of candidate, do not count, so "a" against "a\nb" gives a null string.
QString VersionDialog::firstDifferentLine(const QString& candidate, const QString& current) {
    const QStringList a = candidate.split('\n'), b = current.split('\n');
    for (qsizetype i = 0; i < a.size(); ++i)
        if (i >= b.size() || a.at(i) != b.at(i)) return a.at(i);
    return QString();
}

VersionDialog::VersionDialog(const QString& noteName, std::shared_ptr<qv::VersionStore> store,
                             const std::string& notePath, std::vector<qv::VersionEntry> versions, QString current,
                             QWidget* parent)
    : QDialog(parent), store_(std::move(store)), notePath_(notePath), versions_(std::move(versions)),
      current_(std::move(current)) {
    setObjectName(QStringLiteral("VersionDialog"));
    setWindowTitle(QStringLiteral("版本記錄：%1").arg(noteName));
    setAccessibleName(windowTitle());
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    auto* listLabel = new QLabel(versions_.empty() ? QStringLiteral("這則筆記還沒有較早的版本。")
                                                   : QStringLiteral("較早的版本（最新的在最上面）(&V)："),
                                 this);
    layout->addWidget(listLabel);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("versionList"));
    list_->setAccessibleName(QStringLiteral("較早的版本"));
    listLabel->setBuddy(list_);
    layout->addWidget(list_, 1);
    for (const qv::VersionEntry& v : versions_) {
        bool whole = false;
        const QString start = startOf(store_->pathOf(notePath_, v.name), kListPrefix, whole);
        QString line;
        // Only a version that was read whole can be called the same as now; an equal start of a
        // longer file proves nothing about the rest.
        if (whole && start == current_) {
            line = QStringLiteral("（與現在相同）");
        } else {
            // A prefix cut in the middle of a line: that line is not compared.
            QString compared = start;
            // With "ab\ncd" the last break is at 2, which leaves "ab". Without a break lastIndexOf
            // gives -1, and qMax turns that into an empty text.
            if (!whole) compared.truncate(qMax<qsizetype>(0, compared.lastIndexOf('\n')));
            line = firstDifferentLine(compared, current_);
            if (line.isNull() || (line.isEmpty() && !whole)) line = whole ? QStringLiteral("（空白行）") : QStringLiteral("（開頭相同，差異在後段）");
            else if (line.trimmed().isEmpty()) line = QStringLiteral("（空白行）");
        }
        if (line.size() > 60) line = line.left(60) + QStringLiteral("…");
        const QString when = QDateTime::fromMSecsSinceEpoch(v.whenMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Rows are added in the order of versions_, and showVersion relies on that to use the row
        // as its index. The three values go in with one arg() call, so a "%1" inside a note's line
        // is left as it is.
        list_->addItem(QStringLiteral("%1　%2　%3").arg(when, sizeText(v.size), line));
    }
    auto* viewLabel = new QLabel(QStringLiteral("這個版本的內容（與現在不同的行已標出）(&C)："), this);
    layout->addWidget(viewLabel);
    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("versionText"));
    view_->setReadOnly(true);
    view_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    view_->setAccessibleName(QStringLiteral("這個版本的內容"));
    viewLabel->setBuddy(view_);
    layout->addWidget(view_, 2);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("versionSummary"));
    layout->addWidget(summary_);
    auto* buttons = new QHBoxLayout;
    restore_ = new QPushButton(QStringLiteral("還原這個版本"), this);
    restore_->setObjectName(QStringLiteral("restoreVersion"));
    restore_->setAccessibleName(QStringLiteral("還原這個版本"));
    // A QDialog presses an auto-default button on Enter; with this off, Enter in the list does not
    // bring a version back.
    restore_->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("關閉"), this);
    close->setObjectName(QStringLiteral("closeVersions"));
    close->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(restore_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(restore_, &QPushButton::clicked, this, &VersionDialog::restore);
    connect(list_, &QListWidget::currentRowChanged, this, &VersionDialog::showVersion);
    setTabOrder(list_, view_);
    setTabOrder(view_, restore_);
    setTabOrder(restore_, close);
    // Disabled before the first row is chosen, since showVersion may enable it; the other way
    // round would undo that. The signal is connected by now, so choosing row 0 also fills the
    // view. With no versions the button stays disabled.
    restore_->setEnabled(false);
    if (!versions_.empty()) list_->setCurrentRow(0);
    list_->setFocus();
}

void VersionDialog::showVersion(int row) {
    // The last version's text is forgotten first, so the early returns below leave nothing for
    // restore() to take.
    shownText_.clear();
    shownClean_ = false;
    view_->setExtraSelections({});
    if (row < 0 || row >= int(versions_.size())) {
        view_->clear();
        summary_->clear();
        restore_->setEnabled(false);
        return;
    }
    // The version is read again here, up to the size limit of a note, because the list kept only a
    // line from its start.
    const qv::ReadResult r = qv::readFileBounded(store_->pathOf(notePath_, versions_[size_t(row)].name),
                                                 textnote::kMaxNoteBytes);
    if (r.status != qv::ReadResult::Ok) {
        view_->setPlainText(QString());
        summary_->setText(QStringLiteral("無法讀取這個版本。"));
        restore_->setEnabled(false);
        return;
    }
    const qv::DecodedText d = qv::decodeTextNote(r.bytes);
    shownText_ = QString::fromUtf8(d.text.data(), qsizetype(d.text.size()));
    shownClean_ = d.clean;
    view_->setPlainText(shownText_);
    // Lines not in the text now are marked.
    const QStringList now = current_.split('\n');
    // A line counts as present wherever it stands now, unlike in the list, which goes by position.
    // For a version "a\nb\nb" and a text "b\nc" now, only "a" is marked: order, repeats and lines
    // added since do not show.
    const QSet<QString> present(now.begin(), now.end());
    QList<QTextEdit::ExtraSelection> marks;
    int differing = 0;
    QString first;
    const QColor mark(255, 236, 150);
    for (QTextBlock b = view_->document()->begin(); b.isValid(); b = b.next()) {
        if (present.contains(b.text())) continue;
        ++differing;
        if (first.isNull()) first = b.text();
        // Past the limit lines are still counted, only not marked: 20005 differing lines give
        // 20000 marks and a summary that says 20005.
        if (marks.size() >= kMostMarks) continue;
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(b);
        s.format.setBackground(mark);
        // The colour runs across the full width of the view, so a blank line that differs can be
        // seen too.
        s.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks << s;
    }
    view_->setExtraSelections(marks);
    QString text;
    // Equality is tested first because no differing line does not mean equal texts: "a\nb" against
    // "a\nb\nc" now has none, yet the note has gained a line.
    if (shownText_ == current_)
        text = QStringLiteral("這個版本與現在的內容相同。");
    else if (differing == 0)
        text = QStringLiteral("這個版本的每一行現在都還在，但現在多了或少了一些行。");
    else
        text = QStringLiteral("有 %1 行與現在不同，第一行是：「%2」").arg(differing).arg(first.left(80));
    if (!shownClean_) text += QStringLiteral("\n這個版本不是乾淨的 UTF-8 文字，無法還原。");
    summary_->setText(text);
    view_->setAccessibleDescription(text);
    // A version that did not decode cleanly can be read here but not brought back, as its shown
    // text may not stand for its bytes.
    restore_->setEnabled(shownClean_);
}

// Nothing is written here: the text is set before accept() ends exec(), and the caller fetches it
// with chosenText().
void VersionDialog::restore() {
    if (!shownClean_) return;
    chosen_ = shownText_;
    accept();
}
