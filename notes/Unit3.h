#pragma once
// The new-note dialog: the note's name, and where its content comes from (a new text
// file, an existing file or a URL). Closing it with a path records the note in the
// registry and leaves PendingName, PendingPath and PendingIsText on the main window
// for the add-note command.
#include "platform/Prompts.h"

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class NoteBook;

// The window the dialog opens over, which takes the note it hands over.
class NewNoteHost {
public:
    QString PendingName;         // the new note's name; empty: nothing to add
    QString PendingPath;         // its file or URL
    bool PendingIsText = false;  // chosen as a text note
    virtual QWidget* hostWindow() = 0;
    virtual Prompts& prompts() const = 0;
    virtual const NoteBook& noteBook() const = 0;  // the names in use

protected:
    ~NewNoteHost() = default;
};

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(NewNoteHost* form1, QWidget* parent = nullptr);
    ~TForm3() override;

    // Controls, named as in the layout.
    QLabel* Edit1Label = nullptr;  // "請輸入Note名稱：", beside the name box
    QLineEdit* Edit1 = nullptr;    // the note's name
    QPushButton* Button1 = nullptr;  // "確定"
    QPushButton* Button2 = nullptr;  // "取消"
    QGroupBox* RGroup1 = nullptr;    // 0 "新增檔案", 1 "開啟舊檔"
    QGroupBox* RGroup2 = nullptr;    // 0 "開啟舊檔", 1 "輸入網址"; enabled only for RGroup1's item 1
    QRadioButton *RGroup1Item0 = nullptr, *RGroup1Item1 = nullptr;
    QRadioButton *RGroup2Item0 = nullptr, *RGroup2Item1 = nullptr;

    // The selected item of a radio group, -1 when none; setting -1 clears the group.
    int RGroup1ItemIndex() const;
    int RGroup2ItemIndex() const;
    void setRGroup1ItemIndex(int index);
    void setRGroup2ItemIndex(int index);

    // The two file dialogs keep their last filter and folder from one showing to the next.
    FileDialogState SaveDialog;
    FileDialogState OpenDialog;

    // The last file opened is to be shown as text (false: web page, and after a URL).
    // Only FormCloseQuery reads it; it is not reset at showing.
    bool OpenedAsText = false;

    // Handlers.
    void FormShow();
    void RGroup1Click();
    void RGroup2Click();
    void Button1Click();
    void Button2Click();
    // Decides every close request; false keeps the dialog open.
    bool FormCloseQuery();

    // Asks to close, as the buttons, the close box, Escape and the window menu do.
    void closeRequest();

    // The file-type lists as "description|patterns".
    static QStringList saveFilterList();
    static QStringList openFilterList();

    // True when a note on screen or a section of the registry already has this name,
    // letter case aside.
    bool nameInUse(const QString& name) const;

public slots:
    // Escape and every other way of giving the dialog up go through FormCloseQuery.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static int itemIndex(const QButtonGroup* group);
    static void setItemIndex(QButtonGroup* group, int index);

    NewNoteHost* form1_;
    QButtonGroup* rgroup1Items_ = nullptr;
    QButtonGroup* rgroup2Items_ = nullptr;
    bool closeAllowed_ = false;  // set while a close that FormCloseQuery allowed goes through
};
