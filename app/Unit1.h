#pragma once
// The main window: a translucent tab in the screen's top-right corner that opens
// into the notes strip under the mouse.
#include "core/dock.h"
#include "notes/PageControl.h"
#include "notes/PageInfo.h"

#include <QElapsedTimer>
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
class ReminderStore;
class ReminderTimer;
class TForm2;
class TForm3;
class WebViewFactory;
namespace qv {
class IniDocument;
}
namespace textnote {
struct PendingWrite;
}

class TForm1 : public QWidget {
    Q_OBJECT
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
        std::function<qint64()> wallClock;     // ms since 1970; null: the system's clock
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
    QSystemTrayIcon* TrayIcon = nullptr;
    QTimer* Timer = nullptr;  // never started; reminder timers take its handler

    // Fields shared with the dialogs.
    qint32 ReminderInterval = 0;
    QString PendingName;
    QString PendingPath;
    bool PendingIsText = false;

    // The notes: record i belongs to tab i of Pages.
    QList<PageInfo*> NoteList;
    PageInfo* CurrentEntry = nullptr;

    // Docking.
    qv::DockState dock;
    qv::HoverFlags hover;
    qv::DragState drag;
    void Collapse();
    void Expand();
    void ApplyRoundRegion();
    void applyDock();  // puts dock's numbers on the real window
    QRect primaryScreenRect() const;
    // Opens the strip in its corner, as a hover does (tray double click, second start).
    void showStrip();

    // Views.
    QPlainTextEdit* CreateTextView(QWidget* sheet);
    // A note's view, made by its page when the page shows (a text note's memo, filled;
    // a note behind the one in front is read then).
    void makeNoteView(PageInfo* entry);
    // The note's tab page, made the first time it is needed.
    QWidget* sheet(PageInfo* entry);
    QWidget* CreateWebView(QWidget* sheet, const QString& address);
    void ensureWebView(PageInfo* entry);  // makes a web note's view when its tab shows

    // Notes on screen and back to their files.
    void LoadNotes();
    // Writes the edited text notes; false when some could not be written (names in failed).
    bool saveEditedNotes(QStringList* failed);
    void SaveAndFreeNotes();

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

    // Reminders.
    ReminderTimer* CreateReminderTimer(QWidget* owner);
    ReminderTimer* CreateReminderTimer(QWidget* owner, std::uint32_t intervalMs);
    // The pending reminders, kept across restarts.
    ReminderStore* reminders() const { return reminders_; }
    // A note was deleted: its reminders went with its tab, and are kept no longer.
    void forgetReminders(const QString& noteName);
    // A web note's view freed and made anew at its address; later: once no dialog of its page is left.
    void replaceWebView(PageInfo* entry);
    void replaceWebViewLater(PageInfo* entry);
    void startReminderOnSelectedNote();

    Prompts& prompts() const { return *prompts_; }
    const QString& registryPath() const { return options_.registryPath; }
    TForm2* form2();
    TForm3* form3();
    void setForms(TForm2* f2, TForm3* f3) { form2_ = f2; form3_ = f3; }

    // Runs a handler's body; a UserError it throws is shown and the program goes on.
    bool guard(const std::function<void()>& body);

    // Set when the close went through (notes written, lock may be released).
    bool closedCleanly() const { return closedCleanly_; }
    void setAfterClose(std::function<void()> f) { afterClose_ = std::move(f); }


    // Autosave.
    enum class SaveOutcome { Unchanged, Written, Kept };
    // Writes an edited note; asks first when another program changed its file. Throws UserError.
    // inBackground: encoded and written on another thread (the autosave); the exit and
    // the delete command write at once, after any write of the note still in flight.
    SaveOutcome saveNote(PageInfo* entry, bool inBackground = false);
    void noteEdited(PageInfo* entry);
    void autosaveNow();
    // Waits for every autosave still being written.
    void waitForWrites();
    void checkDiskChanges();

signals:
    // A reminder brought the strip up; name is the reminded note's, empty when none;
    // wasDue tells when it was due if its time passed while the program was not running.
    void reminderFired(const QString& name, const QString& wasDue);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildPopupMenu();
    void buildTrayIcon();
    void syncPositionFrom(QMouseEvent* event, QWidget* receiver);
    void applyOpacity();
    // Appends a record and its tab; removeNoteTab takes both away, with the page.
    PageInfo* addNoteTab(const QString& name, const QString& fileName, bool isText);
    void removeNoteTab(PageInfo* entry);
    void onPageMade(int index, QWidget* page);
    void writesDone();
    void takeText(const textnote::PendingWrite* job);
    void reportAutosaveFailure(PageInfo* entry, const QString& message);
    void removeLeftoverTemporaries(const qv::IniDocument& reg);
    // A note's file as the registry names it; a relative name is taken from the
    // registry's own folder, wherever the program was started.
    QString noteFilePath(const QString& file, bool isText = true) const;

    Options options_;
    std::unique_ptr<ModalPrompts> modalPrompts_;  // the injected prompts, counted as modal loops
    Prompts* prompts_ = nullptr;
    TForm2* form2_ = nullptr;  // made on first use unless given
    TForm3* form3_ = nullptr;
    std::unique_ptr<TForm2> ownedForm2_;
    std::unique_ptr<TForm3> ownedForm3_;
    bool dimmed_ = false;  // faint while the new-note dialog is up, collapsed or not
    bool closedCleanly_ = false;
    bool closing_ = false;
    std::function<void()> afterClose_;
    QTimer* autosaveTimer_ = nullptr;
    QElapsedTimer unsavedSince_;  // runs from the first edit the next autosave will write
    ReminderStore* reminders_ = nullptr;
};

// Text shown on the screen for a failure of a file.
QString readFailedMessage(const QString& path, const QString& reason);
QString writeFailedMessage(const QString& path, const QString& reason);
