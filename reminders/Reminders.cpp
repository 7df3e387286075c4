// Reminders: the popup menu's commands start a one-shot timer on the selected note;
// when it fires the strip opens in the middle of the screen with that note in front.
#include "app/Prompts.h"
#include "app/Unit1.h"
#include "app/UserError.h"
#include "core/interval.h"
#include "reminders/ReminderTimer.h"

#include <QPointer>
#include <QTabWidget>
#include <QTimer>

ReminderTimer* TForm1::CreateReminderTimer(QWidget* owner) {
    auto* timer = new ReminderTimer(owner);
    connect(timer, &ReminderTimer::timeout, this, &TForm1::TimerTimer);
    timer->start(static_cast<std::uint32_t>(ReminderInterval));  // counted from now, bit for bit
    return timer;
}

void TForm1::startReminderOnSelectedNote() {
    guard([&] {
        const int index = Pages->currentIndex();
        if (index < 0 || index >= NoteList.size())
            throw UserError(QStringLiteral("目前沒有任何 note，請先新增一筆 note 再設定時間提示。"));
        CurrentEntry = NoteList.at(index);
        CurrentEntry->Reminder = CreateReminderTimer(CurrentEntry->Sheet);
        CurrentEntry = nullptr;
    });
}

static void preset(TForm1* form, qv::Preset p) {
    form->ReminderInterval = static_cast<qint32>(qv::presetIntervalMs(p));
    form->startReminderOnSelectedNote();
}

void TForm1::N3Click() { preset(this, qv::Preset::FifteenMinutes); }
void TForm1::N4Click() { preset(this, qv::Preset::ThirtyMinutes); }
void TForm1::N5Click() { preset(this, qv::Preset::OneHour); }
void TForm1::N6Click() { preset(this, qv::Preset::TwoHours); }

void TForm1::TimerTimer(ReminderTimer* sender) {
    // The timer has stopped itself before this runs; it is released only after we return.
    QPointer<ReminderTimer> timer(sender);
    Expand();
    qv::CentreOn(dock, [this] {
        const QRect r = primaryScreenRect();
        return qv::Rect{r.x(), r.y(), r.width(), r.height()};
    }());
    applyDock();
    hover.shownByReminder = true;
    PageInfo* found = nullptr;
    const bool walked = guard([&] {
        for (int i = NoteList.size() - 1; i >= 0; --i) {
            CurrentEntry = NoteList.at(i);
            if (!CurrentEntry->IsText && CurrentEntry->Browser) {
                // Reloaded by making it anew at the note's own address. A view that was
                // never made waits for its tab to be shown.
                delete CurrentEntry->Browser;
                CurrentEntry->Browser = nullptr;
                CurrentEntry->Browser = CreateWebView(CurrentEntry->Sheet, CurrentEntry->FileName);
            }
            if (timer && CurrentEntry->Reminder == timer) {
                Pages->setCurrentIndex(Pages->indexOf(CurrentEntry->Sheet));
                found = CurrentEntry;
                break;
            }
        }
    });
    CurrentEntry = nullptr;
    if (!walked) {
        // Tried again after another full interval.
        if (timer) timer->restart();
        return;
    }
    if (found) ensureWebView(found);
    ApplyRoundRegion();
    show();
    raise();
    if (found) found->Reminder = nullptr;
    if (timer) timer->deleteLater();
    emit reminderFired(found ? noteName(found) : QString());
}
