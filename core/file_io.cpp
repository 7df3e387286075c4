// Reading bounded files and writing them atomically, and our leftover temporaries.
#include "core/file_io.h"

#include "core/file_names.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace qv {

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void adopt(int fd)
    {
        reset();
        fd_ = fd;
    }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // Closes and reports the close's own error (some file systems only report
    // write errors there).
    int closeChecked()
    {
        int fd = fd_;
        fd_ = -1;
        if (fd >= 0 && ::close(fd) != 0)
            return errno;
        return 0;
    }

private:
    int fd_;
};

ReadResult readFailure(ReadResult::Status status, int error)
{
    ReadResult r;
    r.status = status;
    r.error = error;
    return r;
}

WriteResult writeFailure(int error) { return WriteResult{false, error, false, {}}; }

WriteResult changedOnDisk()
{
    WriteResult w;
    w.changedOnDisk = true;
    return w;
}

std::int64_t nanoseconds(const struct timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileState stateOf(const struct stat& st)
{
    FileState s;
    s.exists = true;
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    s.size = std::int64_t(st.st_size);
    s.mtimeNs = nanoseconds(st.st_mtim);
    s.ctimeNs = nanoseconds(st.st_ctim);
    return s;
}

bool sameMetadata(const FileState& a, const FileState& b)
{
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.mtimeNs == b.mtimeNs && a.ctimeNs == b.ctimeNs;
}

// Eight bytes at a time; pieces of any length hash as the bytes in one run.
struct Hasher {
    std::uint64_t h = 0x243F6A8885A308D3ull;
    unsigned char pending[8];
    std::size_t held = 0;
    std::uint64_t length = 0;
    void word(std::uint64_t w)
    {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    void add(const char* p, std::size_t n)
    {
        length += n;
        while (held > 0 && held < 8 && n > 0) {
            pending[held++] = static_cast<unsigned char>(*p++);
            --n;
        }
        if (held == 8) {
            std::uint64_t w;
            std::memcpy(&w, pending, 8);
            word(w);
            held = 0;
        }
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        for (; i < n; ++i)
            pending[held++] = static_cast<unsigned char>(p[i]);
    }
    std::uint64_t finish()
    {
        std::uint64_t w = 0;
        std::memcpy(&w, pending, held);
        word(w ^ (length << 3));
        return h;
    }
};

// The hash of a whole open file's bytes; false when it cannot be read.
bool hashOfFd(int fd, std::uint64_t& out)
{
    Hasher hasher;
    std::string buf(std::size_t(1) << 20, '\0');
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, &buf[0], buf.size(), at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        hasher.add(buf.data(), std::size_t(n));
        at += n;
    }
    out = hasher.finish();
    return true;
}

// Whether the open file is the recorded one (see stillAsRecorded).
bool fdAsRecorded(int fd, const struct stat& st, const FileState& recorded)
{
    const FileState now = stateOf(st);
    if (sameMetadata(now, recorded))
        return true;
    if (!recorded.exists || now.size != recorded.size || now.mtimeNs != recorded.mtimeNs || !recorded.hashed)
        return false;
    std::uint64_t h = 0;
    return hashOfFd(fd, h) && h == recorded.hash;
}

// Follows symbolic links at the end of path until a name that is not a link
// (or does not exist). Links in the folder part are left to the kernel: the
// temporary file and the rename go through the same folder either way.
int resolveTarget(const std::string& path, std::string& out)
{
    std::string cur = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(cur.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                out = cur;
                return 0;
            }
            return errno;
        }
        if (!S_ISLNK(st.st_mode)) {
            out = cur;
            return 0;
        }
        std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
        for (;;) {
            ssize_t n = ::readlink(cur.c_str(), &link[0], link.size());
            if (n < 0)
                return errno;
            if (static_cast<std::size_t>(n) < link.size()) {
                link.resize(static_cast<std::size_t>(n));
                break;
            }
            link.resize(link.size() * 2);
        }
        if (link.empty())
            return ENOENT;
        if (link[0] == '/') {
            cur = link;
        } else {
            std::size_t slash = cur.rfind('/');
            cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + link;
        }
    }
    return ELOOP;
}

// Where a target lies: its folder, the folder as a prefix ("" or ending in
// '/') and its own name.
struct Place {
    std::string dir, prefix, base;
};

Place placeOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    Place p;
    p.dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    p.prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    p.base = slash == std::string::npos ? target : target.substr(slash + 1);
    return p;
}

// Temporaries are ".<name>.quorvane-XXXXXX.tmp": they say whose they are, so a
// later start can tell its own leftovers from the user's files.
constexpr char kTempTail[] = ".tmp";
constexpr std::size_t kSuffixLength = 6;

std::string temporaryStem(const std::string& base)
{
    // Keep the temporary's name within a name's length even for a long target name,
    // shortened on a character boundary (".", 200, ".quorvane-", 6, ".tmp": 221 bytes).
    return "." + std::string(utf8Prefix(base, 200)) + ".quorvane-";
}

bool isSuffixChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Writes bytes over the existing file itself: room first (so a full disk stops
// us before a byte of the old content is gone), then the bytes, the length,
// and a sync.
WriteResult writeInPlace(const std::string& target, std::string_view bytes, const FileState* expected,
                         const KeepReplaced& keep)
{
    Fd fd(::open(target.c_str(), (expected ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (fd.get() < 0)
        return writeFailure(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return writeFailure(errno);
    if (!S_ISREG(st.st_mode))
        return writeFailure(EINVAL);
    // The file itself is written: it must be the one we left, just before a byte of it goes.
    if (expected && !fdAsRecorded(fd.get(), st, *expected))
        return changedOnDisk();
    if (expected && keep)
        keep(fd.get(), std::string());
    if (bytes.size() > static_cast<std::size_t>(st.st_size)) {
        const int e = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(bytes.size()));
        if (e != 0 && e != EOPNOTSUPP && e != ENOSYS && e != EINVAL) {
            (void)::ftruncate(fd.get(), st.st_size);
            return writeFailure(e);
        }
    }
    if (int e = writeAll(fd.get(), bytes))
        return writeFailure(e);
    if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0)
        return writeFailure(errno);
    if (::fsync(fd.get()) != 0)
        return writeFailure(errno);
    WriteResult done{true, 0, false, {}};
    if (::fstat(fd.get(), &st) == 0) {
        done.written = stateOf(st);
        done.written.hashed = true;
        done.written.hash = contentHash(bytes);
    }
    if (int e = fd.closeChecked())
        return writeFailure(e);
    return done;
}


std::string randomSuffix()
{
    static std::atomic<std::uint64_t> counter{0};
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::uint64_t x = (static_cast<std::uint64_t>(ts.tv_sec) << 30) ^ static_cast<std::uint64_t>(ts.tv_nsec) ^
                      (static_cast<std::uint64_t>(::getpid()) << 40) ^
                      (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
    // splitmix64 finaliser
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s;
    for (std::size_t i = 0; i < kSuffixLength; ++i) {
        s += alphabet[x % 62];
        x /= 62;
    }
    return s;
}

}  // namespace

int writeAll(int fd, std::string_view bytes)
{
    std::size_t off = 0;
    while (off < bytes.size()) {
        std::size_t chunk = bytes.size() - off;
        if (chunk > (std::size_t(1) << 30))
            chunk = std::size_t(1) << 30;
        ssize_t n = ::write(fd, bytes.data() + off, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        off += static_cast<std::size_t>(n);
    }
    return 0;
}

ReadResult readFileBounded(const std::string& path, std::size_t limit)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        int e = errno;
        return readFailure((e == ENOENT || e == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed, e);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return readFailure(ReadResult::Failed, errno);
    if (!S_ISREG(st.st_mode))
        return readFailure(ReadResult::NotRegular, 0);
    const std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (size > limit)
        return readFailure(ReadResult::TooLarge, 0);

    // A regular file never blocks anyway; reading it normally avoids EAGAIN on
    // file systems that honour the flag.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    // One byte beyond the limit tells a file that grew past it.
    const std::size_t cap = limit == SIZE_MAX ? SIZE_MAX : limit + 1;
    std::string buf;
    buf.resize(size < cap ? size + 1 : cap);
    std::size_t have = 0;
    for (;;) {
        if (have == buf.size()) {
            if (buf.size() >= cap)
                break;
            std::size_t grow = buf.size() < 65536 ? 65536 : buf.size();
            buf.resize(cap - buf.size() < grow ? cap : buf.size() + grow);
        }
        ssize_t n = ::read(fd.get(), &buf[have], buf.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return readFailure(ReadResult::Failed, errno);
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (have > limit)
        return readFailure(ReadResult::TooLarge, 0);
    buf.resize(have);
    ReadResult r;
    r.status = ReadResult::Ok;
    r.bytes = std::move(buf);
    // The file as read: a write that came while it was read shows as a change later.
    r.state = stateOf(st);
    if (static_cast<std::size_t>(st.st_size) != have)
        r.state.ctimeNs = -1;
    r.state.hashed = true;
    r.state.hash = contentHash(r.bytes);
    return r;
}

namespace {

bool swapUnsupported(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == ENOTSUP; }

// Puts temp at target when target is the expected file (or, expected absent, when
// nothing is there). 0: done; -1: the file was not the expected one (nothing replaced,
// temp still there); otherwise errno.
int replaceIfExpected(const std::string& temp, const std::string& target, const FileState& expected, bool& synced,
                      const KeepReplaced& keep)
{
    if (!expected.exists) {
        // Never over a file that came meanwhile.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno == EEXIST)
            return -1;
        if (!swapUnsupported(errno))
            return errno;
        if (::link(temp.c_str(), target.c_str()) == 0) {
            ::unlink(temp.c_str());
            return 0;
        }
        if (errno == EEXIST)
            return -1;
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0)
            return -1;
        return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    // The file as it is now, held open: what we compare is what we would replace.
    Fd old(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (old.get() < 0)
        return (errno == ENOENT || errno == ELOOP) ? -1 : errno;
    struct stat before;
    if (::fstat(old.get(), &before) != 0)
        return errno;
    if (!S_ISREG(before.st_mode) || !fdAsRecorded(old.get(), before, expected))
        return -1;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // What was swapped out now has the temporary's name: the file we looked at,
        // untouched since? (The swap itself moves its change time.)
        struct stat out;
        const bool ours = ::lstat(temp.c_str(), &out) == 0 && out.st_dev == before.st_dev &&
                          out.st_ino == before.st_ino && out.st_size == before.st_size &&
                          nanoseconds(out.st_mtim) == nanoseconds(before.st_mtim);
        if (ours) {
            // A program that opened the old file just before the swap may still be
            // writing it: looked at once more after the folder is synced.
            const std::size_t slash = target.rfind('/');
            Fd dirFd(::open(slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (dirFd.get() >= 0)
                synced = ::fsync(dirFd.get()) == 0;
            struct stat late;
            if (::fstat(old.get(), &late) == 0 && late.st_size == out.st_size &&
                nanoseconds(late.st_mtim) == nanoseconds(out.st_mtim)) {
                if (keep)
                    keep(old.get(), temp);
                ::unlink(temp.c_str());
                return 0;
            }
        }
        // Another program's file came in between: it goes back where it was.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
            return errno ? errno : EIO;
        return -1;
    }
    if (!swapUnsupported(errno))
        return errno;
    // No swap here: one more look just before the rename.
    struct stat again;
    if (::lstat(target.c_str(), &again) != 0 || again.st_dev != before.st_dev || again.st_ino != before.st_ino ||
        nanoseconds(again.st_ctim) != nanoseconds(before.st_ctim) || again.st_size != before.st_size)
        return -1;
    if (keep)
        keep(old.get(), std::string());
    return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::uint64_t contentHash(std::string_view bytes)
{
    Hasher h;
    h.add(bytes.data(), bytes.size());
    return h.finish();
}

bool stillAsRecorded(const std::string& path, const FileState& recorded, FileState* now)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return !recorded.exists && (errno == ENOENT || errno == ENOTDIR);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (!fdAsRecorded(fd.get(), st, recorded))
        return false;
    if (now) {
        *now = stateOf(st);
        now->hashed = recorded.hashed;
        now->hash = recorded.hash;
    }
    return true;
}

WriteResult writeFileAtomic(const std::string& path, std::string_view bytes, const FileState* expected,
                            const KeepReplaced& keep)
{
    if (path.empty())
        return writeFailure(ENOENT);
    std::string target;
    if (int e = resolveTarget(path, target))
        return writeFailure(e);

    struct stat old;
    bool exists = false;
    if (::stat(target.c_str(), &old) == 0) {
        exists = true;
        if (S_ISDIR(old.st_mode))
            return writeFailure(EISDIR);
        if (!S_ISREG(old.st_mode))
            return writeFailure(EINVAL);
        // A file we may not write is not replaced behind the user's back,
        // even though its folder would allow the rename.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return writeFailure(errno);
    } else if (errno != ENOENT) {
        return writeFailure(errno);
    }
    // A link to nothing (a sync engine can bring one) is a name that is taken: a new
    // file is never made where it points.
    if (!exists && target != path)
        return writeFailure(EEXIST);
    // Changed already: no temporary is made.
    if (expected && exists != expected->exists)
        return changedOnDisk();

    const Place place = placeOf(target);
    if (place.base.empty())
        return writeFailure(EISDIR);

    std::string temp;
    Fd fd;
    for (int attempt = 0;; ++attempt) {
        temp = place.prefix + temporaryStem(place.base) + randomSuffix() + kTempTail;
        // 0666: the kernel applies the umask (and a folder's default ACL).
        int raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        if (raw >= 0) {
            fd.adopt(raw);
            break;
        }
        const int e = errno;
        // The folder is not ours to write, the file is: the only way to save it.
        if (exists && (e == EACCES || e == EPERM))
            return writeInPlace(target, bytes, expected, keep);
        if (e != EEXIST || attempt >= 100)
            return writeFailure(e);
    }

    auto fail = [&](int e) {
        fd.reset();
        ::unlink(temp.c_str());
        return writeFailure(e);
    };

    if (exists) {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0)
                (void)::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid);
        }
        const mode_t wanted = old.st_mode & 07777;
        if (::fchmod(fd.get(), wanted) != 0) {
            int e = errno;
            struct stat now;
            // Never widen access to the notes just because the mode cannot be set.
            if (::fstat(fd.get(), &now) != 0 || (now.st_mode & 0777) != (wanted & 0777))
                return fail(e);
        }
    }

    if (int e = writeAll(fd.get(), bytes))
        return fail(e);
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    // What we wrote, from the descriptor, before anyone else can reach it by its name.
    struct stat mine;
    if (::fstat(fd.get(), &mine) != 0)
        return fail(errno);
    bool synced = false;  // the folder, by the swap's own last look
    if (expected) {
        const int r = replaceIfExpected(temp, target, *expected, synced, keep);
        if (r == -1) {
            fd.reset();
            ::unlink(temp.c_str());
            return changedOnDisk();
        }
        if (r != 0)
            return fail(r);
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(errno);
    }
    // The rename moved its change time: taken again from the descriptor. A write by
    // someone else in between shows in its size or mtime, and is then not recorded as ours.
    struct stat after;
    WriteResult done{true, 0, false, stateOf(mine)};
    if (::fstat(fd.get(), &after) == 0 && after.st_size == mine.st_size &&
        nanoseconds(after.st_mtim) == nanoseconds(mine.st_mtim))
        done.written = stateOf(after);
    done.written.hashed = true;
    done.written.hash = contentHash(bytes);
    (void)fd.closeChecked();  // synced above; the file is in place already

    if (!synced) {
        Fd dirFd(::open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dirFd.get() >= 0)
            (void)::fsync(dirFd.get());
    }
    return done;
}

std::string conflictCopyPath(const std::string& path, const std::tm& when,
                             const std::function<bool(const std::string&)>& taken)
{
    const Place place = placeOf(path);
    const NameParts parts = splitExtension(place.base);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
    const std::string mark = std::string(".quorvane-conflict-") + stamp;
    for (int n = 1; n < 1000; ++n) {
        const std::optional<std::string> name =
            boundedName(parts.stem, n == 1 ? mark : mark + " " + std::to_string(n), parts.ext);
        if (!name)
            return std::string();
        if (!taken(place.prefix + *name))
            return place.prefix + *name;
    }
    return std::string();
}

int removeLeftoverTemporaries(const std::string& path)
{
    return removeLeftoverTemporaries(std::vector<std::string>{path});
}

namespace {

// Our temporaries in an open folder whose stem is one of stems; removes them.
int removeMatching(int dirFd, const std::vector<std::string>& candidates, const std::set<std::string>& stems)
{
    constexpr std::size_t tail = sizeof kTempTail - 1;
    int removed = 0;
    for (const std::string& name : candidates) {
        const std::size_t stemLength = name.size() - kSuffixLength - tail;
        if (!stems.count(name.substr(0, stemLength)))
            continue;
        bool ours = true;
        for (std::size_t i = stemLength; i < stemLength + kSuffixLength; ++i)
            ours = ours && isSuffixChar(name[i]);
        struct stat st;
        if (!ours || ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

// Lists a folder once: the names that may be temporaries of ours, and which of the
// given names are links (or of a kind the listing does not tell).
bool listFolder(int dirFd, const std::set<std::string>& named, std::vector<std::string>& candidates,
                std::vector<std::string>& links)
{
    constexpr std::size_t tail = sizeof kTempTail - 1;
    const int listFd = ::dup(dirFd);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > kSuffixLength + tail && name[0] == '.' &&
            name.compare(name.size() - tail, tail, kTempTail) == 0)
            candidates.push_back(name);
        else if ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) && named.count(name))
            links.push_back(name);
    }
    ::closedir(d);
    return true;
}

}  // namespace

int removeLeftoverTemporaries(const std::vector<std::string>& paths)
{
    // The files by folder, as named: each folder is listed once, however many of the
    // files live in it, and a file is looked at by itself only when it is a link
    // (its temporaries are beside the file it leads to).
    std::map<std::string, std::set<std::string>> named;
    for (const std::string& path : paths) {
        const Place place = placeOf(path);
        if (!path.empty() && !place.base.empty())
            named[place.dir].insert(place.base);
    }
    std::map<std::string, std::set<std::string>> elsewhere;  // link targets in other folders
    int removed = 0;
    for (const auto& [dir, names] : named) {
        Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<std::string> candidates, links;
        if (dirFd.get() < 0 || !listFolder(dirFd.get(), names, candidates, links))
            continue;
        std::set<std::string> stems;
        for (const std::string& name : names)
            stems.insert(temporaryStem(name));
        for (const std::string& link : links) {
            std::string target;
            const bool resolved = resolveTarget(dir + "/" + link, target) == 0;
            const Place place = placeOf(target);
            if (resolved && place.base == link && place.dir == dir)
                continue;  // not a link after all
            stems.erase(temporaryStem(link));
            if (resolved && !place.base.empty())
                elsewhere[place.dir].insert(temporaryStem(place.base));
        }
        removed += removeMatching(dirFd.get(), candidates, stems);
    }
    for (const auto& [dir, stems] : elsewhere) {
        Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<std::string> candidates, links;
        if (dirFd.get() >= 0 && listFolder(dirFd.get(), {}, candidates, links))
            removed += removeMatching(dirFd.get(), candidates, stems);
    }
    return removed;
}

std::string describeError(int errnum)
{
    switch (errnum) {
    case 0:
        return "沒有錯誤";
    case ENOENT:
        return "找不到檔案或資料夾";
    case EACCES:
    case EPERM:
        return "權限不足";
    case ENOSPC:
    case EDQUOT:
        return "磁碟空間不足";
    case EROFS:
        return "檔案系統為唯讀";
    case EISDIR:
        return "這是一個資料夾";
    case ENAMETOOLONG:
        return "路徑太長";
    case ENOTDIR:
        return "路徑中有部分不是資料夾";
    case EIO:
        return "輸入輸出錯誤";
    case EFBIG:
        return "檔案太大";
    case ELOOP:
        return "符號連結層數過多";
    case EEXIST:
        return "檔案已存在";
    case EBUSY:
        return "裝置或資源忙碌中";
    case ETXTBSY:
        return "檔案正在使用中";
    case EMFILE:
    case ENFILE:
        return "開啟的檔案太多";
    case ENOMEM:
        return "記憶體不足";
    case EINVAL:
        return "不是一般檔案或參數無效";
    case EXDEV:
        return "無法跨檔案系統搬移";
    case EAGAIN:
        return "資源暫時無法使用";
    case EINTR:
        return "作業被中斷";
    case ENODEV:
    case ENXIO:
        return "找不到裝置";
    case EBADF:
        return "檔案代碼無效";
    case EOVERFLOW:
        return "數值超出範圍";
    case EMLINK:
        return "連結數過多";
    case ENOTEMPTY:
        return "資料夾不是空的";
    case ESTALE:
        return "網路檔案已失效";
    case ETIMEDOUT:
        return "連線逾時";
    case ENOTCONN:
        return "沒有連線";
    case EOPNOTSUPP:
        return "此檔案系統不支援這項作業";
    case ENOSYS:
        return "系統不支援這項作業";
    default:
        break;
    }
    // No system text here: it is in English whatever the desktop's language.
    return "系統錯誤代碼 " + std::to_string(errnum);
}

}  // namespace qv
