#pragma once
// Finding a note from the keyboard: a field at the top of the strip, the notes whose name
// or text holds every word typed listed under it as each key is typed; Enter brings the
// chosen one to the front with the match selected, Escape leaves everything as it was.
#include "notes/FindIndex.h"
#include "notes/FindSource.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class TForm1;
class FindModel;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(TForm1& form);
    ~FindBar() override;

    // Opens the field (and the strip, if it rests in its corner), the keyboard in it.
    void open();
    // Closes it; restore: everything as it was before it opened (Escape).
    void close(bool restore);
    bool isOpen() const { return isVisible(); }
    // The next (1) or previous (-1) match of the last find in the note in front.
    void nextMatch(int step);

    FindIndex& index() { return index_; }
    QLineEdit* field() const { return field_; }
    QListView* list() const { return list_; }
    QLabel* status() const { return status_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list for what the field holds; keepChoice: the row chosen stays chosen.
    void update(bool keepChoice = false);
    void sayStatus();
    void moveCurrent(int by);
    void activate(int row);
    void selectMatch(QPlainTextEdit* memo, int step);
    void place();

    TForm1& form_;
    NoteBookFindSource source_;
    FindIndex index_;
    QLineEdit* field_ = nullptr;
    QLabel* status_ = nullptr;
    QListView* list_ = nullptr;
    FindModel* model_ = nullptr;
    // As it was when the field opened.
    QPointer<QWidget> focusBefore_;
    bool openedCollapsed_ = false;
    // What the last Enter found, for F3 and Shift+F3.
    qv::find::Query lastQuery_;
    QMetaObject::Connection selectWhenFilled_;  // Enter on a big note still being read in
    bool started_ = false;
};
