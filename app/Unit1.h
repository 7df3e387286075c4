#pragma once
// The main window: a translucent tab in the screen's top-right corner that opens
// into the notes strip under the mouse.
#include "core/dock.h"
#include "notes/NoteBook.h"
#include "notes/PageControl.h"
#include "notes/PageInfo.h"
#include "notes/Unit3.h"
#include "reminders/ReminderStore.h"
#include "reminders/Unit2.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class ModalPrompts;
class Prompts;
class ReminderTimer;
class WebViewFactory;
class FindBar;

// The window docks, holds the controls and takes the commands; the notes, the
// reminders and the dialogs reach it through the small interfaces they define.
class TForm1 : public QWidget,
               public NoteHost,
               public ReminderHost,
               public NewNoteHost,          // PendingName, PendingPath, PendingIsText
               public ReminderDialogHost {  // ReminderInterval
    Q_OBJECT
    std::unique_ptr<NoteBook> notes_;  // first: NoteList and CurrentEntry below refer to it

public:
    struct Options {
        QString registryPath;                  // the note registry file
        Prompts* prompts = nullptr;            // every modal question and notice
        WebViewFactory* webViews = nullptr;    // null: the module loaded on first use
        bool trayIcon = true;                  // off in tests that have no tray host
        int autosaveDelayMs = 1000;            // edits are written this long after typing stops
        int autosaveMaxDelayMs = 2000;         // and never later than this after the first unsaved edit
        bool quitOnClose = true;               // end the program when the window closes
        // Only the copy that holds the one-copy lock: our temporary files that a killed
        // copy left beside the registry and the text notes go at start.
        bool removeLeftovers = false;
        // This machine's record of the conflict copies it has told of; empty: none kept.
        QString toldCopiesPath;
        std::function<qint64()> wallClock;     // ms since 1970; null: the system's clock
        // The kept reminders are read from the main loop once the window is up, not in
        // FormCreate: however many there are, they do not hold the window back.
        bool restoreRemindersLater = false;
        // Where earlier versions of the text notes are kept; empty: none kept.
        QString versionsPath;
        // Where deleted notes are kept for 「最近刪除的筆記…」; empty: none kept.
        QString deletedPath;
    };

    explicit TForm1(const Options& options, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up: collapse into the corner, load the notes, rounded outline.
    void FormCreate();
    // The tray icon, switched on right after the window is shown.
    void startTrayIcon();

    // Controls, named as in the layout.
    QPushButton* Button1 = nullptr;  // "X"
    QPushButton* Button2 = nullptr;  // drag bar
    QPushButton* Button3 = nullptr;  // "新增"
    QPushButton* Button4 = nullptr;  // "刪除"
    QLineEdit* Edit1 = nullptr;
    PageControl* Pages = nullptr;
    QMenu* PopupMenu = nullptr;
    QMenu* N11 = nullptr;  // "時間提示1"
    QMenu* N21 = nullptr;  // "時間提示2"
    QAction *N1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N4 = nullptr, *N5 = nullptr, *N6 = nullptr,
            *N7 = nullptr, *N8 = nullptr, *N9 = nullptr, *N10 = nullptr, *N12 = nullptr, *N13 = nullptr;
    QAction* FindNote = nullptr;  // "尋找筆記…"
    QSystemTrayIcon* TrayIcon = nullptr;
    QTimer* Timer = nullptr;  // never started; reminder timers take its handler

    // The notes: record i belongs to tab i of Pages (the note book's own list).
    NoteRecords& NoteList;
    PageInfo*& CurrentEntry;
    NoteBook& notes() const { return *notes_; }

    // Docking.
    qv::DockState dock;
    qv::HoverFlags hover;
    void Collapse();
    void Expand();
    void ApplyRoundRegion();
    void applyDock();  // puts dock's numbers on the real window
    QRect primaryScreenRect() const;
    // Opens the strip in its corner, as a hover does (tray double click, second start).
    void showStrip();
    // The find field at the top of the strip, the keyboard in it (Ctrl+F, the menus, a
    // second start with --find).
    void openFind();
    FindBar* findBar() const { return findBar_; }

    // Handlers.
    void Button1Click();
    void N1Click();
    void Button3Click();
    void Button4Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N2Click();
    void TimerTimer(ReminderTimer* sender);
    // 「版本記錄…」: the earlier versions of the note in front (Unit1Versions.cpp).
    void showVersions();
    QAction* versionsItem = nullptr;
    // 「最近刪除的筆記…」: the notes deleted in the last 30 days, and 「復原」 (Unit1Deleted.cpp).
    void showDeletedNotes();
    QAction* deletedItem = nullptr;

    // Reminders.
    // One of ReminderInterval, counted from now.
    ReminderTimer* CreateReminderTimer(QWidget* owner);
    ReminderTimer* CreateReminderTimer(QWidget* owner, std::uint32_t intervalMs) override;
    // The pending reminders, kept across restarts.
    ReminderStore* reminders() const { return reminders_; }
    // A reminder of ReminderInterval on the note in front (the menu's commands).
    void startReminderOnSelectedNote();

    Prompts& prompts() const override { return *prompts_; }
    TForm3* form3();
    void setForms(TForm2* f2, TForm3* f3) { form2_ = f2; form3_ = f3; }


    // Set when the close went through (notes written, lock may be released).
    bool closedCleanly() const { return closedCleanly_; }
    // From the start of the exit on (the notes being written, the exit's question up).
    bool isEnding() const { return closing_ || closedCleanly_; }
    void setAfterClose(std::function<void()> f) { afterClose_ = std::move(f); }

signals:
    // A reminder brought the strip up; name is the reminded note's, empty when none;
    // wasDue tells when it was due if its time passed while the program was not running.
    void reminderFired(const QString& name, const QString& wasDue);
    // The user sent the strip that a reminder had brought to the middle back to its corner.
    void remindersSeen();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The hosts' side.
    QWidget* hostWindow() override { return this; }
    bool stripCollapsed() const override { return dock.alphaBlend; }
    const NoteBook& noteBook() const override { return *notes_; }
    // Runs a handler's body; a UserError it throws is shown and the program goes on.
    bool guard(const std::function<void()>& body) override;
    // Views, made for the note book.
    QPlainTextEdit* CreateTextView(QWidget* sheet) override;
    QWidget* CreateWebView(QWidget* sheet, const QString& address) override;

    // Notes on screen and back to their files.
    void LoadNotes();
    void SaveAndFreeNotes();
    TForm2* form2();

    // The keyboard to the view of the note in front (its memo or its page); off the
    // buttons when there is none.
    void focusFrontNote();
    // After Qt replaced the X window: activates the new one once it is on screen.
    void takeKeyboardBack();
    void retakeKeyboard();
    // The menu of the widget that has the keyboard, as the menu key opens it.
    void openMenuByKeyboard();
    void buildPopupMenu();
    void addVersionCommands();  // their menu items and keys
    // What 「刪除」 removes, taken before it goes, and kept once it went.
    struct DeletedCapture;
    std::shared_ptr<DeletedCapture> captureDeleted(PageInfo* entry);
    void keepDeleted(const std::shared_ptr<DeletedCapture>& kept);
    bool bringBack(const DeletedCapture& note);
    void buildTrayIcon();
    void syncPositionFrom(QMouseEvent* event, QWidget* receiver);
    void applyOpacity();

    qv::DragState drag;
    Options options_;
    std::unique_ptr<ModalPrompts> modalPrompts_;  // the injected prompts, counted as modal loops
    Prompts* prompts_ = nullptr;
    TForm2* form2_ = nullptr;  // made on first use unless given
    TForm3* form3_ = nullptr;
    std::unique_ptr<TForm2> ownedForm2_;
    std::unique_ptr<TForm3> ownedForm3_;
    bool keyboardBack_ = false;  // the X window that went had the keyboard
    int keyboardTries_ = 0;
    bool dimmed_ = false;  // faint while the new-note dialog is up, collapsed or not
    bool closedCleanly_ = false;
    // Views that reminders could not make, said already: missed reminders of one note
    // that fire one after another say it once. Cleared by a firing that made every view.
    QStringList viewErrorsSaid_;
    bool closing_ = false;
    std::function<void()> afterClose_;
    ReminderStore* reminders_ = nullptr;
    FindBar* findBar_ = nullptr;
};
