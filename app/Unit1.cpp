// The main window: docking, the controls, and the commands, each handed to the note
// book, the reminders or a dialog.
#include "app/Unit1.h"

#include "app/FindBar.h"
#include "app/Screens.h"
#include "app/TrayIcon.h"
#include "core/file_io.h"
#include "core/interval.h"
#include "core/new_note.h"
#include "notes/Registry.h"
#include "platform/KeysThroughSwap.h"
#include "platform/Modal.h"
#include "platform/Prompts.h"
#include "platform/ReminderTimer.h"
#include "platform/SwayPlace.h"
#include "platform/Typing.h"
#include "platform/UserError.h"
#include "platform/WebView.h"
#include "platform/X11Window.h"
#include "ui_Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Moves reported this soon after we placed the window may still describe the old place.
constexpr qint64 kSettleMs = 400;

QElapsedTimer& lastPlaced() {
    static QElapsedTimer t;
    return t;
}

}  // namespace

TForm1::TForm1(const Options& options, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      notes_(std::make_unique<NoteBook>(
          *this, NoteBook::Options{options.registryPath, options.autosaveDelayMs, options.autosaveMaxDelayMs,
                                   options.removeLeftovers, options.toldCopiesPath})),
      NoteList(notes_->NoteList),
      CurrentEntry(notes_->CurrentEntry),
      options_(options),
      modalPrompts_(std::make_unique<ModalPrompts>(options.prompts)),
      prompts_(modalPrompts_.get()) {
    Q_ASSERT(options.prompts);
    Ui::TForm1 ui;
    ui.setupUi(this);
    Button1 = ui.Button1;
    Button2 = ui.Button2;
    Button3 = ui.Button3;
    Button4 = ui.Button4;
    Edit1 = ui.Edit1;
    Pages = ui.Pages;
    // A screen reader names the window by what it is; the title stays the layout's.
    setAccessibleName(QStringLiteral("Quorvane 筆記"));
    // The layout's box takes no input: on screen as it stands, but not a stop of Tab.
    Edit1->setFocusPolicy(Qt::NoFocus);
    Edit1->setAccessibleName(QStringLiteral("未使用的欄位"));

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(166, 202, 240));  // sky blue
    setPalette(pal);
    setMouseTracking(true);
    setAttribute(Qt::WA_QuitOnClose, false);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    notes_->attach(Pages);
    Button2->installEventFilter(this);
    // Shift+F10 opens the menu of where the keyboard is, as the menu key does (X sends
    // only the menu key as a request for one): the window's menu, a memo's own.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, &TForm1::openMenuByKeyboard);

    buildPopupMenu();
    addVersionCommands();
    findBar_ = new FindBar(*this);
    reminders_ = new ReminderStore(*this, *notes_, PopupMenu, options_.registryPath,
                                   options_.wallClock ? options_.wallClock
                                                      : [] { return QDateTime::currentMSecsSinceEpoch(); },
                                   this);
    connect(reminders_, &ReminderStore::changed, this, [this] {
        if (TrayIcon) TrayIcon->setToolTip(reminders_->toolTip());
    });
    // The window's state is applied as numbers from dock; start from the layout's.
    dock.window = qv::Rect{980, 240, 275, 425};
}

TForm1::~TForm1() = default;  // the note book waits for its writes and frees its records

void TForm1::buildPopupMenu() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto item = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    N11 = PopupMenu->addMenu(QStringLiteral("時間提示1"));
    N11->setObjectName(QStringLiteral("N11"));
    N3 = item(N11, "N3", QStringLiteral("十五分鐘"));
    N4 = item(N11, "N4", QStringLiteral("三十分鐘"));
    N5 = item(N11, "N5", QStringLiteral("一小時"));
    N6 = item(N11, "N6", QStringLiteral("兩小時"));
    N7 = item(N11, "N7", QStringLiteral("自訂"));
    N21 = PopupMenu->addMenu(QStringLiteral("時間提示2"));
    N21->setObjectName(QStringLiteral("N21"));
    N8 = item(N21, "N8", QStringLiteral("十五分鐘"));
    N9 = item(N21, "N9", QStringLiteral("三十分鐘"));
    N10 = item(N21, "N10", QStringLiteral("一小時"));
    N12 = item(N21, "N12", QStringLiteral("兩小時"));
    N13 = item(N21, "N13", QStringLiteral("自訂"));
    N2 = item(PopupMenu, "N2", QStringLiteral("增加時間提示"));
    FindNote = item(PopupMenu, "FindNote", QStringLiteral("尋找筆記…"));
    connect(FindNote, &QAction::triggered, this, &TForm1::openFind);
    N1 = item(PopupMenu, "N1", QStringLiteral("離開"));

    for (QAction* a : {N3, N8}) connect(a, &QAction::triggered, this, &TForm1::N3Click);
    for (QAction* a : {N4, N9}) connect(a, &QAction::triggered, this, &TForm1::N4Click);
    for (QAction* a : {N5, N10}) connect(a, &QAction::triggered, this, &TForm1::N5Click);
    for (QAction* a : {N6, N12}) connect(a, &QAction::triggered, this, &TForm1::N6Click);
    for (QAction* a : {N7, N13, N2}) connect(a, &QAction::triggered, this, &TForm1::N2Click);
    connect(N1, &QAction::triggered, this, &TForm1::N1Click);
}

void TForm1::buildTrayIcon() {
    // Made whether a tray is there or not: Qt puts it in a tray that starts later (at
    // login the tray often comes up after the programs started with the session).
    if (!options_.trayIcon) return;
    TrayIcon = new QSystemTrayIcon(quorvaneIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setContextMenu(PopupMenu);
    TrayIcon->setToolTip(reminders_->toolTip());
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) showStrip();
    });
}

void TForm1::FormCreate() {
    qApp->setProperty(kApplicationTitleProperty, windowTitle());  // "Form1"
    setWindowIcon(quorvaneIcon());
    markSkipTaskbar(this);
    Collapse();
    qv::PlaceInCorner(dock, toRect(primaryWorkArea()));  // the corner of the screen less its panels
    applyDock();
    LoadNotes();
    // The reminders file is written as the notes are: a killed copy may have left a
    // temporary of it too.
    if (options_.removeLeftovers) qv::removeLeftoverTemporaries(toLocalPath(reminders_->path()));
    // Kept reminders of the notes now on screen.
    if (options_.restoreRemindersLater)
        QTimer::singleShot(0, this, [this] { reminders_->restore(); });
    else
        reminders_->restore();
    ApplyRoundRegion();
}

void TForm1::startTrayIcon() {
    if (TrayIcon) return;
    buildTrayIcon();
    if (TrayIcon) TrayIcon->show();
}

QRect TForm1::primaryScreenRect() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

void TForm1::Collapse() {
    qv::Collapse(dock);
    applyDock();
}

void TForm1::Expand() {
    qv::Expand(dock);
    applyDock();
    if (PageInfo* e = notes_->front()) notes_->ensureWebView(e);
}

void TForm1::applyOpacity() {
    setWindowOpacity(dock.alphaBlend || dimmed_ ? dock.alphaBlendValue / 255.0 : 1.0);
}

void TForm1::applyDock() {
    const QRect target(dock.window.left, dock.window.top, dock.window.width, dock.window.height);
    if (geometry() != target) {
        setGeometry(target);
        lastPlaced().start();
    }
    keepPlacedUnderSway(this, target);  // sway would centre it
    Button1->move(dock.button1Left, dock.button1Top);
    Button2->resize(dock.button2Width, Button2->height());
    applyOpacity();
}

void TForm1::ApplyRoundRegion() {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height()), qv::dock::kRoundCorner / 2.0,
                        qv::dock::kRoundCorner / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    applyDeviceOutline(this, qv::dock::kRoundCorner / 2.0);  // sharp under a scale factor
}

void TForm1::showStrip() {
    show();
    if (dock.alphaBlend) {
        Expand();
        ApplyRoundRegion();
    }
    raise();
    // A dialog of ours that is up keeps the keyboard, above the strip.
    if (QWidget* m = QApplication::activeModalWidget()) {
        m->raise();
        m->activateWindow();
        return;
    }
    // Opened by the keyboard's user (a launcher, the tray): the keys go into the note in
    // front, not onto "X", the first control, where a space would end the program.
    if (!focusWidget() || focusWidget() == Button1) focusFrontNote();
    activateWindow();
}

void TForm1::openFind() { findBar_->open(); }

// The position the window really has, from the coordinates the X server sent with the
// event; Qt's own idea can lag behind right after the window is mapped or moved.
void TForm1::syncPositionFrom(QMouseEvent* event, QWidget* receiver) {
    if (drag.dragging) return;
    if (lastPlaced().isValid() && lastPlaced().elapsed() < kSettleMs) return;
    const QPointF inWindow = receiver == this ? event->position()
                                              : QPointF(receiver->mapTo(this, event->position().toPoint()));
    const QPoint real = (event->globalPosition() - inWindow).toPoint();
    if (real.x() != dock.window.left || real.y() != dock.window.top) {
        dock.window.left = real.x();
        dock.window.top = real.y();
    }
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Moves over the buttons, the tabs, a note view or Edit1 belong to them, and so do
    // moves that a child passes on while a button pressed on it is held (the drag bar's).
    if (childAt(p)) return;
    if (event->buttons() == Qt::NoButton) {
        qv::FormMouseUp(hover);  // no button is down, whatever took the release (a menu, say)
    } else if (!hover.mouseHeld && pointerButtonsDown() != 0) {
        return;
    }
    syncPositionFrom(event, this);
    const bool byReminder = hover.shownByReminder;
    const qv::MoveResult r =
        qv::FormMouseMove(dock, hover, p.x(), p.y(), toRect(primaryWorkArea()));
    // The user sent the strip a reminder brought up back to its corner: the reminders were seen.
    if (byReminder && !hover.shownByReminder) emit remindersSeen();
    if (r == qv::MoveResult::Nothing) return;
    applyDock();
    if (r == qv::MoveResult::Expanded)
        if (PageInfo* e = notes_->front()) notes_->ensureWebView(e);
    ApplyRoundRegion();
}

void TForm1::mousePressEvent(QMouseEvent* event) {
    if (childAt(event->position().toPoint())) return;
    qv::FormMouseDown(hover);
}

void TForm1::mouseReleaseEvent(QMouseEvent* event) {
    Q_UNUSED(event);
    qv::FormMouseUp(hover);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Button2) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Bar coordinates from the pointer and our own idea of where the window is.
            const QPoint g = me->globalPosition().toPoint();
            qv::Button2MouseDown(drag, me->button() == Qt::LeftButton, g.x() - dock.window.left - Button2->x(),
                                 g.y() - dock.window.top - Button2->y());
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint g = me->globalPosition().toPoint();
            if (qv::Button2MouseMove(drag, dock, g.x() - dock.window.left - Button2->x(),
                                     g.y() - dock.window.top - Button2->y()))
                applyDock();
            if (drag.dragging) return true;  // the window, not the button, follows the pointer
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint g = me->globalPosition().toPoint();
            qv::Button2MouseUp(drag, g.x() - dock.window.left - Button2->x(), g.y() - dock.window.top - Button2->y());
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Enter) notes_->checkDiskChanges();
    if (event->type() == QEvent::WinIdChange) {
        if (internalWinId() && testAttribute(Qt::WA_WState_Created)) {
            // The new window needs the states too, and the keyboard back if it had it.
            markSkipTaskbar(this);
            if (keyboardBack_) {
                keyboardBack_ = false;
                takeKeyboardBack();
            }
        }
    }
    return QWidget::event(event);
}

void TForm1::takeKeyboardBack() {
    keyboardTries_ = 0;
    QTimer::singleShot(0, this, &TForm1::retakeKeyboard);
}

void TForm1::retakeKeyboard() {
    // Asked for once the new window is on screen; Qt then gives the keyboard to the
    // widget that had it (focusWidget() outlives the X window).
    if (closedCleanly_ || !isVisible()) return;
    if (QApplication::activeModalWidget()) return;  // a question took it meanwhile
    if (isActiveWindow()) return;
    if (windowHandle() && windowHandle()->isExposed())
        activateWindow();
    else if (++keyboardTries_ < 100)  // about two seconds
        QTimer::singleShot(20, this, &TForm1::retakeKeyboard);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    qv::FormMouseUp(hover);  // the menu takes the button's release
    PopupMenu->popup(event->globalPos());
}

void TForm1::openMenuByKeyboard() {
    QWidget* target = focusWidget() ? focusWidget() : this;
    const QPoint at = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

void TForm1::Button1Click() { close(); }

void TForm1::N1Click() { close(); }

bool TForm1::guard(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const UserError& e) {
        prompts().showError(this, e.message());
    } catch (const std::exception& e) {
        prompts().showError(this, QString::fromUtf8(e.what()));
    }
    return false;
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (closedCleanly_) {
        event->accept();
        return;
    }
    if (closing_) {  // a second close request while the exit question is up
        event->ignore();
        return;
    }
    if (modal::depth() > 0) {
        // A question or dialog is up, and the code that asked still holds its notes: it
        // ends first, and the close runs once it has returned to the main loop.
        event->ignore();
        modal::endAllThen(this, [this] { close(); });
        return;
    }
    closing_ = true;
    QStringList failed;
    bool go = notes_->saveEditedNotes(&failed);
    if (!go && notes_->takeStayAsked()) {
        // A file another program changed, kept unsaved by the answer: leaving would lose
        // the note's text; the window stays.
        closing_ = false;
        event->ignore();
        return;
    }
    if (!go) {
        go = prompts().askOkCancel(
            this,
            QStringLiteral("下列檔案無法寫入，其中的修改會遺失：\n\n%1\n\n仍要離開嗎？").arg(failed.join('\n')),
            QStringLiteral("離開"));
    }
    closing_ = false;
    if (!go) {
        event->ignore();
        return;
    }
    SaveAndFreeNotes();
    closedCleanly_ = true;
    event->accept();
    if (afterClose_) afterClose_();
    // A tool window's close does not end the program by itself.
    if (options_.quitOnClose) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

TForm2* TForm1::form2() {
    if (!form2_) {
        ownedForm2_ = std::make_unique<TForm2>(this);
        form2_ = ownedForm2_.get();
    }
    return form2_;
}

TForm3* TForm1::form3() {
    if (!form3_) {
        ownedForm3_ = std::make_unique<TForm3>(this);
        form3_ = ownedForm3_.get();
    }
    return form3_;
}

QPlainTextEdit* TForm1::CreateTextView(QWidget* sheet) {
    auto* memo = new QPlainTextEdit(sheet);
    memo->setObjectName(QStringLiteral("Memo"));
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setTabChangesFocus(true);  // Tab moves on, as in the platform's memo; Enter is a line break
    memo->setAccessibleName(sheet->accessibleName());  // named after its note before it shows
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo);
    memo->show();  // made while the sheet shows, after Qt showed its children
    sheet->setFocusProxy(memo);  // the keyboard that comes to the page goes on to its memo
    return memo;
}

QWidget* TForm1::CreateWebView(QWidget* sheet, const QString& address) {
    WebViewFactory& f = options_.webViews ? *options_.webViews : defaultWebViewFactory();
    // The first browser view makes Qt replace the X window, and the keyboard goes with
    // the old one: the new one takes it back if the old one had it.
    const WId before = internalWinId();
    keyboardBack_ = isActiveWindow();
    QWidget* view = nullptr;
    try {
        // Keys typed meanwhile are the user's for this window, and reach it in order.
        keepKeysThroughSwap(this, [&] { view = f.create(sheet, address); });
    } catch (...) {
        keyboardBack_ = false;
        throw;
    }
    if (internalWinId() == before) keyboardBack_ = false;
    // The keyboard that comes to the page goes on to its view, as to a memo.
    sheet->setFocusProxy(view);
    QWidget* focus = focusWidget();
    if (focus == sheet || (focus && sheet->isAncestorOf(focus))) view->setFocus(Qt::OtherFocusReason);
    return view;
}

void TForm1::LoadNotes() { notes_->load(); }

void TForm1::SaveAndFreeNotes() { notes_->freeAll(); }

void TForm1::Button3Click() {
    TForm3* dialog = form3();

    // Faint while the dialog is up; collapsed or open, the window stays as it is.
    dimmed_ = true;
    dock.alphaBlendValue = qv::dock::kDimmedOpacity;
    applyOpacity();

    modal::exec(*dialog, this, /*keepPlace=*/true);  // it centres itself
    if (dialog->isVisible()) dialog->hide();  // the program is ending under it

    // Back as the window is now: a collapsed tab translucent again, the strip opaque
    // (a reminder or a second start may have opened it meanwhile).
    dimmed_ = false;
    dock.alphaBlendValue = qv::dock::kCollapsedOpacity;
    applyOpacity();

    // Nothing to add, or the dialog was ended by a close of the program.
    if (closedCleanly_) return;
    if (PendingName.isEmpty() || PendingPath.isEmpty()) {
        // The typing goes on in the note in front, not into "新增", where a space would
        // open the dialog again.
        focusFrontNote();
        return;
    }
    const bool recordedAsText = qv::ComponentValue(PendingIsText, dialog->OpenedAsText);
    PageInfo* added = notes_->addNote(PendingName, PendingPath, qv::ClassifyNewNote(PendingIsText, recordedAsText));
    // Typing goes on in the new note, not into the button that opened the dialog.
    if (added && added->Memo) added->Memo->setFocus(Qt::OtherFocusReason);
}

void TForm1::focusFrontNote() {
    PageInfo* front = notes_->front();
    QWidget* view = front ? (front->Memo ? static_cast<QWidget*>(front->Memo) : front->Browser) : nullptr;
    if (view) {
        view->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* f = focusWidget(); f == Button3 || f == Button4) {
        // No note to type into: the keys go nowhere rather than press the button again.
        f->clearFocus();
    }
}

void TForm1::Button4Click() {
    // A reminder may bring another tab to the front while the question is up: the note
    // removed is the one in front when "刪除" was pressed.
    PageInfo* const entry = notes_->front();
    if (!entry) return;
    // A note with reminders says which go with it.
    QString question = QStringLiteral("您確定要刪除此筆note?");
    if (const QStringList its = reminders_->listingOf(noteName(entry)); !its.isEmpty())
        question += QStringLiteral("\n\n它的時間提示會一併取消：\n") + its.join('\n');
    if (!prompts().askOkCancel(this, question, QStringLiteral("刪除note"))) return;
    if (closedCleanly_ || !NoteList.contains(entry)) return;  // the program closed meanwhile
    const QString name = noteName(entry);
    const auto kept = captureDeleted(entry);  // for 「最近刪除的筆記…」
    // Its reminders went with its tab, and are kept no longer.
    if (notes_->deleteNote(entry)) {
        keepDeleted(kept);
        reminders_->noteDeleted(name);
    }
    // The typing goes on in the note now in front, never into "刪除", where a space and
    // a Return would delete that note too.
    if (!closedCleanly_) focusFrontNote();
}

ReminderTimer* TForm1::CreateReminderTimer(QWidget* owner) {
    // Counted from now; the field holds the 32-bit pattern of an unsigned count.
    return CreateReminderTimer(owner, static_cast<std::uint32_t>(ReminderInterval));
}

ReminderTimer* TForm1::CreateReminderTimer(QWidget* owner, std::uint32_t interval) {
    auto* timer = new ReminderTimer(owner);
    connect(timer, &ReminderTimer::timeout, this, &TForm1::TimerTimer);
    timer->start(interval);
    if (interval != 0 && !timer->isActive()) {
        const int err = timer->lastError();
        delete timer;
        throw UserError(QStringLiteral("無法設定時間提示：%1").arg(QString::fromStdString(qv::describeError(err))));
    }
    return timer;
}

namespace {

// The user is typing into a note when a reminder of another one fires: the rest of the
// sentence goes on into the note typed in, and the reminded note comes in front, with
// the keyboard, once the typing pauses.
void keepTypingInto(NoteBook& notes, QPlainTextEdit* memo, PageInfo* reminded) {
    for (PageInfo* e : notes.NoteList.madeRecords()) {
        if (e->Memo != memo) continue;
        notes.showInFront(e);
        memo->setFocus(Qt::OtherFocusReason);
        break;
    }
    const QPointer<QWidget> sheet = reminded->Sheet;
    typing::afterPause(&notes, [&notes, sheet, typedInto = QPointer<QPlainTextEdit>(memo)] {
        for (PageInfo* e : notes.NoteList.madeRecords()) {
            if (!sheet || e->Sheet != sheet) continue;
            const bool hadKeys = typedInto && typedInto->hasFocus();
            notes.showInFront(e);
            QWidget* view = e->Memo ? static_cast<QWidget*>(e->Memo) : e->Browser;
            if (hadKeys && view) view->setFocus(Qt::OtherFocusReason);
            return;
        }
    });
}

}  // namespace

void TForm1::startReminderOnSelectedNote() {
    guard([&] { reminders_->startOnFront(static_cast<std::uint32_t>(ReminderInterval)); });
    CurrentEntry = nullptr;
}

void TForm1::N2Click() {
    TForm2* dialog = form2();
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

static void preset(TForm1* form, qv::Preset p) {
    form->ReminderInterval = static_cast<qint32>(qv::presetIntervalMs(p));
    form->startReminderOnSelectedNote();
}

void TForm1::N3Click() { preset(this, qv::Preset::FifteenMinutes); }
void TForm1::N4Click() { preset(this, qv::Preset::ThirtyMinutes); }
void TForm1::N5Click() { preset(this, qv::Preset::OneHour); }
void TForm1::N6Click() { preset(this, qv::Preset::TwoHours); }

void TForm1::TimerTimer(ReminderTimer* sender) {
    // The timer stopped itself before it told us; it is released only after we return.
    // It is known by its id: a later timer may well get the storage of a released one.
    QPointer<ReminderTimer> timer(sender);
    const std::uint64_t id = sender ? sender->id() : 0;

    // Opened in the middle of the primary screen, centred again if it already was.
    // The note in front gets its view after the walk, so that no view is made twice.
    qv::Expand(dock);
    qv::CentreOn(dock, toRect(primaryScreenRect()));
    applyDock();
    hover.shownByReminder = true;

    // A view that cannot be made is said once, after the notification; the reminder
    // is spent as any other and the next one comes in its turn.
    QStringList viewErrors;
    const QPointer<QPlainTextEdit> typedInto = typing::memoBeingTyped();
    PageInfo* found = reminders_->bringUp(id, &viewErrors);
    if (typedInto && found && found->Memo != typedInto) keepTypingInto(*notes_, typedInto, found);
    CurrentEntry = nullptr;
    ApplyRoundRegion();
    show();
    raise();
    // A notice or question of ours that is up stays above the strip that came over it.
    if (QWidget* m = QApplication::activeModalWidget()) m->raise();
    if (found && found->Reminder == timer) found->Reminder = nullptr;
    if (timer) timer->deleteLater();
    QString wasDue, name;
    reminders_->fired(id, &wasDue, &name);  // no longer kept
    if (found) name = noteName(found);
    emit reminderFired(name, wasDue);
    if (viewErrors.isEmpty()) {
        viewErrorsSaid_.clear();
        return;
    }
    QStringList unsaid;
    for (const QString& e : viewErrors)
        if (!viewErrorsSaid_.contains(e) && !unsaid.contains(e)) unsaid << e;
    if (unsaid.isEmpty()) return;
    viewErrorsSaid_ << unsaid;
    const QString text = unsaid.join('\n');
    modal::runWhenNoneUp(this, [this, text] { prompts().showError(this, text); });
}
