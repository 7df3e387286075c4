#pragma once
// Earlier versions of text notes, kept on this machine: which to keep as they age, their
// names, and the store of them (one folder per note file).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct VersionEntry {
    std::string name;        // the file's name in the note's folder
    std::int64_t whenMs = 0;  // when it was taken, ms since 1970 (UTC)
    std::int64_t size = 0;
    std::uint64_t hash = 0;  // contentHash of its bytes (0: not known)
};

struct VersionLimits {
    std::int64_t dayMs = 24ll * 3600 * 1000;
    int dailyFor = 30;          // one a day for this many days
    int weeklyForDays = 365;    // then one a week up to this age
    std::int64_t sizeFactor = 20;              // a note's versions: at most this many times its size
    std::int64_t smallestNote = 64 * 1024;     // counted as at least this big (an emptied note keeps its past)
    std::int64_t totalBytes = 200ll * 1024 * 1024;  // every note's versions together
    std::int64_t takeAfterMs = 5 * 60 * 1000;  // a write takes a version this long after the newest
};

// Which of one note's versions stay (true) and which go: every one of the last day, the
// newest of each calendar day (UTC) for dailyFor days, the newest of each week up to
// weeklyForDays; then, oldest first, those beyond sizeFactor times the note's size. The
// newest always stays. Same order as given.
std::vector<bool> thinVersions(const std::vector<VersionEntry>& versions, std::int64_t nowMs,
                               std::int64_t noteSize, const VersionLimits& limits = {});

// Over every note's versions: which go, oldest first, until they take at most totalBytes;
// each note's newest stays. Answers (note index, version index).
std::vector<std::pair<std::size_t, std::size_t>> overTotal(const std::vector<std::vector<VersionEntry>>& notes,
                                                           std::int64_t totalBytes);

// A version's name: "YYYYMMDD-HHMMSS-mmm-<16 hex of hash>.txt", UTC.
std::string versionName(std::int64_t whenMs, std::uint64_t hash);
bool parseVersionName(const std::string& name, VersionEntry& out);

// A name cut to at most max bytes: stem shortened on a UTF-8 character boundary, tail kept.
std::string boundName(const std::string& stem, const std::string& tail, std::size_t max = 255);

// The folder of one note file's versions: its file name (shortened) and a hash of its
// whole path, within NAME_MAX.
std::string noteFolderName(const std::string& notePath);

// What went wrong with the store, to be said once.
struct VersionProblem {
    int error = 0;            // errno of the failure, 0 for none
    bool foreign = false;     // files of another program in the folder
    std::string where;        // the folder or file concerned
};

// The versions of every note, under root (…/quorvane/versions). Thread-safe: the writer's
// thread takes and thins versions, the window's lists and reads them.
class VersionStore {
public:
    explicit VersionStore(std::string root, std::function<std::int64_t()> clockMs = {},
                          VersionLimits limits = {});
    ~VersionStore();
    VersionStore(const VersionStore&) = delete;
    VersionStore& operator=(const VersionStore&) = delete;

    const std::string& root() const { return root_; }
    // Whether a write of the note about to happen keeps what it replaces: its first in this
    // run, or the first takeAfterMs after its newest version.
    bool due(const std::string& notePath);
    // Keeps the replaced file: linked into the store by name when given (same file
    // system), else copied from fd. Known hash: the same text as the newest is not kept twice.
    bool keepReplaced(const std::string& notePath, int fd, const std::string& name, std::uint64_t hash);
    // Keeps bytes as a version (the text a reload or a restore replaces).
    bool keepBytes(const std::string& notePath, std::string_view bytes);
    // The note's versions thinned, then the whole store's size.
    void thin(const std::string& notePath, std::int64_t noteSize);

    // The note's versions, newest first.
    std::vector<VersionEntry> list(const std::string& notePath);
    std::string pathOf(const std::string& notePath, const std::string& versionName) const;
    // The notes that have versions: their paths as recorded in each folder.
    std::vector<std::string> notesWithVersions();

    // The problem met since the last call, each kind once per run; error 0 and not foreign: none.
    VersionProblem takeProblem();

private:
    int openNoteFolder(const std::string& notePath, bool create);
    bool openRoot(bool create);
    bool added(const std::string& notePath, const VersionEntry& v);
    // sweep: copies a killed writer left are removed (only on the writer's own thread,
    // never while a copy of its own may be under way).
    std::vector<VersionEntry> listLocked(int dirFd, const std::string& where, bool sweep = false);
    void problem(int error, const std::string& where);
    void thinTotalLocked();
    std::int64_t now() const;

    std::string root_;
    std::function<std::int64_t()> clock_;
    VersionLimits limits_;
    std::mutex mutex_;
    int rootFd_ = -1;
    std::set<std::string> seen_;                      // notes that took a version in this run
    std::map<std::string, std::int64_t> newest_;      // each note's newest version
    std::int64_t total_ = -1;                         // every version's bytes; -1 not counted yet
    VersionProblem pending_;
    std::set<int> told_;       // errors said
    bool foreignTold_ = false;
};

}  // namespace qv
