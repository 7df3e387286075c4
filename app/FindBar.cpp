// The find field over the strip, its list of found notes, and the way to a found note.
#include "app/FindBar.h"

#include "app/Unit1.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <unordered_map>

namespace {

constexpr int kExcerptRole = Qt::UserRole + 1;

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The line under a result, as three pieces: before the match, the match, after it.
struct Pieces {
    QString before, mark, after;
};

Pieces piecesOf(const qv::find::Excerpt& e) {
    Pieces p;
    const std::string& l = e.line;
    const std::size_t b = std::min(e.mark.begin, l.size()), m = std::min(e.mark.end, l.size());
    p.before = (e.cutBefore ? QStringLiteral("…") : QString()) + fromUtf8(l.substr(0, b));
    p.mark = fromUtf8(l.substr(b, m - b));
    p.after = fromUtf8(l.substr(m)) + (e.cutAfter ? QStringLiteral("…") : QString());
    return p;
}

}  // namespace

// The found notes, by row; each row's line is made when the row is first shown.
class FindModel : public QAbstractListModel {
public:
    explicit FindModel(FindIndex& index, QObject* parent) : QAbstractListModel(parent), index_(index) {}
    void reset() {
        beginResetModel();
        lines_.clear();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : index_.count(); }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid() || i.row() >= index_.count()) return {};
        switch (role) {
        case Qt::DisplayRole:
            return index_.name(i.row());
        case Qt::AccessibleTextRole: {
            // What a screen reader says of the row: the name, then the line.
            const Pieces& p = line(i.row());
            const QString text = p.before + p.mark + p.after;
            return text.isEmpty() ? index_.name(i.row()) : QStringLiteral("%1：%2").arg(index_.name(i.row()), text);
        }
        case Qt::ToolTipRole: {
            const Pieces& p = line(i.row());
            return p.before + p.mark + p.after;
        }
        default:
            return {};
        }
    }
    const Pieces& line(int row) const {
        auto it = lines_.find(row);
        if (it == lines_.end()) it = lines_.emplace(row, piecesOf(index_.excerpt(row))).first;
        return it->second;
    }

private:
    FindIndex& index_;
    mutable std::unordered_map<int, Pieces> lines_;
};

namespace {

// A row: the note's name, and under it the line around the match with the match marked.
class FindDelegate : public QStyledItemDelegate {
public:
    FindDelegate(FindModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), option.fontMetrics.height() * 2 + 6);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString name = opt.text;
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor ink = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QRect r = opt.rect.adjusted(4, 2, -4, -2);
        const QFontMetrics fm = opt.fontMetrics;
        painter->save();
        QFont bold = opt.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(ink);
        painter->drawText(QRect(r.left(), r.top(), r.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(bold).elidedText(name, Qt::ElideRight, r.width()));
        painter->setFont(opt.font);
        const Pieces& p = model_->line(index.row());
        int x = r.left();
        const int y = r.top() + fm.height() + 2;
        const auto piece = [&](const QString& text, bool marked) {
            if (text.isEmpty() || x >= r.right()) return;
            const QString shown = fm.elidedText(text, Qt::ElideRight, r.right() - x);
            const int w = fm.horizontalAdvance(shown);
            if (marked) {
                painter->fillRect(QRect(x, y, w, fm.height()), QColor(255, 214, 64));
                painter->setPen(Qt::black);
            } else {
                painter->setPen(ink);
            }
            painter->drawText(QRect(x, y, w + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
            x += w;
        };
        piece(p.before, false);
        piece(p.mark, true);
        piece(p.after, false);
        painter->restore();
    }

private:
    FindModel* model_;
};

}  // namespace

FindBar::FindBar(TForm1& form) : QWidget(&form), form_(form), source_(form.notes()), index_(source_) {
    setObjectName(QStringLiteral("FindBar"));
    setAutoFillBackground(true);
    hide();
    source_.connectTo(index_);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("FindField"));
    field_->setPlaceholderText(QStringLiteral("尋找筆記"));
    field_->setAccessibleName(QStringLiteral("尋找筆記"));
    field_->setClearButtonEnabled(false);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("FindStatus"));
    status_->setWordWrap(true);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("FindResults"));
    list_->setAccessibleName(QStringLiteral("找到的筆記"));
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_ = new FindModel(index_, this);
    list_->setModel(model_);
    list_->setItemDelegate(new FindDelegate(model_, list_));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addWidget(field_);
    layout->addWidget(status_);
    layout->addWidget(list_, 1);

    field_->installEventFilter(this);
    list_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, [this] { update(); });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { activate(i.row()); });
    // Texts that came in while the list is up: it shows what they add, at most a few
    // times a second.
    auto* again = new QTimer(this);
    again->setSingleShot(true);
    again->setInterval(250);
    connect(again, &QTimer::timeout, this, [this] {
        if (isOpen()) update(/*keepChoice=*/true);
    });
    connect(&index_, &FindIndex::textsArrived, this, [this, again] {
        if (isOpen() && !again->isActive()) again->start();
    });
    connect(&index_, &FindIndex::allRead, this, [this] {
        if (isOpen()) update(/*keepChoice=*/true);
    });
    // Notes that come or go while the list is up (a sync engine's change) show in it.
    connect(&form_.notes(), &NoteBook::notesChanged, this, [this, again] {
        if (isOpen() && !again->isActive()) again->start();
    });

    // Ctrl+F wherever the keyboard is in the strip: a button, a memo, a page.
    auto* findKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &form_);
    connect(findKey, &QShortcut::activated, this, &FindBar::open);
    auto* nextKey = new QShortcut(QKeySequence(Qt::Key_F3), &form_);
    connect(nextKey, &QShortcut::activated, this, [this] { nextMatch(1); });
    auto* previousKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &form_);
    connect(previousKey, &QShortcut::activated, this, [this] { nextMatch(-1); });
    // The texts are read once the window is up, never before it.
    form_.installEventFilter(this);
}

FindBar::~FindBar() = default;

void FindBar::place() {
    // Over the buttons and the notes, under the drag bar.
    const QRect pages = form_.Pages->geometry();
    const int top = form_.Button3->geometry().top() - 4;
    setGeometry(QRect(pages.left(), top, pages.width(), pages.bottom() - top + 1));
}

void FindBar::open() {
    if (form_.isEnding()) return;
    disconnect(selectWhenFilled_);
    if (!isOpen()) {
        focusBefore_ = QApplication::focusWidget();
        if (focusBefore_ && focusBefore_->window() != &form_) focusBefore_ = nullptr;
        openedCollapsed_ = form_.dock.alphaBlend;
    }
    if (!form_.isVisible() || form_.dock.alphaBlend) form_.showStrip();
    if (!started_) {
        started_ = true;
        index_.start();
    }
    // A file written in place, which the folders' watch does not see, is looked at again.
    index_.filesChanged();
    place();
    show();
    raise();
    form_.raise();
    form_.activateWindow();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    update();
}

void FindBar::close(bool restore) {
    if (!isOpen()) return;
    hide();
    index_.forgetShown();
    if (!restore) return;
    if (focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
    // Opened from the corner (the menu of the tray, a second start): back to it.
    if (openedCollapsed_ && !form_.dock.alphaBlend) {
        form_.Collapse();
        form_.ApplyRoundRegion();
    }
}

void FindBar::update(bool keepChoice) {
    // A list that only grew as texts came in keeps the row chosen, where it is still there.
    const QString chosen = keepChoice && list_->currentIndex().isValid() ? index_.name(list_->currentIndex().row()) : QString();
    const int n = index_.find(field_->text());
    model_->reset();
    int row = 0;
    if (!chosen.isEmpty())
        for (int r = 0; r < n; ++r)
            if (index_.name(r) == chosen) {
                row = r;
                break;
            }
    if (n > 0) {
        list_->setCurrentIndex(model_->index(row, 0));
        list_->scrollTo(model_->index(row, 0));
    }
    sayStatus();
}

void FindBar::sayStatus() {
    QString text;
    if (index_.query().empty())
        text = QStringLiteral("輸入筆記名稱或內容中的文字");
    else if (index_.count() == 0)
        text = QStringLiteral("找不到符合的筆記");
    else
        text = QStringLiteral("找到 %1 則筆記").arg(index_.count());
    if (index_.unread() > 0)
        text += QStringLiteral("（仍在讀取筆記內容：%1／%2 則尚未讀取，這些只依名稱尋找）").arg(index_.unread()).arg(index_.notes());
    if (status_->text() == text) return;
    status_->setText(text);
    // Said by a screen reader as the field's description and the label's name change.
    status_->setAccessibleName(text);
    field_->setAccessibleDescription(text);
    list_->setAccessibleDescription(text);
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleEvent named(status_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleEvent described(field_, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
#endif
}

void FindBar::moveCurrent(int by) {
    const int n = model_->rowCount();
    if (n == 0) return;
    const int row = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
    const int to = std::clamp(row + by, 0, n - 1);
    list_->setCurrentIndex(model_->index(to, 0));
    list_->scrollTo(model_->index(to, 0));
    // The keyboard stays in the field: the row chosen is said as its description.
    const QString said = QStringLiteral("%1（第 %2 則，共 %3 則）")
                             .arg(model_->data(model_->index(to, 0), Qt::AccessibleTextRole).toString())
                             .arg(to + 1)
                             .arg(n);
    field_->setAccessibleDescription(said);
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleEvent described(field_, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
#endif
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &form_) {
        if (event->type() == QEvent::Paint && !started_) {
            // Painted: the window is up. The reading starts from the main loop after it.
            started_ = true;
            QTimer::singleShot(0, this, [this] { index_.start(); });
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        close(/*restore=*/true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate(list_->currentIndex().isValid() ? list_->currentIndex().row() : 0);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (watched != field_) return false;
        {
            const int page = std::max(1, list_->viewport()->height() / std::max(1, list_->sizeHintForRow(0)) - 1);
            const int by = key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? 1 : key->key() == Qt::Key_PageUp ? -page : page;
            moveCurrent(by);
        }
        return true;
    default:
        return false;
    }
}

void FindBar::activate(int row) {
    if (row < 0 || row >= index_.count()) return;
    const QString name = index_.name(row);
    lastQuery_ = index_.query();
    close(/*restore=*/false);
    disconnect(selectWhenFilled_);
    QWidget* view = source_.bringToFront(name);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(view)) {
        // The first match selected, the keyboard in the memo.
        QTextCursor c = memo->textCursor();
        c.setPosition(0);
        memo->setTextCursor(c);
        selectMatch(memo, 1);
        memo->setFocus(Qt::OtherFocusReason);
        PageInfo* front = form_.notes().front();
        if (front && front->Memo == memo && front->fill) {
            // A big note still being read into its memo: its match is selected once it is in,
            // if the note is still in front and no other find came meanwhile.
            QPointer<QPlainTextEdit> filling(memo);
            selectWhenFilled_ = connect(&form_.notes(), &NoteBook::noteFilled, this, [this, front, filling](PageInfo* e) {
                if (e != front) return;
                disconnect(selectWhenFilled_);
                if (!filling || isOpen() || form_.notes().front() != front || front->Memo != filling) return;
                QTextCursor at = filling->textCursor();
                at.setPosition(0);
                filling->setTextCursor(at);
                selectMatch(filling, 1);
            });
        }
    } else if (view) {
        view->setFocus(Qt::OtherFocusReason);
    } else if (focusBefore_) {
        focusBefore_->setFocus(Qt::OtherFocusReason);
    }
}

void FindBar::nextMatch(int step) {
    if (lastQuery_.empty()) return;
    PageInfo* front = form_.notes().front();
    if (front && front->Memo) selectMatch(front->Memo, step);
}

void FindBar::selectMatch(QPlainTextEdit* memo, int step) {
    const QByteArray text = memo->toPlainText().toUtf8();
    const std::string_view all(text.constData(), size_t(text.size()));
    const std::vector<qv::find::Range> ranges = qv::find::matchRanges(all, lastQuery_);
    if (ranges.empty()) return;
    const QTextCursor now = memo->textCursor();
    // In UTF-16 units, as the memo counts.
    std::vector<std::pair<int, int>> places;
    places.reserve(ranges.size());
    std::size_t doneBytes = 0, doneUnits = 0;
    for (const qv::find::Range& r : ranges) {
        doneUnits += qv::find::utf16Length(all.substr(doneBytes, r.begin - doneBytes));
        const int b = int(doneUnits);
        doneUnits += qv::find::utf16Length(all.substr(r.begin, r.end - r.begin));
        doneBytes = r.end;
        places.emplace_back(b, int(doneUnits));
    }
    int pick = -1;
    if (step > 0) {
        // The first that starts at or after the cursor (after the selection, if one is there).
        const int from = now.hasSelection() ? now.selectionEnd() : now.position();
        for (size_t i = 0; i < places.size() && pick < 0; ++i)
            if (places[i].first >= from && !(now.hasSelection() && places[i].first == now.selectionStart())) pick = int(i);
        if (pick < 0) pick = 0;  // round to the first
    } else {
        const int before = now.hasSelection() ? now.selectionStart() : now.position();
        for (int i = int(places.size()) - 1; i >= 0 && pick < 0; --i)
            if (places[size_t(i)].first < before) pick = i;
        if (pick < 0) pick = int(places.size()) - 1;  // round to the last
    }
    QTextCursor c(memo->document());
    c.setPosition(places[size_t(pick)].first);
    c.setPosition(places[size_t(pick)].second, QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
    memo->ensureCursorVisible();
}
