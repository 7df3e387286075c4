// Putting a reminder off: 「再提醒一次」 in the popup menu while a fired reminder may be put
// off, and the snoozed reminder itself, kept as any other.
#include "reminders/ReminderStore.h"

#include "notes/NoteBook.h"
#include "platform/ReminderTimer.h"
#include "platform/UserError.h"

#include <QAction>
#include <QMenu>

namespace {

QString choiceCaption(std::uint32_t ms) {
    return ms % 3600000u == 0 ? QStringLiteral("%1 小時").arg(ms / 3600000u) : QStringLiteral("%1 分鐘").arg(ms / 60000u);
}

}  // namespace

const QList<std::uint32_t>& ReminderStore::snoozeChoices() {
    static const QList<std::uint32_t> choices{5u * 60000u, 10u * 60000u, 30u * 60000u, 60u * 60000u};
    return choices;
}

void ReminderStore::buildSnoozeMenu() {
    snoozeMenu_->setObjectName(QStringLiteral("SnoozeMenu"));
    for (const std::uint32_t ms : snoozeChoices()) {
        QAction* a = snoozeMenu_->addAction(choiceCaption(ms));
        a->setObjectName(QStringLiteral("Snooze%1").arg(ms / 60000u));
        // After the menu has closed, for the reminder fired last at that moment.
        connect(a, &QAction::triggered, this, [this, ms] {
            const QString note = lastFired_;
            if (!note.isEmpty()) host_.guard([&] { snooze(note, ms); });
        }, Qt::QueuedConnection);
    }
    refreshSnoozeMenu();
}

void ReminderStore::refreshSnoozeMenu() {
    // In the menu only while there is a reminder to put off: otherwise the menu is as it
    // always was.
    QAction* entry = snoozeMenu_->menuAction();
    const bool wanted = !lastFired_.isEmpty();
    const bool there = popup_->actions().contains(entry);
    if (wanted && !there && menu_)
        popup_->insertAction(menu_->menuAction(), entry);
    else if (!wanted && there)
        popup_->removeAction(entry);
    entry->setVisible(wanted);
    snoozeMenu_->setToolTip(lastFired_.isEmpty() ? QString() : QStringLiteral("「%1」").arg(lastFired_));
}

void ReminderStore::snooze(const QString& note, std::uint32_t intervalMs) {
    PageInfo* entry = noteNamed(note.toStdString());
    if (!entry) {
        if (qv::sameNoteName(lastFired_.toStdString(), note.toStdString())) {
            lastFired_.clear();
            refreshSnoozeMenu();
        }
        throw UserError(QStringLiteral("筆記「%1」已不存在，無法再提醒。").arg(note));
    }
    ReminderTimer* timer = host_.CreateReminderTimer(notes_.sheet(entry), intervalMs);
    entry->Reminder = timer;
    // Put off: it is pending again, and no longer the one the menu offers.
    if (qv::sameNoteName(lastFired_.toStdString(), note.toStdString())) lastFired_.clear();
    added(entry, timer);  // kept, listed, and the menus follow
}

void ReminderStore::putOff(const QString& note, std::uint32_t intervalMs) {
    try {
        snooze(note, intervalMs);
    } catch (const UserError& e) {
        tell(e.message(), /*error=*/true);
    }
}
