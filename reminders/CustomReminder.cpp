// The custom reminder command: hours, minutes and seconds from the dialog.
#include "app/Unit1.h"
#include "reminders/Unit2.h"

void TForm1::N2Click() {
    TForm2* dialog = form2();
    if (!dialog) return;
    if (dialog->isVisible()) {  // chosen again from the tray while the dialog is up
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    // Closed in any other way than by "確定": no reminder. The note is the one whose
    // tab is selected when the dialog goes away.
    if (!dialog->runModal()) return;
    startReminderOnSelectedNote();
}
