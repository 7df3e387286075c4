#pragma once
// The pending reminders as a form a user can scroll, the nearest first: however many
// there are, each can be found and cancelled. Opened from 「取消時間提示」 when the list is
// longer than the submenu shows.
#include <QDialog>

class QListWidget;
class QPushButton;
class ReminderStore;

class ReminderListDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReminderListDialog(ReminderStore& store, QWidget* parent = nullptr);

    QListWidget* List = nullptr;        // one row per pending reminder, the nearest first
    QPushButton* CancelButton = nullptr;  // "取消所選的時間提示"
    QPushButton* CloseButton = nullptr;   // "關閉"

private:
    void fill();  // again whenever the list changes, the selection kept where it can be
    void cancelSelected();

    ReminderStore& store_;
};
