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

PageInfo* ReminderStore::bringUp(std::uint64_t timerId, QStringList* viewErrors) {
    // The reminder names its note; the note's own latest timer says nothing of which
    // of its reminders this is.
    PageInfo* target = nullptr;
    for (const Pending& p : pending_) {
        if (p.id != timerId) continue;
        int last = -1;  // the last of that name
        std::string scratch;
        for (int i = 0; i < notes_.NoteList.size(); ++i)
            if (qv::sameNoteName(notes_.NoteList.nameBytesAt(i, scratch), p.stored.note)) last = i;
        if (last >= 0) target = notes_.NoteList.at(last);
        break;
    }
    QList<PageInfo*> refused;
    auto makeView = [&](PageInfo* entry, bool later) {
        try {
            if (later)
                notes_.replaceWebViewLater(entry);
            else
                notes_.replaceWebView(entry);
        } catch (const UserError& e) {
            refused << entry;
            if (viewErrors) *viewErrors << e.message();
        }
    };
    PageInfo*& current = notes_.CurrentEntry;
    for (int i = notes_.NoteList.size() - 1; i >= 0; --i) {
        if (!notes_.NoteList.made(i)) continue;  // no view was made for a note never made
        current = notes_.NoteList.made(i);
        if (!current->IsText && current->Browser) {
            // Reloaded by making it anew at the note's own address. A view that was
            // never made is made when its tab is first shown. Text notes, edits and
            // all, are left as they are. A view whose page shows a dialog has the
            // dialog closed and is made anew once the dialog's loop has returned.
            makeView(current, NoteBook::dialogsUnder(current->Browser, /*end=*/true));
        }
        if (current == target) break;
    }
    current = nullptr;
    // A reminder whose note is gone leaves the selected tab alone.
    PageInfo* front = target ? target : notes_.front();
    if (front && !front->IsText && !front->Browser && !refused.contains(front)) makeView(front, false);
    if (target) {
        // By its own sheet, wherever it is now; a view that just failed is not tried
        // again as its tab shows.
        if (refused.contains(target))
            notes_.showInFrontWithoutView(target);
        else
            notes_.showInFront(target);
    }
    return target;
}
