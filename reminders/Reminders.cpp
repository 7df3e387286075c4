// Reminders: the popup menu's commands start a one-shot timer on the selected note;
// when it fires the strip opens in the middle of the screen with that note in front.
#include "platform/Prompts.h"
#include "app/Unit1.h"
#include "platform/UserError.h"
#include "core/file_io.h"
#include "core/interval.h"
#include "reminders/ReminderStore.h"
#include "platform/ReminderTimer.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>


namespace {

PageInfo* entryAt(const QList<PageInfo*>& list, int index) {
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

// A page's own dialog (alert, confirm, prompt, a file chooser) is a dialog under its view
// that lives on the stack of its own modal loop: the view may not go while it exists.
bool dialogsUnder(QWidget* view, bool end) {
    const QList<QDialog*> dialogs = view->findChildren<QDialog*>();
    if (end)
        for (QDialog* d : dialogs)
            if (d->isVisible()) d->done(QDialog::Rejected);
    return !dialogs.isEmpty();
}

}  // namespace

ReminderTimer* TForm1::CreateReminderTimer(QWidget* owner) {
    // Counted from now; the field holds the 32-bit pattern of an unsigned count.
    return CreateReminderTimer(owner, static_cast<std::uint32_t>(ReminderInterval));
}

ReminderTimer* TForm1::CreateReminderTimer(QWidget* owner, std::uint32_t interval) {
    auto* timer = new ReminderTimer(owner);
    connect(timer, &ReminderTimer::timeout, this, &TForm1::TimerTimer);
    timer->start(interval);
    if (interval != 0 && !timer->isActive()) {
        const int err = timer->lastError();
        delete timer;
        throw UserError(QStringLiteral("無法設定時間提示：%1").arg(QString::fromStdString(qv::describeError(err))));
    }
    return timer;
}

void TForm1::forgetReminders(const QString& noteName) { reminders_->noteDeleted(noteName); }

void TForm1::startReminderOnSelectedNote() {
    guard([&] {
        CurrentEntry = entryAt(NoteList, Pages->currentIndex());
        if (!CurrentEntry)
            throw UserError(QStringLiteral("目前沒有任何筆記。請先按「新增」加入一筆筆記，再設定時間提示。"));
        CurrentEntry->Reminder = CreateReminderTimer(sheet(CurrentEntry));
        reminders_->added(CurrentEntry, CurrentEntry->Reminder);  // kept until it fires
        CurrentEntry = nullptr;
    });
    CurrentEntry = nullptr;
}

static void preset(TForm1* form, qv::Preset p) {
    form->ReminderInterval = static_cast<qint32>(qv::presetIntervalMs(p));
    form->startReminderOnSelectedNote();
}

void TForm1::N3Click() { preset(this, qv::Preset::FifteenMinutes); }
void TForm1::N4Click() { preset(this, qv::Preset::ThirtyMinutes); }
void TForm1::N5Click() { preset(this, qv::Preset::OneHour); }
void TForm1::N6Click() { preset(this, qv::Preset::TwoHours); }

void TForm1::replaceWebView(PageInfo* entry) {
    QWidget* old = entry->Browser;
    entry->Browser = nullptr;
    delete old;
    entry->Browser = CreateWebView(sheet(entry), entry->FileName);
}

void TForm1::replaceWebViewLater(PageInfo* entry) {
    QTimer::singleShot(0, this, [this, sheet = QPointer<QWidget>(entry->Sheet)] {
        for (PageInfo* e : NoteList) {
            if (!sheet || e->Sheet != sheet || !e->Browser) continue;
            if (dialogsUnder(e->Browser, /*end=*/false))
                replaceWebViewLater(e);  // its loop has not returned yet
            else
                guard([&] { replaceWebView(e); });
            return;
        }
    });
}

void TForm1::TimerTimer(ReminderTimer* sender) {
    // The timer stopped itself before it told us; it is released only after we return.
    // It is known by its id: a later timer may well get the storage of a released one.
    QPointer<ReminderTimer> timer(sender);
    const std::uint64_t id = sender ? sender->id() : 0;

    // Opened in the middle of the primary screen, centred again if it already was.
    // The note in front gets its view after the walk, so that no view is made twice.
    qv::Expand(dock);
    const QRect screen = primaryScreenRect();
    qv::CentreOn(dock, qv::Rect{screen.x(), screen.y(), screen.width(), screen.height()});
    applyDock();
    hover.shownByReminder = true;

    PageInfo* found = nullptr;
    const bool done = guard([&] {
        for (int i = NoteList.size() - 1; i >= 0; --i) {
            CurrentEntry = NoteList.at(i);
            if (!CurrentEntry->IsText && CurrentEntry->Browser) {
                // Reloaded by making it anew at the note's own address. A view that was
                // never made is made when its tab is first shown. Text notes, edits and
                // all, are left as they are. A view whose page shows a dialog has the
                // dialog closed and is made anew once the dialog's loop has returned.
                if (dialogsUnder(CurrentEntry->Browser, /*end=*/true))
                    replaceWebViewLater(CurrentEntry);
                else
                    replaceWebView(CurrentEntry);
            }
            if (CurrentEntry->Reminder && CurrentEntry->Reminder->id() == id) {
                found = CurrentEntry;
                break;
            }
        }
        CurrentEntry = nullptr;
        // An older reminder that no note refers to any more leaves the selected tab alone.
        PageInfo* front = found ? found : entryAt(NoteList, Pages->currentIndex());
        if (front && !front->IsText && !front->Browser)
            front->Browser = CreateWebView(sheet(front), front->FileName);
        if (found) Pages->setCurrentWidget(sheet(found));  // by its own sheet, wherever it is now
    });
    CurrentEntry = nullptr;
    if (!done) {
        // A view could not be made: the notice is shown and the handling stops here,
        // the strip open and centred; all of it runs again after another full interval.
        if (timer) timer->restart();
        return;
    }
    ApplyRoundRegion();
    show();
    raise();
    if (found) found->Reminder = nullptr;
    if (timer) timer->deleteLater();
    QString wasDue;
    reminders_->fired(id, &wasDue);  // no longer kept
    emit reminderFired(found ? noteName(found) : QString(), wasDue);
}
