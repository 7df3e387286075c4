#pragma once
// The note tabs. Qt's tab bar lays out every tab again at each insertion and asks each
// tab for its size while doing so; remembering the sizes, tab by tab, keeps that step
// cheap when a registry holds many notes.
#include <QSize>
#include <QString>
#include <QTabBar>
#include <QTabWidget>

#include <vector>

class NoteTabBar : public QTabBar {
    Q_OBJECT
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override;
    void changeEvent(QEvent* event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    struct Measured {
        QString text;
        QSize size;
    };
    mutable std::vector<Measured> sizes_;  // one per tab, by index
};

class PageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);
};
