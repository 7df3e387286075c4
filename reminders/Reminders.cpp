// Reminders: one started on the note in front; when one fires, the walk that reloads
// the web notes and brings the reminded note to the front.
#include "reminders/ReminderStore.h"

#include "notes/NoteBook.h"
#include "platform/ReminderTimer.h"
#include "platform/UserError.h"

void ReminderStore::startOnFront(std::uint32_t intervalMs) {
    PageInfo*& current = notes_.CurrentEntry;
    current = notes_.front();
    if (!current) throw UserError(QStringLiteral("目前沒有任何筆記。請先按「新增」加入一筆筆記，再設定時間提示。"));
    current->Reminder = host_.CreateReminderTimer(notes_.sheet(current), intervalMs);
    added(current, current->Reminder);  // kept until it fires
    current = nullptr;
}

PageInfo* ReminderStore::bringUp(std::uint64_t timerId) {
    PageInfo*& current = notes_.CurrentEntry;
    PageInfo* found = nullptr;
    for (int i = notes_.NoteList.size() - 1; i >= 0; --i) {
        current = notes_.NoteList.at(i);
        if (!current->IsText && current->Browser) {
            // Reloaded by making it anew at the note's own address. A view that was
            // never made is made when its tab is first shown. Text notes, edits and
            // all, are left as they are. A view whose page shows a dialog has the
            // dialog closed and is made anew once the dialog's loop has returned.
            if (NoteBook::dialogsUnder(current->Browser, /*end=*/true))
                notes_.replaceWebViewLater(current);
            else
                notes_.replaceWebView(current);
        }
        if (current->Reminder && current->Reminder->id() == timerId) {
            found = current;
            break;
        }
    }
    current = nullptr;
    // An older reminder that no note refers to any more leaves the selected tab alone.
    PageInfo* front = found ? found : notes_.front();
    if (front && !front->IsText && !front->Browser) notes_.replaceWebView(front);
    if (found) notes_.showInFront(found);  // by its own sheet, wherever it is now
    return found;
}
