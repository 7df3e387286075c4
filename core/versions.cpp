// Earlier versions of text notes: the thinning as they age, their names, their store.
#include "core/versions.h"

#include "core/file_io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Keeps earlier texts of notes as files, one folder per note under a root, and deletes them by age
// and size. A version's name carries its time and content hash, so a folder listing is the whole
// index and no other record is needed. keepReplaced and keepBytes add a version, thin deletes by
// thinVersions and then by the limit over all notes, and list and notesWithVersions read. The
// public methods that use the store's changing state take mutex_; openRoot, openNoteFolder,
// listLocked, added, problem and thinTotalLocked rely on the caller holding it.
constexpr char kPathFile[] = ".path";   // the note's path, in its folder
constexpr char kTempHead[] = ".tmp-";  // a version being copied

// Rounds down for negative a, where plain division rounds towards zero: floorDiv(-1, 1000) is -1.
// b must be positive.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The version's bytes are in out: made durable and given their name. 0, or the errno with
// the temporary removed; e is an error met while writing them.
int placeVersionFile(int dir, int out, const std::string& temp, const std::string& name, int e) {
    // Synced before the rename, so that after a crash the final name does not stand for bytes that
    // were not yet on disk.
    if (!e && ::fsync(out) != 0) e = errno;
    // Closed even after an error, as this function takes over out. The first error met is the one
    // returned.
    if (::close(out) != 0 && !e) e = errno;
    if (!e && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) e = errno;
    if (e) ::unlinkat(dir, temp.c_str(), 0);
    return e;
}

// Small letters only, matching what versionName writes.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::vector<bool> thinVersions(const std::vector<VersionEntry>& versions, std::int64_t nowMs, std::int64_t noteSize,
                               const VersionLimits& limits) {
    // Sorted through indexes, because the result must follow the order of the versions passed in.
    std::vector<std::size_t> order(versions.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return versions[a].whenMs > versions[b].whenMs; });
    std::vector<bool> keep(versions.size(), false);
    std::set<std::int64_t> days, weeks;
    const std::int64_t day = limits.dayMs;
    bool first = true;
    for (std::size_t i : order) {
        const std::int64_t t = versions[i].whenMs;
        const std::int64_t age = nowMs - t;
        // The newest version is kept whatever its age. Those younger than a day all stay, then one
        // for each day, then one for each week, and older ones go. Going newest first, the first
        // to claim a day or week is its latest. A time ahead of now has a negative age and counts
        // as young.
        bool k = false;
        if (first || age < day)
            k = true;
        else if (age < day * limits.dailyFor)
            k = days.insert(floorDiv(t, day)).second;
        else if (age < day * limits.weeklyForDays)
            k = weeks.insert(floorDiv(t, day * 7)).second;
        // A kept one marks its day and week, so that an older one of the same is not kept too.
        if (k) {
            days.insert(floorDiv(t, day));
            weeks.insert(floorDiv(t, day * 7));
        }
        keep[i] = k;
        first = false;
    }
    // Newest first, while they fit in the note's share.
    const std::int64_t budget = limits.sizeFactor * std::max(noteSize, limits.smallestNote);
    std::int64_t sum = 0;
    bool over = false;
    first = true;
    for (std::size_t i : order) {
        if (!keep[i]) continue;
        sum += versions[i].size;
        // Once one version does not fit, all older ones go too, even small ones. With a budget of
        // 100 and sizes 60, 50 and 10 from the newest, only the 60 stays. The newest stays even
        // when it alone is over.
        if (!first && (over || sum > budget)) {
            over = true;
            keep[i] = false;
        }
        first = false;
    }
    return keep;
}

// Picks what to delete across all notes, oldest first, as pairs of note and index in that note's
// list. Each note's newest version is never picked, so the total can stay above the limit when the
// newest ones alone exceed it.
std::vector<std::pair<std::size_t, std::size_t>> overTotal(const std::vector<std::vector<VersionEntry>>& notes,
                                                           std::int64_t totalBytes) {
    std::int64_t total = 0;
    struct Item {
        std::int64_t when, size;
        std::size_t note, index;
    };
    std::vector<Item> candidates;
    for (std::size_t n = 0; n < notes.size(); ++n) {
        std::size_t newest = 0;
        for (std::size_t i = 0; i < notes[n].size(); ++i) {
            total += notes[n][i].size;
            if (notes[n][i].whenMs > notes[n][newest].whenMs) newest = i;
        }
        for (std::size_t i = 0; i < notes[n].size(); ++i)
            if (i != newest) candidates.push_back({notes[n][i].whenMs, notes[n][i].size, n, i});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Item& a, const Item& b) { return a.when < b.when; });
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const Item& c : candidates) {
        // Tested before each pick, so no more is given up than the limit asks for.
        if (total <= totalBytes) break;
        out.emplace_back(c.note, c.index);
        total -= c.size;
    }
    return out;
}

std::string versionName(std::int64_t whenMs, std::uint64_t hash) {
    // Rounding down keeps the milliseconds in 0..999 for times before 1970 too: -1 ms is second -1
    // with 999 left over.
    const std::time_t secs = std::time_t(floorDiv(whenMs, 1000));
    std::tm utc{};
    ::gmtime_r(&secs, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    char tail[48];
    std::snprintf(tail, sizeof tail, "-%03d-%016llx.txt", int(whenMs - std::int64_t(secs) * 1000),
                  static_cast<unsigned long long>(hash));
    return std::string(stamp) + tail;
}

bool parseVersionName(const std::string& name, VersionEntry& out) {
    // YYYYMMDD-HHMMSS-mmm-hhhhhhhhhhhhhhhh.txt
    static const char shape[] = "dddddddd-dddddd-ddd-hhhhhhhhhhhhhhhh.txt";
    // Only a name of exactly this length goes on, so the fixed offsets below are in range.
    if (name.size() != sizeof shape - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char s = shape[i], c = name[i];
        // d stands for a digit and h for a hex digit; any other character in shape must match
        // itself. This test is also what keeps stoi and stoull from throwing.
        if (s == 'd' ? !(c >= '0' && c <= '9') : s == 'h' ? !isHex(c) : c != s) return false;
    }
    std::tm utc{};
    auto num = [&](std::size_t at, std::size_t n) { return std::stoi(name.substr(at, n)); };
    utc.tm_year = num(0, 4) - 1900;
    utc.tm_mon = num(4, 2) - 1;
    utc.tm_mday = num(6, 2);
    utc.tm_hour = num(9, 2);
    utc.tm_min = num(11, 2);
    utc.tm_sec = num(13, 2);
    // The day is checked against 31 only, whatever the month. out is written after this point, so
    // a refused name leaves it as it was.
    if (utc.tm_mon > 11 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 || utc.tm_min > 59 || utc.tm_sec > 60)
        return false;
    out.name = name;
    out.whenMs = std::int64_t(::timegm(&utc)) * 1000 + num(16, 3);
    out.hash = std::stoull(name.substr(20, 16), nullptr, 16);
    return true;
}

std::string boundName(const std::string& stem, const std::string& tail, std::size_t max) {
    if (stem.size() + tail.size() <= max) return stem + tail;
    // Only the stem is cut, since the tail holds what makes the name unique. A tail of max bytes
    // or more comes back whole with no stem.
    std::size_t keep = max > tail.size() ? max - tail.size() : 0;
    // Back to the start of a character: never half of a UTF-8 sequence.
    while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    return stem.substr(0, keep) + tail;
}

std::string noteFolderName(const std::string& notePath) {
    const std::size_t slash = notePath.rfind('/');
    std::string base = slash == std::string::npos ? notePath : notePath.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") base = "note";
    if (base[0] == '.') base[0] = '_';  // never hidden, never "." or ".."
    char tail[24];
    // The hash is of the whole path, so notes of the same name in different folders get different
    // folders here. The base name in front only helps a reader.
    std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(contentHash(notePath)));
    // 255 bytes is the usual limit for one file name on Linux.
    return boundName(base, tail, 255);
}

VersionStore::VersionStore(std::string root, std::function<std::int64_t()> clockMs, VersionLimits limits)
    : root_(std::move(root)), clock_(std::move(clockMs)), limits_(limits) {}

VersionStore::~VersionStore() {
    // The root is the only descriptor held between calls; the others are closed by the method that
    // opened them.
    if (rootFd_ >= 0) ::close(rootFd_);
}

std::int64_t VersionStore::now() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Each errno is reported once in the store's life, so a full disk does not raise a message at
// every save. A new error replaces one that has not been fetched yet.
void VersionStore::problem(int error, const std::string& where) {
    if (error == 0 || told_.count(error)) return;
    told_.insert(error);
    pending_.error = error;
    pending_.where = where;
}

VersionProblem VersionStore::takeProblem() {
    std::lock_guard<std::mutex> lock(mutex_);
    VersionProblem p = pending_;
    // Only the waiting report is cleared. told_ stays, so the same error is not reported again.
    pending_ = VersionProblem();
    return p;
}

bool VersionStore::openRoot(bool create) {
    if (rootFd_ >= 0) return true;
    // A root that is empty or relative turns the store off without a report.
    if (root_.empty() || root_[0] != '/') return false;
    if (create) {
        // Each folder on the way, as the user's alone; one that is there is taken as it is.
        for (std::size_t at = root_.find('/', 1);; at = root_.find('/', at + 1)) {
            // For /a/b this makes /a, then /a/b. The search starts at 1 to pass over the leading
            // slash.
            const std::string part = at == std::string::npos ? root_ : root_.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                problem(errno, part);
                return false;
            }
            if (at == std::string::npos) break;
        }
    }
    // Never through a link put in its place.
    rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    // When only reading, a root that does not exist yet is the normal case and is not reported.
    if (rootFd_ < 0 && create) problem(errno, root_);
    return rootFd_ >= 0;
}

// Returns a descriptor the caller must close, or -1. With create false nothing is made on disk.
int VersionStore::openNoteFolder(const std::string& notePath, bool create) {
    if (!openRoot(create)) return -1;
    const std::string name = noteFolderName(notePath);
    if (create && ::mkdirat(rootFd_, name.c_str(), 0700) != 0 && errno != EEXIST) {
        problem(errno, root_ + "/" + name);
        return -1;
    }
    const int fd = ::openat(rootFd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // On reading, ENOENT just means the note has no versions yet.
        if (create || errno != ENOENT) problem(errno, root_ + "/" + name);
        return -1;
    }
    if (create) {
        // Which note the folder is of, for a note whose file is gone.
        const int p = ::openat(fd, kPathFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (p >= 0) {
            const int e = writeAll(p, notePath);
            ::close(p);
            // A half-written path is removed, so that the next call can write it anew. The folder
            // is still returned, as versions can be kept without it.
            if (e) {
                ::unlinkat(fd, kPathFile, 0);
                problem(e, root_ + "/" + name);
            }
        }
    }
    return fd;
}

std::vector<VersionEntry> VersionStore::listLocked(int dirFd, const std::string& where, bool sweep) {
    std::vector<VersionEntry> out;
    // closedir closes the descriptor it works on, so it gets a duplicate and dirFd stays open for
    // the caller.
    const int listFd = ::dup(dirFd);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return out;
    }
    ::rewinddir(d);  // a duplicate shares the offset of the last listing
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == kPathFile) continue;
        if (name.compare(0, sizeof kTempHead - 1, kTempHead) == 0) {
            // Left alone unless sweep is set, because keepReplaced copies without the lock and its
            // temporary may be in the folder during a listing.
            if (sweep) ::unlinkat(dirFd, name.c_str(), 0);  // a copy a killed writer left
            continue;
        }
        VersionEntry v;
        struct stat st {};
        // A link or folder that bears a version's name is refused here too.
        if (!parseVersionName(name, v) || ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            // Not ours: left alone, never counted, said once.
            if (!foreignTold_) {
                foreignTold_ = true;
                pending_.foreign = true;
                if (pending_.where.empty()) pending_.where = where;
            }
            continue;
        }
        v.size = st.st_size;
        out.push_back(v);
    }
    ::closedir(d);
    // Newest first is relied on: keepReplaced and keepBytes compare new text with front().
    std::sort(out.begin(), out.end(), [](const VersionEntry& a, const VersionEntry& b) { return a.whenMs > b.whenMs; });
    return out;
}

bool VersionStore::due(const std::string& notePath) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A note not yet handled in this run is due at once, whatever versions lie on disk.
    if (!seen_.count(notePath)) return true;
    const auto it = newest_.find(notePath);
    return it == newest_.end() || now() - it->second >= limits_.takeAfterMs;
}

bool VersionStore::added(const std::string& notePath, const VersionEntry& v) {
    seen_.insert(notePath);
    newest_[notePath] = v.whenMs;
    // A negative total_ means not counted yet; thinTotalLocked does the count, which will include
    // this file.
    if (total_ >= 0) total_ += v.size;
    return true;
}

bool VersionStore::keepReplaced(const std::string& notePath, int fd, const std::string& name, std::uint64_t hash) {
    // A unique_lock, since the lock is let go during a copy.
    std::unique_lock<std::mutex> lock(mutex_);
    const std::int64_t when = now();
    // Tried or not, the next is due only after the wait: a broken store is not tried at every write.
    seen_.insert(notePath);
    newest_[notePath] = when;
    const int dir = openNoteFolder(notePath, true);
    if (dir < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(dir);
        return false;
    }
    const std::vector<VersionEntry> have = listLocked(dir, root_ + "/" + noteFolderName(notePath));
    // A hash of 0 skips this comparison, and the version is then kept without it.
    if (hash && !have.empty() && have.front().hash == hash && have.front().size == st.st_size) {
        ::close(dir);
        return false;  // the newest is this text already
    }
    VersionEntry v;
    v.whenMs = when;
    v.size = st.st_size;
    v.hash = hash;
    // Two versions can fall in the same millisecond. A taken name moves the time on by 1 ms, for
    // at most 50 tries.
    for (int attempt = 0; attempt < 50; ++attempt, ++v.whenMs) {
        v.name = versionName(v.whenMs, hash);
        // The replaced file itself, by a second name: nothing is copied.
        if (!name.empty()) {
            // linkat does not overwrite, so a taken name shows up as EEXIST. The version shares
            // its data with the file behind name, so it stays as it was only if that file is
            // replaced by another and not rewritten in place.
            if (::linkat(AT_FDCWD, name.c_str(), dir, v.name.c_str(), 0) == 0) {
                ::close(dir);
                return added(notePath, v);
            }
            if (errno == EEXIST) continue;
            // These errors say that a link cannot be made here, and the code goes on to copy.
            // Other errors end the attempt.
            if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) {
                problem(errno, root_);
                ::close(dir);
                return false;
            }
        }
        // Another file system: copied from the open file.
        const std::string temp = kTempHead + v.name;
        const int out = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            if (errno == EEXIST) continue;
            problem(errno, root_);
            ::close(dir);
            return false;
        }
        // Copied without the lock: the window's thread may list the versions meanwhile.
        lock.unlock();
        std::string buf(std::size_t(1) << 20, '\0');
        off_t at = 0;
        int e = 0;
        for (;;) {
            // pread takes its own offset and leaves the position of the caller's fd unchanged.
            const ssize_t n = ::pread(fd, &buf[0], buf.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                e = errno;
                break;
            }
            if (n == 0) break;
            if ((e = writeAll(out, std::string_view(buf.data(), std::size_t(n))))) break;
            at += n;
        }
        // Closes out and, after an error, removes the temporary, so neither is cleaned up again
        // below.
        e = placeVersionFile(dir, out, temp, v.name, e);
        // Taken again before problem and added, which change shared members.
        lock.lock();
        if (e) {
            problem(e, root_);
            ::close(dir);
            return false;
        }
        // The bytes really copied, which may differ from the size fstat gave at the start.
        v.size = at;
        ::close(dir);
        return added(notePath, v);
    }
    ::close(dir);
    return false;
}

// For text in memory, with no file to link. The whole write happens under the lock, and newest_
// moves only on success, unlike in keepReplaced.
bool VersionStore::keepBytes(const std::string& notePath, std::string_view bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int dir = openNoteFolder(notePath, true);
    if (dir < 0) return false;
    const std::uint64_t hash = contentHash(bytes);
    const std::vector<VersionEntry> have = listLocked(dir, root_ + "/" + noteFolderName(notePath));
    if (!have.empty() && have.front().hash == hash && have.front().size == std::int64_t(bytes.size())) {
        ::close(dir);
        return false;
    }
    VersionEntry v;
    v.whenMs = now();
    v.size = std::int64_t(bytes.size());
    v.hash = hash;
    for (int attempt = 0; attempt < 50; ++attempt, ++v.whenMs) {
        v.name = versionName(v.whenMs, hash);
        const std::string temp = kTempHead + v.name;
        struct stat st {};
        // renameat would silently replace a version of the same name, so a taken name is skipped
        // here first.
        if (::fstatat(dir, v.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        const int out = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            if (errno == EEXIST) continue;
            problem(errno, root_);
            break;
        }
        // writeAll runs first and its error goes in as e, so a failed write still closes out and
        // removes the temporary.
        const int e = placeVersionFile(dir, out, temp, v.name, writeAll(out, bytes));
        if (e) {
            problem(e, root_);
            break;
        }
        ::close(dir);
        return added(notePath, v);
    }
    ::close(dir);
    return false;
}

void VersionStore::thin(const std::string& notePath, std::int64_t noteSize) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int dir = openNoteFolder(notePath, false);
    if (dir < 0) return;
    // The result is parallel to have, so keep[i] below speaks of have[i].
    const std::vector<VersionEntry> have = listLocked(dir, root_ + "/" + noteFolderName(notePath), /*sweep=*/true);
    const std::vector<bool> keep = thinVersions(have, now(), noteSize, limits_);
    for (std::size_t i = 0; i < have.size(); ++i) {
        if (keep[i]) continue;
        // total_ falls only when the file is really gone and a count exists.
        if (::unlinkat(dir, have[i].name.c_str(), 0) == 0 && total_ >= 0) total_ -= have[i].size;
    }
    ::close(dir);
    // Run last, so that the limit over all notes is judged after this note's own deletions.
    thinTotalLocked();
}

void VersionStore::thinTotalLocked() {
    // Within the limit the kept count is enough. Over it, every folder is listed again, so the
    // choice rests on what is on disk now.
    if (total_ >= 0 && total_ <= limits_.totalBytes) return;
    if (!openRoot(false)) return;
    // Counted once a run by listing every note's folder, then kept up to date.
    std::vector<std::string> folders;
    std::vector<std::vector<VersionEntry>> notes;
    const int listFd = ::dup(rootFd_);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    ::rewinddir(d);
    std::int64_t total = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Plain files and links in the root fail to open with these flags and are passed over.
        const int dir = ::openat(rootFd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (dir < 0) continue;
        folders.push_back(name);
        // folders and notes grow together, so one index serves both when the picks are deleted.
        notes.push_back(listLocked(dir, root_ + "/" + name));
        for (const VersionEntry& v : notes.back()) total += v.size;
        ::close(dir);
    }
    ::closedir(d);
    total_ = total;
    if (total_ <= limits_.totalBytes) return;
    for (const auto& [n, i] : overTotal(notes, limits_.totalBytes)) {
        const int dir = ::openat(rootFd_, folders[n].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (dir < 0) continue;
        // A failed delete leaves its bytes in total_, so the next call tries again while the total
        // is over the limit.
        if (::unlinkat(dir, notes[n][i].name.c_str(), 0) == 0) total_ -= notes[n][i].size;
        ::close(dir);
    }
}

std::vector<VersionEntry> VersionStore::list(const std::string& notePath) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int dir = openNoteFolder(notePath, false);
    if (dir < 0) return {};
    std::vector<VersionEntry> out = listLocked(dir, root_ + "/" + noteFolderName(notePath));
    ::close(dir);
    return out;
}

// Only builds the path and takes no lock; it does not check that the version exists.
std::string VersionStore::pathOf(const std::string& notePath, const std::string& versionName) const {
    return root_ + "/" + noteFolderName(notePath) + "/" + versionName;
}

std::vector<std::string> VersionStore::notesWithVersions() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    if (!openRoot(false)) return out;
    const int listFd = ::dup(rootFd_);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return out;
    }
    ::rewinddir(d);  // a duplicate shares the offset of the last listing
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const ReadResult r = readFileBounded(root_ + "/" + name + "/" + kPathFile, 64 * 1024);
        // The path read must lead back to this very folder name. A folder that was renamed, or
        // whose .path was cut short or edited, is left out.
        if (r.status == ReadResult::Ok && noteFolderName(r.bytes) == name) out.push_back(r.bytes);
    }
    ::closedir(d);
    return out;
}

}  // namespace qv
