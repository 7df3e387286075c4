#pragma once
// The note tabs and their pages. Qt's tab bar lays out every tab again at each insertion
// and builds every tab's style option at each paint, so a registry of thousands of notes
// made it slow to fill and to hover. This strip measures a caption when it is first laid
// out, lays out and paints only the tabs in view, and draws them through the style
// exactly as Qt's tab widget does. A tab's page is made when it is first needed.
#include <QAccessible>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QStackedWidget;
class QStyleOptionTab;
class QStyleOptionTabWidgetFrame;
class QToolButton;

class NoteTabStrip : public QWidget {
    Q_OBJECT
public:
    explicit NoteTabStrip(QWidget* parent = nullptr);

    int count() const { return int(tabs_.size()); }
    int addTab(const QString& text);
    // Adds n tabs whose captions come from the caption source, asked only for the tabs
    // laid out, painted or named to a screen reader.
    void addTabs(int n);
    void setCaptionSource(std::function<QString(int)> source) { captionOf_ = std::move(source); }
    void removeTab(int index);
    QString tabText(int index) const;
    void setTabText(int index, const QString& text);
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    // Where tab index is drawn now (scrolled), in the strip's coordinates.
    QRect tabRect(int index) const;
    int tabAt(const QPoint& pos) const;
    // How many captions, from the left, have been measured (the rest are not looked at).
    int measuredTabs() const { return int(left_.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void initStyleOption(QStyleOptionTab* option, int index) const;

signals:
    void currentChanged(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
#if QT_CONFIG(wheelevent)
    void wheelEvent(QWheelEvent* event) override;
#endif

private:
    struct Tab {
        QString text;    // its caption: its own, or the source's once laid out
        int width = -1;  // measured when first laid out
        bool sourced = false;  // the caption source names it
    };
    void initBasicStyleOption(QStyleOptionTab* option, int index) const;
    void tellScreenReaders(QAccessible::Event what, int index);
    // Measures the captions from the left until their right edge passes x (or all are).
    void measureUpTo(qint64 x) const;
    void measureAll() const { measureUpTo(std::numeric_limits<qint64>::max()); }
    void measureIndex(int index) const;
    qint64 measuredEnd() const;  // right edge of the last measured tab
    void forgetSizes();
    // The tab's place before scrolling.
    QRect layoutRect(int index) const;
    int tabHeight() const;
    bool overflowing() const;  // wider than the strip
    void layoutTabs();
    void refresh();  // after a change of the tabs: laid out now if shown, else when shown
    QRect normalizedScrollRect(int index = 0) const;
    void makeVisible(int index);
    void scrollTabs();
    void setCurrentNext(int offset);
    int firstIndexReaching(int x) const;  // first tab whose right edge is past x

    std::vector<Tab> tabs_;
    std::function<QString(int)> captionOf_;
    mutable std::vector<qint64> left_;  // left edge of tab i, for the measured tabs
    mutable int height_ = -1;
    int current_ = -1;
    int pressed_ = -1;
    int scrollOffset_ = 0;
    QRect hoverRect_;
    QPoint accumulatedAngleDelta_;
    QToolButton* leftB_ = nullptr;
    QToolButton* rightB_ = nullptr;
    bool layoutDirty_ = true;
};

class PageControl : public QWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);
    ~PageControl() override;

    // Adds a tab; its page is made when first asked for (widget(), currentWidget()) or
    // shown. Returns its index.
    int addTab(const QString& text);
    // Adds n tabs named by the strip's caption source (see NoteTabStrip::addTabs).
    void addTabs(int n);
    // Removes the tab; its page, if made, is handed back to the caller, as Qt's tab widget
    // does. The tab after it (or before it, for the last) comes to the front first if it
    // was the current one; no other page shows.
    void removeTab(int index);
    int count() const { return strip_->count(); }
    QString tabText(int index) const { return strip_->tabText(index); }
    void setTabText(int index, const QString& text);
    int currentIndex() const { return strip_->currentIndex(); }
    void setCurrentIndex(int index) { strip_->setCurrentIndex(index); }
    // The tab's page, made now if it was not yet.
    QWidget* widget(int index);
    QWidget* currentWidget() { return widget(currentIndex()); }
    // A page that was made, by its tab's index; -1 when it is none of ours.
    int indexOf(const QWidget* page) const;
    void setCurrentWidget(QWidget* page) { setCurrentIndex(indexOf(page)); }
    NoteTabStrip* tabBar() const { return strip_; }

signals:
    void currentChanged(int index);
    // A page was just made for tab index.
    void pageMade(int index, QWidget* page);
    // Tab index's page was destroyed by someone else (its views with it); the tab stays,
    // and a new page is made when it is next shown.
    void pageLost(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // To the next (1) or previous (-1) tab, wrapping round.
    void stepPage(int step);
    void initStyleOption(QStyleOptionTabWidgetFrame* option) const;
    void setUpLayout();
    void showCurrent();
    void onCurrentChanged(int index);
    void onPageDestroyed(QObject* page);

    NoteTabStrip* strip_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::vector<QWidget*> pages_;  // by tab; null until made
    QRect panelRect_;
};
