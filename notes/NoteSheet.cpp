// A note's tab page, which tells when it first shows.
#include "notes/NoteSheet.h"

#include <QShowEvent>

void NoteSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && shown) shown();
}
