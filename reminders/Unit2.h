#pragma once
// The custom-time dialog: hours, minutes and seconds for the next reminder.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class Prompts;

// The window the dialog opens over, which takes the time it hands over.
class ReminderDialogHost {
public:
    qint32 ReminderInterval = 0;  // the time "確定" stored, in ms
    virtual QWidget* hostWindow() = 0;
    virtual Prompts& prompts() const = 0;

protected:
    ~ReminderDialogHost() = default;
};

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(ReminderDialogHost* form1, QWidget* parent = nullptr);
    ~TForm2() override;

    // Controls, named as in the layout.
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLineEdit* Edit1 = nullptr;  // hours
    QLineEdit* Edit2 = nullptr;  // minutes
    QLineEdit* Edit3 = nullptr;  // seconds
    QPushButton* Button1 = nullptr;  // "確定"
    QPushButton* Button2 = nullptr;  // "清除"

    // Shows the dialog modally. True only when "確定" closed it, having stored a
    // valid time in the main window's ReminderInterval; any other way of closing
    // (close box, Escape) gives false and leaves ReminderInterval as it was.
    bool runModal();

    // Enter released (with any modifiers) moves hours -> minutes -> seconds -> "確定";
    // any other key does nothing.
    void Edit1KeyUp(int key, Qt::KeyboardModifiers shift);
    void Edit2KeyUp(int key, Qt::KeyboardModifiers shift);
    void Edit3KeyUp(int key, Qt::KeyboardModifiers shift);
    // "確定": a refused time is explained in a notice and the dialog stays open with
    // the field at fault focused and selected; a valid one is stored and closes it.
    void Button1Click();
    // "清除": empties the three fields.
    void Button2Click();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ReminderDialogHost* form1_;
    bool outerSized_ = false;
    bool confirmed_ = false;
    // The field that saw Enter go down; only its own release moves on, so the release
    // of a key pressed elsewhere (on a notice, on a button) does not skip a field.
    QObject* enterDownIn_ = nullptr;
};
