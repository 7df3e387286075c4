// The scrollable list of pending reminders, each of which can be cancelled.
#include "reminders/ReminderList.h"

#include "reminders/ReminderStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {
// Shows the store's pending reminders as rows and passes the selected ones back for cancelling.
// Each row carries its reminder's id under this role, and rows are matched by that id, not by
// position or text. Cancelling never edits the list directly: the store drops the reminders, emits
// changed, and fill() builds the rows anew.
constexpr int kIdRole = Qt::UserRole + 1;
}

ReminderListDialog::ReminderListDialog(ReminderStore& store, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), store_(store) {
    setObjectName(QStringLiteral("ReminderList"));
    setWindowTitle(QStringLiteral("取消時間提示"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("選擇要取消的時間提示（可多選）："), this));
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setUniformItemSizes(true);  // a long list scrolls without measuring every row
    layout->addWidget(List);
    auto* buttons = new QHBoxLayout;
    CancelButton = new QPushButton(QStringLiteral("取消所選的時間提示"), this);
    CloseButton = new QPushButton(QStringLiteral("關閉"), this);
    // QDialog presses an auto-default button on Enter; with both off, Enter in the list only
    // activates the row.
    CancelButton->setAutoDefault(false);
    CloseButton->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    resize(360, 420);

    connect(CancelButton, &QPushButton::clicked, this, &ReminderListDialog::cancelSelected);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(List, &QListWidget::itemSelectionChanged, this,
            [this] { CancelButton->setEnabled(!List->selectedItems().isEmpty()); });
    connect(List, &QListWidget::itemActivated, this, [this] { cancelSelected(); });  // Enter, double click
    connect(&store_, &ReminderStore::changed, this, &ReminderListDialog::fill);
    fill();
}

void ReminderListDialog::fill() {
    QSet<quint64> selected;
    // Read before clear() deletes the items. A reminder whose timer was made anew has a new id, so
    // its row comes back unselected.
    for (QListWidgetItem* item : List->selectedItems()) selected.insert(item->data(kIdRole).toULongLong());
    const int row = List->currentRow();
    List->clear();
    const QList<ReminderStore::Entry> entries = store_.entries();
    for (const ReminderStore::Entry& e : entries) {
        auto* item = new QListWidgetItem(e.text, List);
        item->setData(kIdRole, QVariant::fromValue<quint64>(e.id));
        if (selected.contains(e.id)) item->setSelected(true);
    }
    // With the last two of five rows cancelled, row 4 becomes 2; no current row (-1) becomes 0.
    // NoUpdate leaves the restored selection alone.
    if (List->count() > 0) List->setCurrentRow(qBound(0, row, List->count() - 1), QItemSelectionModel::NoUpdate);
    CancelButton->setEnabled(!List->selectedItems().isEmpty());
}

void ReminderListDialog::cancelSelected() {
    QList<std::uint64_t> ids;
    // Ids are copied out first, because cancelAll() emits changed before it returns and fill()
    // then deletes these items.
    for (QListWidgetItem* item : List->selectedItems()) ids << item->data(kIdRole).toULongLong();
    store_.cancelAll(ids);
}
