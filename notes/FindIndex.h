#pragma once
// The notes' texts held in memory for the find: read by a thread of their own once the
// window is up, kept current by edits and by the notes' folders changing. It knows the
// notes only through FindSource: their names, files, kinds and addresses, in strip order.
#include "core/find_text.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QTimer;

// One note as the find knows it.
struct FindEntry {
    QString name;
    QString file;     // a text note's file, as it is opened
    bool isText = true;
    QString address;  // a web note's page or URL
};

// Where the find learns the notes from.
class FindSource {
public:
    virtual ~FindSource() = default;
    // Every note, in the strip's order.
    virtual std::vector<FindEntry> findEntries() const = 0;
    // The text the note's memo holds now ('\n' line breaks); false when it has no memo.
    virtual bool shownText(const QString& name, QString* text) const = 0;
};

class FindIndex : public QObject {
    Q_OBJECT
public:
    explicit FindIndex(FindSource& source, QObject* parent = nullptr);
    ~FindIndex() override;  // the reading thread is stopped first

    // The texts are read from now on, off the window's thread. Until then, and for a
    // note not read yet, a note is found by its name (a web note also by its address).
    void start();
    bool started() const { return reader_ != nullptr; }

    // What changes the notes. Cheap: the work is done at the next find, or off the
    // window's thread.
    void notesChanged();                    // notes came or went
    void textEdited(const QString& name);   // the note's memo text changed
    void filesChanged();                    // other programs may have written notes' files

    // Finds what was typed; the results by row.
    int find(const QString& typed);
    int count() const { return int(hits_.size()); }
    QString name(int row) const;
    bool isText(int row) const;
    bool byName(int row) const;
    // The line around the row's first match in its text (or address), the match marked.
    qv::find::Excerpt excerpt(int row) const;
    const qv::find::Query& query() const { return query_; }
    // The texts read again for the rows shown are let go (the list closed).
    void forgetShown();

    // Text notes whose text has not been read yet, and all notes.
    int unread() const { return building_ ? int(building_->entries.size()) : unread_; }
    int notes() const { return building_ ? int(building_->entries.size()) : int(notes_.size()); }
    // The texts held, in bytes (folded, the original where it is kept, and those read again
    // for rows shown), for the benchmark.
    std::size_t heldBytes() const;

signals:
    void textsArrived();  // more texts were read: a find may find more now
    void allRead();

private slots:
    void takeResults();

private:
    // Where a row's line is made from: the folded copy is always held, the text as written
    // only where it cannot be had again cheaply.
    enum class Original {
        Held,      // in `text`
        Folded,    // the same as the folded copy
        InFile,    // read again from the file when a row shows it
    };
    struct Note {
        FindEntry entry;
        std::string text;  // as written ('\n' line breaks), UTF-8, when held; a web note's address
        Original original = Original::Held;
        std::string seen;  // what the file was when it was read (size, times, inode)
        bool read = false;
        bool fromMemo = false;  // its memo's text, which the file does not override
    };
    class Reader;
    // The notes taken in again from the source, all at once or a slice at a time.
    struct Building {
        std::vector<FindEntry> entries;
        std::size_t next = 0;
        std::vector<Note> notes;
        std::vector<qv::find::Doc> docs;
        QHash<QString, int> byName;
    };
    void resync();
    void beginResync();
    bool stepResync(std::size_t count);  // true once done
    void resyncSlice();
    void applyEdits();
    void setText(int i, std::string text);
    void queueReads(bool rescan);
    qv::find::Excerpt fileExcerpt(const Note& n, const qv::find::Hit& hit) const;

    FindSource& source_;
    std::vector<Note> notes_;
    std::vector<qv::find::Doc> docs_;  // by note, the folded copies
    QHash<QString, int> byName_;
    QSet<QString> edited_;
    bool listDirty_ = true;
    int unread_ = 0;
    bool allReadSaid_ = false;
    qv::find::Query query_;
    std::vector<qv::find::Hit> hits_;
    QTimer* rescan_ = nullptr;
    std::unique_ptr<Building> building_;
    std::unique_ptr<Reader> reader_;
    // Texts read again from their files for rows shown, by file, while the list is up: each
    // key then only looks at the file's state.
    struct Shown {
        std::string seen;
        std::string text;
    };
    mutable QHash<QString, Shown> shown_;
    mutable std::size_t shownBytes_ = 0;
};
