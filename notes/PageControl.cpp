#include "notes/PageControl.h"

#include <QEvent>

QSize NoteTabBar::tabSizeHint(int index) const {
    if (index < 0 || size_t(index) >= sizes_.size()) return QTabBar::tabSizeHint(index);
    Measured& m = sizes_[size_t(index)];
    const QString text = tabText(index);  // also the shortened text Qt measures for the minimum
    if (!m.size.isValid() || m.text != text) {
        m.size = QTabBar::tabSizeHint(index);
        m.text = text;
    }
    return m.size;
}

void NoteTabBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        for (Measured& m : sizes_) m.size = QSize();
    QTabBar::changeEvent(event);
}

void NoteTabBar::tabInserted(int index) {
    sizes_.insert(sizes_.begin() + qBound(0, index, int(sizes_.size())), Measured{});
    QTabBar::tabInserted(index);
}

void NoteTabBar::tabRemoved(int index) {
    if (index >= 0 && size_t(index) < sizes_.size()) sizes_.erase(sizes_.begin() + index);
    QTabBar::tabRemoved(index);
}

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) { setTabBar(new NoteTabBar(this)); }
