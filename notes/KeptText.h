#pragma once
// A copy of a memo's text that each edit updates where it happened, in pieces, so that
// the autosave takes the whole text at once however big the note is: taking it shares the
// pieces, and the next edit copies only the piece it changes.
#include <QString>

#include <vector>

class QTextDocument;

namespace textnote {

class KeptText {
public:
    // The text as the file should hold it (every line break '\n').
    void reset(const QString& text);
    // The document changed at position: removed characters went, added came.
    void change(const QTextDocument* doc, int position, int removed, int added);
    // Made again from the whole document (what a change that does not add up gets).
    void rebuild(const QTextDocument* doc);
    // Takes pieces that are the document's text as the file holds it (no copy is made).
    void adopt(std::vector<QString> pieces);
    // The pieces, shared: another thread may read them while edits go on here.
    std::vector<QString> pieces() const { return pieces_; }
    qsizetype size() const { return size_; }
    QString whole() const;

private:
    void replace(qsizetype position, qsizetype removed, const QString& added);
    std::vector<QString> pieces_{QString()};
    qsizetype size_ = 0;
};

// A memo's characters as the file holds them: its paragraph and line separators '\n'.
QString asFileText(QString text);

}  // namespace textnote
