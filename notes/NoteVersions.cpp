// Earlier versions of the text notes: kept by the writer, brought back into a memo.
#include "notes/NoteBook.h"

#include "core/versions.h"
#include "notes/NoteWrite.h"
#include "notes/Registry.h"
#include "platform/Modal.h"
#include "platform/Prompts.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

void NoteBook::useVersions(const QString& root, std::function<qint64()> clockMs) {
    if (root.isEmpty()) {
        versions_.reset();
        return;
    }
    std::function<std::int64_t()> clock;
    if (clockMs) clock = [clockMs] { return std::int64_t(clockMs()); };
    versions_ = std::make_shared<qv::VersionStore>(toLocalPath(root), clock);
}

void NoteBook::keepShownText(PageInfo* e) {
    if (!versions_ || !e || !e->IsText || e->writeProtected || (!e->Memo && e->unread)) return;
    textnote::WriteJob job;
    job.path = toLocalPath(e->FileName);
    job.text = e->kept.pieces();
    job.lineBreak = e->lineBreak;
    job.versions = versions_;
    job.versionOnly = true;
    writer_->add(std::move(job));  // its result concerns no note: taken and dropped
}

void NoteBook::restoreVersion(PageInfo* e, const QString& text) {
    if (!e || !e->Memo || !NoteList.contains(e)) return;
    keepShownText(e);
    // One edit: the whole text replaced in one block, which one Ctrl+Z takes back.
    QTextCursor c(e->Memo->document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertText(text);
    c.endEditBlock();
    c.movePosition(QTextCursor::Start);
    e->Memo->setTextCursor(c);
}

void NoteBook::sayVersionProblem() {
    if (!versions_) return;
    const qv::VersionProblem p = versions_->takeProblem();
    if (!p.error && !p.foreign) return;
    const QString where = QString::fromStdString(p.where);
    QString text;
    if (p.error)
        text = QStringLiteral("無法在「%1」保存筆記的較早版本：%2。\n筆記照常存檔，只是這段時間的較早版本不會保留。")
                   .arg(where, readFailedReason(p.error));
    if (p.foreign) {
        if (!text.isEmpty()) text += '\n';
        text += QStringLiteral("版本資料夾「%1」裡有不是本程式存的檔案，這些檔案不會被動到，也不算在版本裡。").arg(where);
    }
    // Said once, when no question is up; the saving goes on meanwhile.
    modal::runWhenNoneUp(this, [this, text] { host_.prompts().showMessage(host_.hostWindow(), text); });
}
