#pragma once
// A note's tab page. It makes the note's view itself when it is shown, so that a tab
// that becomes current in any way (the first one added, signals blocked or not) has
// its memo or browser.
#include <QWidget>

#include <functional>

class NoteSheet : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Run at every showing of the page; makes the view when there is none yet.
    std::function<void()> shown;

protected:
    void showEvent(QShowEvent* event) override;
};
