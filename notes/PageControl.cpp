// The tab strip whose pages are made as they are shown.
#include "notes/PageControl.h"

#include "notes/NoteSheet.h"
#include "platform/QuietFocus.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QShortcut>
#include <QWindow>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <limits>


// ---------------------------------------------------------------------------------------
// What a screen reader hears: the strip as a list of page tabs, each by its caption.

namespace {

// A caption as shown: "&&" is one '&', a single '&' marks a letter and is not shown.
QString shownCaption(const QString& text) {
    // Steps over one '&' and copies whatever follows it, so "A&&B" gives "A&B" and "&Open" gives
    // "Open". An '&' with nothing after it is dropped: "x&" gives "x".
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        else if (text[i] == '&') continue;
        out += text[i];
    }
    return out;
}

// One tab as a screen reader's object. There is no QObject behind a tab, so it holds the strip and
// an index and reads caption, place and state from the strip when asked. The index is kept right
// by StripAccessible::shift as tabs come and go; the guarded pointer makes the object invalid once
// the strip is gone.
class TabAccessible : public QAccessibleInterface {
public:
    TabAccessible(NoteTabStrip* strip, int index) : strip_(strip), index_(index) {}
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    // Only the upper end is tested: StripAccessible::child refuses negative indexes and shift does
    // not move one below zero.
    bool isValid() const override { return strip_ && index_ < strip_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return strip_ ? strip_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(strip_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return QString();
        if (t == QAccessible::Name) return shownCaption(strip_->tabText(index_));
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return QRect();
        // tabRect is in the strip's own coordinates with the scrolling taken off, so mapping its
        // corner gives the place on screen. Asking for a far tab measures the row up to it.
        const QRect r = strip_->tabRect(index_);
        return QRect(strip_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) return st;
        st.selectable = true;
        st.focusable = true;
        st.selected = strip_->currentIndex() == index_;
        st.focused = st.selected && strip_->hasFocus();
        // A tab scrolled out of the strip's rectangle is reported as both invisible and off
        // screen, though it can still be selected.
        st.invisible = !strip_->isVisible() || !strip_->rect().intersects(strip_->tabRect(index_));
        st.offscreen = st.invisible;
        return st;
    }

private:
    QPointer<NoteTabStrip> strip_;
    int index_;
};

// The strip's own object, which makes an object for a tab when one is first asked for. children_
// maps a tab's index to the id Qt registered it under, so its keys must follow the tabs:
// tabInserted and tabRemoved have to be told of each change while accessibility is active.
class StripAccessible : public QAccessibleWidget {
public:
    explicit StripAccessible(NoteTabStrip* strip) : QAccessibleWidget(strip, QAccessible::PageTabList) {}
    ~StripAccessible() override {
        // Registered interfaces live in Qt's cache and not in this object's child tree, so they
        // are deleted by id here.
        for (QAccessible::Id id : std::as_const(children_)) QAccessible::deleteAccessibleInterface(id);
    }
    NoteTabStrip* strip() const { return static_cast<NoteTabStrip*>(object()); }
    // The row is named after the note in front, so that coming to it says which one is.
    QString text(QAccessible::Text t) const override {
        // A name set on the strip explicitly goes before the front note's caption. With no current
        // tab the index is -1 and tabText gives an empty string.
        if (t == QAccessible::Name && strip()->accessibleName().isEmpty())
            return strip()->tabText(strip()->currentIndex());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return strip()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= strip()->count()) return nullptr;
        // The id is looked up again rather than a pointer being kept: if Qt no longer has the
        // interface, a new one is made below and takes over the entry.
        if (const auto it = children_.constFind(index); it != children_.cend())
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*it)) return iface;
        auto* iface = new TabAccessible(strip(), index);
        children_.insert(index, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = children_.cbegin(); it != children_.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int i = strip()->tabAt(strip()->mapFromGlobal(QPoint(x, y)));
        return i >= 0 ? child(i) : nullptr;
    }
    // The tabs as they are now: each one keeps its interface (and its place in a screen
    // reader's tree) when the tabs before it come or go; a removed tab's goes.
    void tabInserted(int index) { shift(index, 1); }
    void tabRemoved(int index) {
        // The removed tab's entry must go before the shift, or the tab after it would be moved
        // onto a key still in use. With tab 2 removed, keys 3 and 4 become 2 and 3. A tab never
        // asked for has no entry, and then only the shift is done.
        if (const auto it = children_.find(index); it != children_.end()) {
            const QAccessible::Id id = it.value();
            children_.erase(it);
            QAccessible::deleteAccessibleInterface(id);
        }
        shift(index + 1, -1);
    }

private:
    void shift(int from, int by) {
        // Keys cannot be changed while the hash is walked, so a second one is filled and swapped
        // in. Ids are carried over unchanged, which is what lets a screen reader go on holding the
        // same tab; an entry at or after from whose interface is gone is left out.
        QHash<int, QAccessible::Id> moved;
        for (auto it = children_.cbegin(); it != children_.cend(); ++it) {
            if (it.key() < from) {
                moved.insert(it.key(), it.value());
                continue;
            }
            if (auto* tab = static_cast<TabAccessible*>(QAccessible::accessibleInterface(it.value()))) {
                tab->setIndex(it.key() + by);
                moved.insert(it.key() + by, it.value());
            }
        }
        children_.swap(moved);
    }

    mutable QHash<int, QAccessible::Id> children_;
};

// Qt offers each installed factory the class name of the object it needs an interface for; null
// means "not mine" and lets the others try. The match is by name, so renaming the class, or
// putting it in a namespace, means changing the string too.
QAccessibleInterface* stripAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("NoteTabStrip") && object && object->isWidgetType())
        return new StripAccessible(static_cast<NoteTabStrip*>(object));
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The strip

NoteTabStrip::NoteTabStrip(QWidget* parent) : QWidget(parent) {
    // A function's static is set up once, so the factory is installed with the first strip and not
    // again with later ones. installFactory returns nothing, hence the comma to give the bool a
    // value.
    static const bool factory = (QAccessible::installFactory(stripAccessible), true);
    Q_UNUSED(factory);
    setObjectName(QStringLiteral("NoteTabStrip"));
    leftB_ = new QToolButton(this);
    leftB_->setObjectName(QStringLiteral("ScrollLeftButton"));
    // Holding the button down repeats clicked, and each click runs scrollTabs for one more tab.
    leftB_->setAutoRepeat(true);
    leftB_->hide();
    rightB_ = new QToolButton(this);
    rightB_->setObjectName(QStringLiteral("ScrollRightButton"));
    rightB_->setAutoRepeat(true);
    rightB_->hide();
    connect(leftB_, &QToolButton::clicked, this, &NoteTabStrip::scrollTabs);
    connect(rightB_, &QToolButton::clicked, this, &NoteTabStrip::scrollTabs);
    leftB_->setAccessibleName(QStringLiteral("向左捲動"));
    rightB_->setAccessibleName(QStringLiteral("向右捲動"));
    // The strip takes focus by the Tab key and not by a click, so clicking a tab does not by
    // itself pull the focus out of the note.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Called after any change to the tabs or their sizes. A hidden strip only notes that its layout is
// stale, and showEvent catches up, so filling a long list before the window shows measures nothing
// here. updateGeometry is called in both cases because the size hint may have changed.
void NoteTabStrip::refresh() {
    if (isVisible()) {
        layoutTabs();
        makeVisible(current_);
        update();
    } else {
        layoutDirty_ = true;
    }
    updateGeometry();
}

// A screen reader keeps its own copy of the tree: each tab that comes, goes or is
// renamed is told, or it goes on reading the old list.
void NoteTabStrip::tellScreenReaders(QAccessible::Event what, int index) {
#if QT_CONFIG(accessibility)
    if (!QAccessible::isActive()) return;
    auto* list = static_cast<StripAccessible*>(QAccessible::queryAccessibleInterface(this));
    if (!list) return;
    // The index table is moved before the event goes out, since a screen reader may answer the
    // event by asking for the child at this index. For a removal the table is changed by removeTab
    // itself, after the event.
    if (what == QAccessible::ObjectCreated) list->tabInserted(index);
    QAccessibleEvent event(this, what);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
#else
    Q_UNUSED(what);
    Q_UNUSED(index);
#endif
}

int NoteTabStrip::addTab(const QString& text) {
    // A width of -1 means not measured yet. A tab added at the end leaves the places in left_
    // valid, so nothing there is dropped.
    tabs_.push_back(Tab{text, -1});
    const int index = count() - 1;
    refresh();
    tellScreenReaders(QAccessible::ObjectCreated, index);
    // The first tab becomes the current one, which emits currentChanged from inside this call; the
    // owner's records must already have room for it.
    if (count() == 1) setCurrentIndex(index);
    return index;
}

void NoteTabStrip::removeTab(int index) {
    if (index < 0 || index >= count()) return;
    tellScreenReaders(QAccessible::ObjectDestroyed, index);  // while it is still there
    tabs_.erase(tabs_.begin() + index);
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive())
        if (auto* list = static_cast<StripAccessible*>(QAccessible::queryAccessibleInterface(this)))
            list->tabRemoved(index);
#endif
    // The places before the removed tab still hold; those from it on do not. With ten places known
    // and tab 3 removed, 0 to 2 stay. Widths are kept in the tabs, so the rest is only added up
    // again. This has to come before setCurrentIndex, which may lay the row out.
    if (left_.size() > size_t(index)) left_.resize(size_t(index));
    if (pressed_ == index) pressed_ = -1;
    if (index == current_) {
        // Cleared first, because setCurrentIndex does nothing when the index is the one it already
        // has, and the next tab has just taken over this number. When the last of five tabs goes,
        // index 4 is bounded to 3, the tab to its left.
        current_ = -1;
        if (count() > 0)
            setCurrentIndex(qBound(0, index, count() - 1));  // the tab to its right, as Qt's
        else
            emit currentChanged(-1);
    } else if (index < current_) {
        // The same tab stays in front under a number one lower, yet currentChanged is still
        // emitted. PageControl::removeTab blocks the strip's signals for this reason.
        setCurrentIndex(current_ - 1);
    }
    refresh();
    // The tabs after the removed one have moved, so the remembered rectangle may now lie over
    // another tab. Empty, it makes the next hover move look again.
    hoverRect_ = QRect();
}

void NoteTabStrip::addTabs(int n) {
    if (n <= 0) return;
    const int first = count();
    // These tabs start with a null caption and the sourced mark: tabText asks captionOf_ for it
    // when needed, and measureIndex then keeps it. Adding thousands of tabs therefore need not
    // read their captions.
    tabs_.resize(tabs_.size() + size_t(n), Tab{QString(), -1, true});
    refresh();
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive())
        for (int i = first; i < count(); ++i) tellScreenReaders(QAccessible::ObjectCreated, i);
#endif
    if (first == 0) setCurrentIndex(0);
}

QString NoteTabStrip::tabText(int index) const {
    if (index < 0 || index >= count()) return QString();
    const Tab& tab = tabs_[size_t(index)];
    // Null, not merely empty, is what marks a caption as not fetched yet. With no source set, the
    // null text itself is returned.
    return tab.sourced && tab.text.isNull() && captionOf_ ? captionOf_(index) : tab.text;
}

void NoteTabStrip::setTabText(int index, const QString& text) {
    if (index < 0 || index >= count()) return;
    // The given text now counts even if it is null, so the source is no longer asked for this tab.
    // Its place is dropped from left_ along with those after it, because measuredEnd adds the
    // width of the last placed tab and must never meet the -1 set here.
    tabs_[size_t(index)].text = text;
    tabs_[size_t(index)].sourced = false;
    tabs_[size_t(index)].width = -1;
    if (left_.size() > size_t(index)) left_.resize(size_t(index));
    refresh();
    tellScreenReaders(QAccessible::NameChanged, index);
}

void NoteTabStrip::setCurrentIndex(int index) {
    // Setting the same index again is silent, and an index out of range is ignored, so callers
    // such as mouseReleaseEvent may pass -1.
    if (current_ == index || index < 0 || index >= count()) return;
    current_ = index;
    update();
    if (!isVisible())
        layoutDirty_ = true;
    else
        makeVisible(index);
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        // The strip holds the keyboard focus for all its tabs, so a focus event for the tab is
        // sent only when the strip really has it; the selection event is sent in either case.
        if (hasFocus()) {
            QAccessibleEvent focusEvent(this, QAccessible::Focus);
            focusEvent.setChild(index);
            QAccessible::updateAccessibility(&focusEvent);
        }
        QAccessibleEvent selectionEvent(this, QAccessible::Selection);
        selectionEvent.setChild(index);
        QAccessible::updateAccessibility(&selectionEvent);
        QAccessibleEvent renamed(this, QAccessible::NameChanged);  // the row's name is the front note's
        QAccessible::updateAccessibility(&renamed);
    }
#endif
    // Emitted last, when the index and the scrolling are settled: a listener may ask the strip
    // about its tabs or change them.
    emit currentChanged(index);
}

void NoteTabStrip::initBasicStyleOption(QStyleOptionTab* option, int index) const {
    option->initFrom(this);
    // initFrom sets these two for the whole strip. They are taken off here and given back below
    // only to the tab that has them, or all the tabs would be drawn focused or hovered together.
    option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option->rect = tabRect(index);
    const bool isCurrent = index == current_;
    option->row = 0;
    if (index == pressed_) option->state |= QStyle::State_Sunken;
    if (isCurrent) option->state |= QStyle::State_Selected;
    if (isCurrent && hasFocus()) option->state |= QStyle::State_HasFocus;
    if (isActiveWindow()) option->state |= QStyle::State_Active;
    // Hovering is known by comparing rectangles, not indexes: a remembered rectangle that matches
    // no tab's present place lights none.
    if (option->rect == hoverRect_) option->state |= QStyle::State_MouseOver;
    option->shape = QTabBar::RoundedNorth;
    option->text = tabText(index);
    option->icon = QIcon();
    const int iconExtent = style()->pixelMetric(QStyle::PM_TabBarIconSize, nullptr, this);
    option->iconSize = QSize(iconExtent, iconExtent);
    option->leftButtonSize = QSize();
    option->rightButtonSize = QSize();
    option->documentMode = false;
    const int n = count();
    // Tells the style which neighbour is the selected one, so that it can join the edges. With tab
    // 2 current, tab 3 gets PreviousIsSelected and tab 1 gets NextIsSelected.
    if (index > 0 && index - 1 == current_)
        option->selectedPosition = QStyleOptionTab::PreviousIsSelected;
    else if (index + 1 < n && index + 1 == current_)
        option->selectedPosition = QStyleOptionTab::NextIsSelected;
    else
        option->selectedPosition = QStyleOptionTab::NotAdjacent;
    const bool first = index == 0;
    const bool last = index == n - 1;
    option->position = first ? (last ? QStyleOptionTab::OnlyOneTab : QStyleOptionTab::Beginning)
                             : (last ? QStyleOptionTab::End : QStyleOptionTab::Middle);
    option->features |= QStyleOptionTab::HasFrame;  // on a page control's frame
    option->tabIndex = index;
}

void NoteTabStrip::initStyleOption(QStyleOptionTab* option, int index) const {
    // An index out of range leaves the option as it was. normalizedScrollRect relies on this when
    // there is no current tab.
    if (!option || index < 0 || index >= count()) return;
    initBasicStyleOption(option, index);
    // The room for the text is asked of the style only once the option is filled, since it may
    // depend on the tab's shape and state. The text is shortened for drawing only; measureIndex
    // works from the full caption.
    const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, option, this);
    const auto elide = Qt::TextElideMode(style()->styleHint(QStyle::SH_TabBar_ElideMode, nullptr, this));
    option->text = fontMetrics().elidedText(option->text, elide, textRect.width(), Qt::TextShowMnemonic);
}

// Fills the cached width of one tab, and so writes to tabs_ from a const method. It costs a
// caption and several style calls, which is why the callers measure no more of the row than they
// need.
void NoteTabStrip::measureIndex(int index) const {
    Tab& tab = const_cast<Tab&>(tabs_[size_t(index)]);
    // A caption from the source is kept once its tab is laid out: it is drawn again.
    if (tab.sourced && tab.text.isNull()) tab.text = tabText(index);
    // Filled by hand and not by initBasicStyleOption: that one asks for tabRect, which needs this
    // very tab's width and would come straight back here.
    QStyleOptionTab opt;
    opt.initFrom(this);
    opt.shape = QTabBar::RoundedNorth;
    opt.text = tabText(index);
    opt.features |= QStyleOptionTab::HasFrame;
    opt.tabIndex = index;
    const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, this);
    const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, this);
    const QFontMetrics fm = fontMetrics();
    const int textWidth = fm.size(Qt::TextShowMnemonic, opt.text).width();
    const QSize csz(textWidth + hframe, fm.height() + vframe);
    const QSize size = style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, csz, this);
    tab.width = size.width();
    // The row is as high as the highest tab measured so far. It can grow as more tabs are measured
    // and shrinks only through forgetSizes.
    height_ = qMax(height_, size.height());
}

// Where the measured part of the row ends, which is also where the next tab will start; zero when
// nothing is placed. It is the end of the whole row only when left_ is as long as tabs_.
qint64 NoteTabStrip::measuredEnd() const {
    return left_.empty() ? qint64(0) : left_.back() + tabs_[left_.size() - 1].width;
}

// left_ holds the left edges of the first tabs without a gap, and this extends it until its end
// lies past x or the tabs run out. With tabs 100 wide and x = 250 it places 0, 100 and 200 and
// stops, as the end is then 300. For x = 300 it places one more, since an end equal to x goes on.
void NoteTabStrip::measureUpTo(qint64 x) const {
    if (height_ < 0 && !tabs_.empty()) measureIndex(0);
    // at least one tab, so that the row's end is known to lie past the first
    while (left_.size() < tabs_.size() && (left_.empty() || measuredEnd() <= x)) {
        const qint64 at = measuredEnd();
        const size_t i = left_.size();
        // A width outlives a cut of left_, so after a removal or a rename the tabs that did not
        // change are placed again without being measured.
        if (tabs_[i].width < 0) measureIndex(int(i));
        left_.push_back(at);
    }
}

// For when the style or the font changes: widths, places and height go together, as the places are
// sums of the widths.
void NoteTabStrip::forgetSizes() {
    for (Tab& t : tabs_) t.width = -1;
    left_.clear();
    height_ = -1;
}

int NoteTabStrip::tabHeight() const {
    if (height_ < 0 && !tabs_.empty()) measureIndex(0);
    return qMax(height_, 0);
}

QRect NoteTabStrip::layoutRect(int index) const {
    // Gives a place in the row, before scrolling. The loop measures up to its own end each time,
    // and since measureUpTo goes on while the end is equal to x, each round places at least one
    // more tab and the loop comes to an end.
    if (index < 0 || index >= count()) return QRect();
    while (left_.size() <= size_t(index)) measureUpTo(measuredEnd());
    return QRect(int(left_[size_t(index)]), 0, tabs_[size_t(index)].width, tabHeight());
}

QRect NoteTabStrip::tabRect(int index) const {
    if (index < 0 || index >= count()) return QRect();
    // From the row's coordinates to the strip's. The offset may be negative: at -20 the first tab
    // is drawn from x = 20, clear of a scroll button on the left.
    return layoutRect(index).translated(-scrollOffset_, 0);
}

int NoteTabStrip::firstIndexReaching(int x) const {
    // Takes a place in the row. With edges 0, 100 and 200, x = 150 finds 200 as the first edge
    // beyond it and so gives tab 1. An x before the row gives 0 and one past its end gives the
    // last tab, so a caller that needs a real hit must check the rectangle.
    measureUpTo(x);
    // the last tab starting at or before x
    auto it = std::upper_bound(left_.begin(), left_.end(), qint64(x));
    if (it == left_.begin()) return 0;
    return int(it - left_.begin()) - 1;
}

int NoteTabStrip::tabAt(const QPoint& pos) const {
    if (current_ >= 0 && tabRect(current_).contains(pos)) return current_;
    // With a negative offset there is bare strip left of the first tab; a point there belongs to
    // none.
    if (tabs_.empty() || pos.x() + scrollOffset_ < 0) return -1;
    const int i = firstIndexReaching(pos.x() + scrollOffset_);
    // The check drops points past the row's end or below the tabs, for which the search still
    // names a tab.
    return tabRect(i).contains(pos) ? i : -1;
}

bool NoteTabStrip::overflowing() const {
    // Measuring stops either past width() or at the row's true end, so the comparison is right
    // without knowing how long the whole row is.
    measureUpTo(width());
    return measuredEnd() > width();
}

QSize NoteTabStrip::sizeHint() const {
    if (tabs_.empty()) return QSize();
    // Beyond the width it could be given, the rest of the row does not change the layout.
    const int room = parentWidget() ? parentWidget()->width() : width();
    measureUpTo(room);
    const qint64 end = measuredEnd();
    // Held to half of the largest int, so that a very wide row still fits the type and sums made
    // with the hint have room.
    return QSize(int(qMin<qint64>(end, std::numeric_limits<int>::max() / 2)), tabHeight());
}

QSize NoteTabStrip::minimumSizeHint() const {
    return QSize(rightB_->sizeHint().width() * 2 + 75, sizeHint().height());
}

// The part of the strip, in its own coordinates, where tabs can be seen whole: without the scroll
// buttons and, where the row goes on, without the tear marks. index is the tab the caller wants to
// show; the first needs no tear on its left and the last none on its right.
QRect NoteTabStrip::normalizedScrollRect(int index) const {
    // isHidden tells what was set on the button itself and does not depend on the strip being on
    // screen, so this also works before the window shows.
    if (leftB_->isHidden()) return rect();
    QStyleOptionTab opt;
    initStyleOption(&opt, current_);
    opt.rect = rect();
    const QRect leftRect = style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &opt, this);
    const QRect rightRect = style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &opt, this);
    const QRect tearLeft = style()->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &opt, this);
    const QRect tearRight = style()->subElementRect(QStyle::SE_TabBarTearIndicatorRight, &opt, this);
    int leftEdge, rightEdge;
    // The style decides where the buttons go: both at the left, both at the right, or one at each
    // end. The tabs get what remains.
    const bool leftOnLeft = leftRect.x() < width() / 2;
    const bool rightOnLeft = rightRect.x() < width() / 2;
    if (leftOnLeft && rightOnLeft) {
        leftEdge = rightRect.right() + 1;
        rightEdge = width();
    } else if (!leftOnLeft && !rightOnLeft) {
        leftEdge = 0;
        rightEdge = leftRect.left();
    } else {
        leftEdge = leftRect.right() + 1;
        rightEdge = rightRect.left();
    }
    if (tabs_.empty()) return {};
    // Whether the row ends exactly at rightEdge: only the tabs up to there need measuring.
    const qint64 wantEnd = qint64(rightEdge) + scrollOffset_;
    measureUpTo(wantEnd);
    const bool allMeasured = left_.size() == tabs_.size();
    const qint64 end = measuredEnd();
    // A row that stops exactly at the edge has nothing cut off. With the edge at 380 and the row
    // scrolled by 220, a row 600 long ends there and gets no tear; one that goes on does.
    const bool endsThere = allMeasured && end == wantEnd;
    const bool tearLeftVisible = index != 0 && leftEdge != -scrollOffset_;
    const bool tearRightVisible = index != count() - 1 && !endsThere;
    if (tearLeftVisible && !tearLeft.isNull()) leftEdge = tearLeft.right() + 1;
    if (tearRightVisible && !tearRight.isNull()) rightEdge = tearRight.left();
    return QRect(leftEdge, 0, rightEdge - leftEdge, height());
}

// Settles whether the scroll buttons are needed and where they stand. Its callers follow it with
// makeVisible, which sets the offset and enables the buttons for the real position; the states set
// here are only for a row at its start.
void NoteTabStrip::layoutTabs() {
    layoutDirty_ = false;
    if (!tabs_.empty() && overflowing()) {
        const QRect scrollRect = normalizedScrollRect(0);
        QStyleOption opt;
        opt.initFrom(this);
        QRect leftRect = style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &opt, this);
        QRect rightRect = style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &opt, this);
        const int buttonWidth = style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, &opt, this);
        leftRect.setWidth(buttonWidth);
        // setX moves the left edge and keeps the right one, so the button stays against the right
        // side of its area. With right() at 299 and a width of 16 it runs from 284 to 299.
        rightRect.setX(rightRect.right() + 1 - buttonWidth);
        rightRect.setWidth(buttonWidth);
        leftB_->setArrowType(Qt::LeftArrow);
        rightB_->setArrowType(Qt::RightArrow);
        leftB_->setGeometry(leftRect);
        leftB_->setEnabled(false);
        leftB_->show();
        rightB_->setGeometry(rightRect);
        measureUpTo(qint64(scrollRect.x()) + scrollRect.width() - scrollRect.left());
        const qint64 last = measuredEnd();
        rightB_->setEnabled(last + scrollRect.left() > scrollRect.x() + scrollRect.width());
        rightB_->show();
    } else {
        rightB_->hide();
        leftB_->hide();
        // The whole row fits, so an offset left from a longer row would only push tabs out of
        // view.
        scrollOffset_ = 0;
    }
}

// Scrolls as little as it can to bring a tab wholly into view, then enables the buttons to match.
// Say a strip is 300 wide, the view runs from 20 to 279 with no tears, and six tabs are 100 wide.
// From offset 0, tab 3 ends at 399, past 279, so the offset becomes 120 and the tab is drawn from
// 180 to 279.
void NoteTabStrip::makeVisible(int index) {
    if (index < 0 || index >= count()) return;
    const QRect rectInRow = layoutRect(index);
    const int oldScrollOffset = scrollOffset_;
    const int available = width();
    const int tabStart = rectInRow.left();
    const int tabEnd = rectInRow.right();
    // Every comparison below is with places up to about a strip's width past the tab or
    // the scrolled view; the row's true end matters only when it lies within that.
    const qint64 bound = qint64(qMax(tabEnd, scrollOffset_)) + available + 2;
    measureUpTo(bound);
    const qint64 rowEnd = measuredEnd();
    const int lastTabEnd = int(qMin<qint64>(rowEnd, bound + 1)) - 1;
    // Both rectangles are taken with the old offset, before it is changed below, because the tear
    // marks depend on it.
    const QRect scrollRect = normalizedScrollRect(index);
    const QRect entireScrollRect = normalizedScrollRect(0);
    const int scrolledTabBarStart = qMax(1, scrollRect.left() + scrollOffset_);
    const int scrolledTabBarEnd = qMin(lastTabEnd - 1, scrollRect.right() + scrollOffset_);
    // Four cases in order: the row fits; the tab starts left of the view; it ends right of it; or
    // the tab is in view but the row's end has come inside the strip, as after a removal, and the
    // row is drawn back to fill the gap.
    if (available >= lastTabEnd)
        scrollOffset_ = 0;
    else if (tabStart < scrolledTabBarStart)
        scrollOffset_ = tabStart - scrollRect.left();
    else if (tabEnd > scrolledTabBarEnd)
        scrollOffset_ = qMax(0, tabEnd - scrollRect.right());
    else if (scrollOffset_ + entireScrollRect.width() > lastTabEnd + 1)
        scrollOffset_ = qMax(0, lastTabEnd - entireScrollRect.width() + 1);
    // The row is at its start when the first tab touches the view's left edge, which is offset -20
    // for a view starting at 20. That is why the test is against -left() and not zero.
    leftB_->setEnabled(scrollOffset_ > -scrollRect.left());
    rightB_->setEnabled(scrollOffset_ < lastTabEnd - scrollRect.right());
    if (oldScrollOffset != scrollOffset_) update();
}

void NoteTabStrip::scrollTabs() {
    // Moved into the row's coordinates, to be compared with layoutRect. Which way to scroll is
    // read from sender(), so this does something only when called through a button's signal.
    const QRect scrollRect = normalizedScrollRect().translated(scrollOffset_, 0);
    if (sender() == leftB_) {
        // the last tab that starts left of the view
        const int i = firstIndexReaching(scrollRect.left() - 1);
        if (i >= 0 && layoutRect(i).left() < scrollRect.left()) makeVisible(i);
    } else if (sender() == rightB_) {
        // the first tab that ends right of the view
        measureUpTo(scrollRect.right() + 1);
        int i = firstIndexReaching(scrollRect.right());
        for (; i < count(); ++i) {
            const QRect r = layoutRect(i);
            // A tab that starts at or before the offset is passed over even if it runs past the
            // right edge; otherwise one wider than the view could be found again at each click and
            // hold the row there.
            if (r.right() > scrollRect.right() && r.left() > scrollOffset_) {
                makeVisible(i);
                return;
            }
        }
    }
}

void NoteTabStrip::setCurrentNext(int offset) {
    // Stops at both ends of the row, unlike PageControl::stepPage, which goes round.
    const int index = current_ + offset;
    if (offset != 0 && index >= 0 && index < count()) setCurrentIndex(index);
}

bool NoteTabStrip::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverMove:
    case QEvent::HoverEnter: {
        const QPoint pos = static_cast<QHoverEvent*>(event)->position().toPoint();
        // Moves within the remembered tab cost nothing. On leaving it, both the old and the new
        // tab are repainted, as each changes its look.
        if (!hoverRect_.contains(pos)) {
            if (hoverRect_.isValid()) update(hoverRect_);
            const int i = tabAt(pos);
            hoverRect_ = i >= 0 ? tabRect(i) : QRect();
            if (hoverRect_.isValid()) update(hoverRect_);
        }
        return true;
    }
    case QEvent::HoverLeave:
        if (hoverRect_.isValid()) update(hoverRect_);
        hoverRect_ = QRect();
        // A part of a wheel step gathered over the strip is not carried to the next visit.
        accumulatedAngleDelta_ = QPoint();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void NoteTabStrip::resizeEvent(QResizeEvent*) {
    // Has to come before layoutTabs, which clears the flag.
    if (layoutDirty_) updateGeometry();
    layoutTabs();
    makeVisible(current_);
}

void NoteTabStrip::showEvent(QShowEvent*) {
    if (layoutDirty_) {
        layoutTabs();
        makeVisible(current_);
        update();
        updateGeometry();
    }
    // With no tabs this does nothing, as setCurrentIndex refuses 0 when the count is 0.
    if (current_ < 0 || current_ >= count())
        setCurrentIndex(0);
    else
        makeVisible(current_);
}

void NoteTabStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        forgetSizes();
        refresh();
    }
    QWidget::changeEvent(event);
}

// Draws the tabs in view, then the selected one, then the tears. The work depends on the strip's
// width and the selected tab's place rather than on the length of the row.
void NoteTabStrip::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    const int selected = current_;
    const QRect scrollRect = normalizedScrollRect();

    if (leftB_->isVisible() || rightB_->isVisible()) {
        QStyleOption opt;
        opt.initFrom(this);
        QRegion buttonRegion;
        if (leftB_->isVisible()) buttonRegion |= style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &opt, this);
        if (rightB_->isVisible())
            buttonRegion |= style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &opt, this);
        // The scroll buttons are widgets of their own; the clip keeps tabs from being drawn in the
        // area the style sets aside for them.
        if (!buttonRegion.isEmpty()) p.setClipRegion(QRegion(rect()) - buttonRegion);
    }
    if (tabs_.empty()) return;

    // Only the tabs in view; a tab partly hidden at either edge gets the style's tear.
    const qint64 viewLeft = scrollOffset_;
    const qint64 viewRight = qint64(scrollOffset_) + width();
    measureUpTo(qMax<qint64>(viewRight, qint64(scrollRect.right()) + scrollOffset_) + 1);
    // The offset is negative when the first tab stands clear of a left button, and the row itself
    // starts at zero.
    const int first = firstIndexReaching(int(qMax<qint64>(viewLeft, 0)));
    const qint64 cutLeftAt = qint64(scrollRect.left()) + scrollOffset_;
    const qint64 cutRightAt = qint64(scrollRect.right()) + scrollOffset_;
    int cutLeft = -1;
    // The last tab that starts left of the view. With edges 0, 100 and 200 and the view from 150,
    // the first edge not before it is number 2, so tab 1 is the one cut.
    if (!left_.empty() && left_.front() < cutLeftAt)
        cutLeft = int(std::lower_bound(left_.begin(), left_.end(), cutLeftAt) - left_.begin()) - 1;
    int cutRight = -1;
    {
        const bool allMeasured = left_.size() == tabs_.size();
        const qint64 end = measuredEnd();
        if (!allMeasured) {
            // The row goes on past the view: the tab cut at its edge, already measured (the
            // last tab's would measure every caption of the row at each paint).
            cutRight = firstIndexReaching(int(qMin<qint64>(cutRightAt, std::numeric_limits<int>::max())));
        } else {
            const qint64 lastLeft = left_.back();
            if (lastLeft >= cutLeftAt && end - 1 > cutRightAt) cutRight = count() - 1;
        }
    }

    for (int i = first; i < count() && size_t(i) < left_.size() && left_[size_t(i)] <= viewRight; ++i) {
        if (i == selected) continue;
        QStyleOptionTab tabOption;
        initStyleOption(&tabOption, i);
        if (tabOption.rect.right() < 0 || tabOption.rect.left() > width()) continue;
        p.drawControl(QStyle::CE_TabBarTab, tabOption);
    }
    // Drawn after the others, so that a style that makes the selected tab larger can let it cover
    // its neighbours' edges.
    if (selected >= 0) {
        QStyleOptionTab tabOption;
        initStyleOption(&tabOption, selected);
        if (tabOption.rect.right() >= 0 && tabOption.rect.left() <= width()) p.drawControl(QStyle::CE_TabBarTab, tabOption);
    }
    if (leftB_->isVisible() && cutLeft >= 0) {
        QStyleOptionTab cut;
        initStyleOption(&cut, cutLeft);
        // The tear takes its look from the cut tab's option but its place from the strip, so the
        // rectangle is first set to the whole strip for the style to find the edge in.
        cut.rect = rect();
        cut.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &cut, this);
        p.drawPrimitive(QStyle::PE_IndicatorTabTearLeft, cut);
    }
    if (rightB_->isVisible() && cutRight >= 0) {
        QStyleOptionTab cut;
        initStyleOption(&cut, cutRight);
        cut.rect = rect();
        cut.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorRight, &cut, this);
        p.drawPrimitive(QStyle::PE_IndicatorTabTearRight, cut);
    }
}

void NoteTabStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = tabAt(event->position().toPoint());
    if (pressed_ >= 0) {
        QStyleOptionTabBarBase optTabBase;
        optTabBase.initFrom(this);
        optTabBase.documentMode = false;
        // The style says whether a tab is chosen when the button goes down or comes up. In the
        // second case the tab is only shown pressed here, and mouseReleaseEvent chooses it.
        if (event->type() == style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &optTabBase, this))
            setCurrentIndex(pressed_);
        else
            repaint(tabRect(pressed_));
    }
}

void NoteTabStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int oldPressed = pressed_;
    // The release counts only over the tab that was pressed; sliding off it gives -1, which
    // setCurrentIndex ignores.
    const int i = tabAt(event->position().toPoint()) == pressed_ ? pressed_ : -1;
    pressed_ = -1;
    QStyleOptionTabBarBase optTabBase;
    optTabBase.initFrom(this);
    optTabBase.documentMode = false;
    if (style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &optTabBase, this) == QEvent::MouseButtonRelease)
        setCurrentIndex(i);
    // Listeners of currentChanged have run by now and may have removed tabs, so the index is
    // tested again.
    if (oldPressed >= 0 && oldPressed < count()) update(tabRect(oldPressed));
}

void NoteTabStrip::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        event->ignore();
        return;
    }
    // In a right-to-left layout the keys trade places: Right then goes to the tab before.
    setCurrentNext(event->key() == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left) ? -1 : 1);
}

#if QT_CONFIG(wheelevent)
// Devices that report pixels scroll the row and leave the current tab alone; a plain wheel changes
// the current tab. If nothing moves, the event goes on to QWidget and so can reach the parent.
void NoteTabStrip::wheelEvent(QWheelEvent* event) {
    if (style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, this)) {
        if (event->device()->capabilities().testFlag(QInputDevice::Capability::PixelScroll)) {
            int delta = event->pixelDelta().x();
            // A mostly vertical movement is not taken as scrolling the row.
            if (qAbs(event->angleDelta().y()) > qAbs(event->angleDelta().x())) delta = 0;
            if (delta && count() > 0) {
                measureAll();  // a touch pad scrolls the row itself, up to its end
                const int oldScrollOffset = scrollOffset_;
                const QRect scrollRect = normalizedScrollRect(count() - 1);
                // The far end of the scrolling is worked out as if both buttons were shown, so a
                // hidden button's width is added back. The offset is then held between 0 and the
                // point where the last tab meets that edge.
                int extent = scrollRect.right();
                if (!leftB_->isVisible()) extent += leftB_->width();
                if (!rightB_->isVisible()) extent += rightB_->width();
                const int lastRight = layoutRect(count() - 1).right();
                const int maxScrollOffset = qMax(lastRight - extent, 0);
                scrollOffset_ = qBound(0, scrollOffset_ - delta, maxScrollOffset);
                leftB_->setEnabled(scrollOffset_ > -scrollRect.left());
                rightB_->setEnabled(maxScrollOffset > scrollOffset_);
                if (oldScrollOffset != scrollOffset_) {
                    event->accept();
                    update();
                    return;
                }
            }
        } else {
            // Fine wheels send parts of a step, which are added up until they make 120: three
            // turns of 40 move one tab. A single turn of 360 also moves only one, as the offset is
            // 1 either way and the sum is then cleared.
            accumulatedAngleDelta_ += event->angleDelta();
            const int xSteps = accumulatedAngleDelta_.x() / QWheelEvent::DefaultDeltasPerStep;
            const int ySteps = accumulatedAngleDelta_.y() / QWheelEvent::DefaultDeltasPerStep;
            int offset = 0;
            if (xSteps > 0 || ySteps > 0) {
                offset = -1;
                accumulatedAngleDelta_ = QPoint();
            } else if (xSteps < 0 || ySteps < 0) {
                offset = 1;
                accumulatedAngleDelta_ = QPoint();
            }
            const int old = current_;
            setCurrentNext(offset);
            if (old != current_) {
                event->accept();
                return;
            }
        }
    }
    QWidget::wheelEvent(event);
}
#endif

// ---------------------------------------------------------------------------------------
// The page control

PageControl::PageControl(QWidget* parent) : QWidget(parent) {
    stack_ = new QStackedWidget(this);
    // The name QTabWidget gives its own stack, so that style rules written for that name apply
    // here as well.
    stack_->setObjectName(QStringLiteral("qt_tabwidget_stackedwidget"));
    stack_->setLineWidth(0);
    strip_ = new NoteTabStrip(this);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, QSizePolicy::TabWidget));
    setFocusPolicy(Qt::TabFocus);
    // Focus given to the page control goes to the strip, where the arrow keys work.
    setFocusProxy(strip_);
    connect(strip_, &NoteTabStrip::currentChanged, this, &PageControl::onCurrentChanged);
    // Ctrl+Tab and Ctrl+PgDn to the next note, the shifted ones and Ctrl+PgUp back, from
    // anywhere in the notes: a browser view takes every key it is given and hands none
    // back to its parents, so these are taken before the page sees them.
    const struct {
        // Shift+Tab can arrive as Key_Backtab, with or without the Shift modifier, so the way back
        // lists each form.
        QList<QKeySequence> keys;
        int step;
    } moves[] = {
        {{QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1},
        {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         -1},
    };
    for (const auto& m : moves) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(m.keys);
        // Works while the focus is in this control or anything inside it, and leaves the same keys
        // free elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Copied for the lambdas, since moves is gone when the constructor returns.
        const int step = m.step;
        connect(shortcut, &QShortcut::activated, this, [this, step] { stepPage(step); });
        // When another active shortcut has the same keys, Qt sends this signal in place of
        // activated; without it the keys would then do nothing.
        connect(shortcut, &QShortcut::activatedAmbiguously, this, [this, step] { stepPage(step); });
    }
}

void PageControl::stepPage(int step) {
    if (count() < 2) return;
    // The window's own focus, kept while Qt replaces its X window for a browser view.
    QWidget* before = window()->focusWidget();
    // Must be read before the page changes, since hiding the old page takes the focus away from
    // it.
    const bool fromPage = before && stack_->isAncestorOf(before);
    int page = currentIndex() + step;
    // Goes round at both ends: with three notes, a step forward from 2 gives 3 and so 0, and a
    // step back from 0 gives -1 and so 2.
    if (page < 0) page = count() - 1;
    else if (page >= count()) page = 0;
    setCurrentIndex(page);
    if (fromPage) {
        // From one note's view to the next one's (a page passes it on to its view).
        if (QWidget* shown = currentWidget()) shown->setFocus(Qt::TabFocusReason);
    } else if (!window()->focusWidget()) {
        strip_->setFocus(Qt::TabFocusReason);
    }
}

int PageControl::addTab(const QString& text) {
    // The slot comes before the tab. The strip makes its first tab current at once, which leads
    // through onCurrentChanged to showCurrent, and that reads pages_ at the new index.
    pages_.push_back(nullptr);
    const int index = strip_->addTab(text);
    // Laid out when shown: a long notes list adds its tabs before the window shows.
    if (isVisible()) setUpLayout();
    return index;
}

void PageControl::addTabs(int n) {
    if (n <= 0) return;
    // Grown before the strip for the same reason as in addTab. The slots stay null until a page is
    // to be seen, so many notes cost no widgets.
    pages_.resize(pages_.size() + size_t(n), nullptr);
    strip_->addTabs(n);
    if (isVisible()) setUpLayout();
}

void PageControl::removeTab(int index) {
    if (index < 0 || size_t(index) >= pages_.size()) return;
    // The tab that takes the current one's place comes to the front first, while every
    // tab and the caller's records are still as they were: no other page shows meanwhile.
    if (index == currentIndex() && count() > 1) setCurrentIndex(index + 1 < count() ? index + 1 : index - 1);
    // By now the page to remove is not the front one unless it is the last left. With tab 2 of
    // four in front, tab 3 has come forward and becomes number 2 below with its page unchanged.
    QWidget* page = pages_[size_t(index)];
    {
        // The note in front stays; the tabs after it only move down by one.
        const QSignalBlocker blockStrip(strip_);
        const QSignalBlocker blockStack(stack_);
        pages_.erase(pages_.begin() + index);
        if (page) {
            disconnect(page, &QObject::destroyed, this, &PageControl::onPageDestroyed);
            // removeWidget takes the page out of the stack without deleting it.
            stack_->removeWidget(page);
        }
        strip_->removeTab(index);
    }
    // The strip's own word that no tab is left was blocked above, so it is passed on here.
    if (count() == 0) emit currentChanged(-1);
    setUpLayout();
}

void PageControl::setTabText(int index, const QString& text) {
    strip_->setTabText(index, text);
    setUpLayout();
}

// Gives the page for a tab, making it on the first call or after it was destroyed. Calling this
// for each tab would make all the pages, so code that only looks for a page should use indexOf.
QWidget* PageControl::widget(int index) {
    if (index < 0 || size_t(index) >= pages_.size()) return nullptr;
    if (!pages_[size_t(index)]) {
        auto* page = new NoteSheet;
        page->setObjectName(QStringLiteral("Sheet"));
        // Stored before pageMade is emitted, so that a listener asking for this index gets the
        // same page and does not start a second one.
        pages_[size_t(index)] = page;
        // Announced before it can show, so that its first showing makes its view.
        emit pageMade(index, page);
        // The first page put into an empty stack becomes its current one by itself; the signal for
        // that is held back.
        const QSignalBlocker block(stack_);
        stack_->addWidget(page);
        if (index == currentIndex()) stack_->setCurrentWidget(page);
        // A page destroyed by anyone but removeTab leaves its tab; see onPageDestroyed.
        connect(page, &QObject::destroyed, this, &PageControl::onPageDestroyed);
    }
    return pages_[size_t(index)];
}

PageControl::~PageControl() {
    // The pages are children and are destroyed by the base class, after pages_ is gone. Left
    // connected, they would call onPageDestroyed on an object already half taken down.
    for (QWidget* page : pages_)
        if (page) disconnect(page, &QObject::destroyed, this, &PageControl::onPageDestroyed);
}

void PageControl::onPageDestroyed(QObject* page) {
    // Tabs come and go only through addTab and removeTab, in step with the caller's
    // records: a page destroyed elsewhere leaves its tab, and a new page is made for it
    // when it is next shown.
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    // Only the address is compared: when destroyed is emitted the page is no longer a widget and
    // must not be used as one.
    if (it == pages_.end()) return;
    const int index = int(it - pages_.begin());
    *it = nullptr;
    // Sent after the slot is cleared, so a listener already sees the tab without a page.
    emit pageLost(index);
    // Shown again from the main loop: the page is still being destroyed here.
    if (index == currentIndex()) QMetaObject::invokeMethod(this, [this] { showCurrent(); }, Qt::QueuedConnection);
}

int PageControl::indexOf(const QWidget* page) const {
    // Slots of pages not made yet are null, so without this test a null argument would match the
    // first of them.
    if (!page) return -1;
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : int(it - pages_.begin());
}

void PageControl::showCurrent() {
    const int i = currentIndex();
    if (i < 0) return;
    // A page is made only when it is to be seen.
    if (!pages_[size_t(i)] && !isVisible()) return;
    // Has to be made before the switch and live until the end of it, which is why it is a named
    // local.
    const QuietFocus quiet(stack_->currentWidget());  // the page going is not announced
    stack_->setCurrentWidget(widget(i));
}

void PageControl::onCurrentChanged(int index) {
    showCurrent();
    // Passed on after the page is in the stack, so a listener finds the new page already in front,
    // or still unmade if the control is hidden.
    emit currentChanged(index);
}

void PageControl::initStyleOption(QStyleOptionTabWidgetFrame* option) const {
    option->initFrom(this);
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option->shape = QTabBar::RoundedNorth;
    option->tabBarRect = strip_->geometry();
    QSize t(0, stack_->frameWidth());
    // Asks whether the strip would show once this control does, so the size is also right before
    // the window is on screen.
    if (strip_->isVisibleTo(const_cast<PageControl*>(this))) t = strip_->sizeHint();
    option->rightCornerWidgetSize = QSize(0, 0);
    option->leftCornerWidgetSize = QSize(0, 0);
    option->tabBarSize = t;
    QRect selectedTabRect = strip_->tabRect(strip_->currentIndex());
    // From the strip's coordinates to this control's, in which the style works.
    selectedTabRect.moveTopLeft(selectedTabRect.topLeft() + option->tabBarRect.topLeft());
    option->selectedTabRect = selectedTabRect;
}

// Does the work of a layout: there is no QLayout here, and the style alone decides where the
// strip, the frame and the page go. panelRect_ is kept for paintEvent. It must be called again
// whenever the strip's size hint may have changed.
void PageControl::setUpLayout() {
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const QRect tabRect = style()->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this);
    panelRect_ = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
    const QRect contentsRect = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    strip_->setGeometry(tabRect);
    stack_->setGeometry(contentsRect);
    update();
}

bool PageControl::event(QEvent* event) {
    // The strip's updateGeometry arrives here as a layout request, so a change of its font or
    // captions also moves the page below it.
    if (event->type() == QEvent::LayoutRequest) setUpLayout();
    return QWidget::event(event);
}

void PageControl::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionTabWidgetFrame opt;
    initStyleOption(&opt);
    opt.rect = panelRect_;
    p.drawPrimitive(QStyle::PE_FrameTabWidget, opt);
}

void PageControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setUpLayout();
}

void PageControl::showEvent(QShowEvent*) {
    // Placed first, so that a page made by showCurrent goes into a stack that already has its
    // size.
    setUpLayout();
    showCurrent();
}

void PageControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange) setUpLayout();
    QWidget::changeEvent(event);
}


