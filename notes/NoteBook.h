#pragma once
// The notes on screen: their records and tab pages, loading, saving, the autosave and
// the checks for changes made by other programs.
#include "core/new_note.h"
#include "notes/NoteRecords.h"
#include "notes/PageInfo.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PageControl;
class Prompts;
class QPlainTextEdit;
class FolderWatch;
class QTimer;
class QWidget;
namespace qv {
class IniDocument;
class VersionStore;
}
namespace registry {
struct Written;
}
namespace textnote {
class NoteWriter;
struct WriteDone;
struct WriteJob;
}

// What the notes need of the window that shows them.
class NoteHost {
public:
    virtual QWidget* hostWindow() = 0;  // the parent of questions and notices
    virtual Prompts& prompts() const = 0;
    virtual bool stripCollapsed() const = 0;  // the collapsed tab shows no note
    // Runs body; a UserError it throws is shown. False when one was.
    virtual bool guard(const std::function<void()>& body) = 0;
    virtual QPlainTextEdit* CreateTextView(QWidget* sheet) = 0;
    virtual QWidget* CreateWebView(QWidget* sheet, const QString& address) = 0;

protected:
    ~NoteHost() = default;
};

// What a file is now (size, mtime, inode, change time); empty when it is not there.
QByteArray fileState(const QString& path);

class NoteBook : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString registryPath;         // the note registry file
        int autosaveDelayMs = 1000;    // edits are written this long after typing stops (<0: never)
        int autosaveMaxDelayMs = 2000; // and never later than this after the first unsaved edit
        bool removeLeftovers = false;  // our temporaries a killed copy left go at load
        // Where this machine keeps the conflict copies it has told of (one path a line),
        // so that each is told once, also across starts; empty: only while running.
        QString toldCopiesPath;
    };

    NoteBook(NoteHost& host, const Options& options, QObject* parent = nullptr);
    ~NoteBook() override;  // waits for the writes in flight
    // The tab strip that shows record i as tab i.
    void attach(PageControl* pages);

    // The notes: record i belongs to tab i of the pages; a listed note's record is made
    // when it is first needed (NoteList.madeCount() says how many were).
    NoteRecords NoteList;
    PageInfo* CurrentEntry = nullptr;

    const QString& registryPath() const { return options_.registryPath; }
    // The note whose tab is selected; null when there is none.
    PageInfo* front() const;
    // Selects the note's tab, by its own sheet.
    void showInFront(PageInfo* entry);
    // The same, but a web note without a view is not given one as its tab shows (its
    // view just failed to be made, and that was said).
    void showInFrontWithoutView(PageInfo* entry);
    // A note's file as the registry names it; a relative name is taken from the
    // registry's own folder, wherever the program was started.
    QString noteFilePath(const QString& file, bool isText = true) const;
    // How the notes list records a chosen file: relative to the list's folder when the
    // file lies under it (so that it is found on another machine whose folder lies
    // elsewhere), otherwise as chosen.
    QString recordedPath(const QString& chosen) const;

    // Every note, in tab order, as the notes list names it (its name, its file or address
    // as resolved, its kind, its tab): for what looks at all notes (a search, the
    // reminders), without making any page, view or read of a file.
    struct NoteRef {
        QString name;
        QString file;
        bool isText = true;
        int index = -1;
    };
    void forEachNote(const std::function<void(const NoteRef&)>& fn) const;

    // The registry's notes as tabs; the one in front is read at once, the others when shown.
    void load();
    // Writes the edited text notes; false when some could not be written (names in failed).
    bool saveEditedNotes(QStringList* failed);
    // The last saveEditedNotes kept a changed file's note unsaved by the user's answer:
    // the window stays (nothing is lost by leaving unasked). Cleared by the call.
    bool takeStayAsked();
    // Every record freed, the autosave stopped.
    void freeAll();

    // Adds the note the new-note dialog chose (its file made or read, its tab in
    // front); on a failure nothing is left of it and the reason is shown: null.
    PageInfo* addNote(const QString& name, const QString& chosenPath, qv::NewNoteKind kind);
    // Deletes the note (its edits written first, its section erased, its tab gone);
    // false, with the reason shown or the user's choice kept, when it stays.
    bool deleteNote(PageInfo* entry);

    // Views.
    // The note's tab page, made the first time it is needed.
    QWidget* sheet(PageInfo* entry);
    // A note's view, made by its page when the page shows (a text note's memo, filled;
    // a note behind the one in front is read then).
    void makeNoteView(PageInfo* entry);
    void ensureWebView(PageInfo* entry);  // makes a web note's view when its tab shows
                                          // (a big text note's fill starts once the strip is open)
    // A web note's view freed and made anew at its address; later: once no dialog of its page is left.
    void replaceWebView(PageInfo* entry);
    void replaceWebViewLater(PageInfo* entry);
    // A page's own dialogs (alert, confirm, a file chooser) live under its view on the
    // stack of their own modal loop: the view may not go while one exists. end: they are closed.
    static bool dialogsUnder(QWidget* view, bool end);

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
    // Unedited notes shown again as other programs wrote them.
    void checkDiskChanges();

    // The notes' folders and the notes list's, as other programs (a sync engine) change them.
    // Looks now: the notes list re-read when another program changed it, unedited notes
    // shown again, new conflict copies told of.
    void lookAtFolders();
    // The notes list as another program left it: sections added, removed or changed show.
    void reloadRegistry();
    // Conflict copies beside the notes and the notes list that were not told of yet:
    // a copy of the notes list is merged into it, a note's is offered as a note of its own.
    void findConflictCopies();
    // The same, once the user pauses and no question is up.
    void askOfConflictCopiesSoon();
    // The folders being watched (for tests and the benchmark).
    QStringList watchedFolders() const;

    // Earlier versions of the text notes (NoteVersions.cpp), kept under root; empty: none.
    // clockMs: ms since 1970; null: the system's clock.
    void useVersions(const QString& root, std::function<qint64()> clockMs = {});
    std::shared_ptr<qv::VersionStore> versions() const { return versions_; }
    // The text the memo shows now, kept as a version (by the writer).
    void keepShownText(PageInfo* entry);
    // The memo's text becomes text as one edit (undone by one Ctrl+Z), saved as any edit;
    // what it replaces is kept first.
    void restoreVersion(PageInfo* entry, const QString& text);

signals:
    // For the find: notes came or went; a note's memo text changed; a notes' folder
    // changed (another program may have written notes' files).
    void notesChanged();
    void noteTextChanged(const QString& name);
    void foldersChanged();
    // A big note's text is all in its memo (or could not be read).
    void noteFilled(PageInfo* entry);

private slots:
    // The writer's results taken in, on the window's thread.
    void writesDone();

private:
    bool holdViews_ = false;  // showInFrontWithoutView: no view made as a tab shows
    // Appends a record and its tab; removeNoteTab takes both away, with the page.
    PageInfo* addNoteTab(const QString& name, const QString& fileName, bool isText);
    // A big text note's memo, made empty and read-only: filled once the strip is open.
    void startFill(PageInfo* entry);
    void forgetMemo(PageInfo* entry);
    void afterTheWindowIsUp(int ms, std::function<void()> fn);
    std::vector<PageInfo*> withMemo_;  // the text notes whose memo was made, in that order
    void removeNoteTab(PageInfo* entry);
    void onPageMade(int index, QWidget* page);
    void onPageLost(int index);
    PageInfo* byJob(std::uint64_t id) const;
    textnote::WriteJob jobFor(PageInfo* e, bool keepTheirs) const;
    // A write's result taken in: the state it left, or the memo edited again and the
    // failure said once (quiet: thrown as a UserError, copies named at the end).
    void applyWrite(PageInfo* e, const textnote::WriteDone& done, bool quiet);
    bool askKeepBoth(PageInfo* e);
    void markConflict(PageInfo* e, bool on);
    int dueInMs() const;
    void sayKeptCopies();  // the copies a write at once kept, named in one notice
    void reportAutosaveFailure(PageInfo* entry, const QString& message);
    void removeLeftoverTemporaries(const qv::NoteTable& reg);
    void watchFolderOf(const QString& file);
    void folderChanged();
    void look(unsigned kinds);  // a look the folder watch asked for (FolderWatch::Look)
    void mergeRegistryCopy(const QString& copy, QStringList& said);
    // A change of the notes list made here: what to read again, and the name it took
    // (e's tab follows it when given).
    QString noteListWritten(const registry::Written& w, PageInfo* e = nullptr);
    void renameNote(PageInfo* e, const QString& name);  // its tab, views and record
    void openCopiesAsNotes(const QList<QPair<QString, QString>>& copies);
    QString freeNoteName(const QString& wanted) const;
    void loadToldCopies();
    void toldOf(const QString& copy);  // a copy the user was told of by name
    void saveToldCopies();
    // Runs fn when no question is up; while it waits, a second call adds nothing.
    void whenNoneUp(bool& waits, const std::function<void()>& fn);

    NoteHost& host_;
    Options options_;
    PageControl* Pages = nullptr;
    QTimer* autosaveTimer_ = nullptr;
    QElapsedTimer unsavedSince_;
    std::unique_ptr<textnote::NoteWriter> writer_;
    double lastWriteMs_ = 0;        // how long writes take now (the last, or less of the one before)
    bool changedUnderWrite_ = false;  // a write met another program's change: ask
    int changedAgain_ = 0;           // a write at once met a change again this many times
    bool stayAsked_ = false;         // the exit met a change kept unsaved: the window stays
    QStringList keptCopies_;         // the exit's notice of the copies it kept
    bool autosaveWaits_ = false;   // the autosave waits for a question to close
    bool diskCheckWaits_ = false;   // so does the look for other programs' changes
    FolderWatch* folderWatch_ = nullptr;  // the folders watched, the settle and the looks
    QByteArray registryState_;  // the notes list as last read here (size, mtime, inode, ctime)
    QSet<QString> toldCopies_;
    QStringList folderNotices_;  // what the notes list's reload has to tell, at the folder's next question
    bool toldLoaded_ = false;
    std::shared_ptr<qv::VersionStore> versions_;
    void sayVersionProblem();
};
