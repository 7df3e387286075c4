// Reading and writing the program's files without blocking on odd files and
// without ever leaving a half-written file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>
#include <string_view>

namespace qv {

// What a file was when we last read or wrote it: the file itself (device, inode), its
// size and times (the change time no program can set back), and a hash of its bytes
// (so that a change of its mode, owner or links alone is not taken for a new text).
struct FileState {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t mtimeNs = -1;
    std::int64_t ctimeNs = -1;
    bool hashed = false;
    std::uint64_t hash = 0;
};

// Writes all of bytes to fd, a write interrupted by a signal done again; 0 or the errno.
int writeAll(int fd, std::string_view bytes);

// The hash FileState keeps of a file's bytes.
std::uint64_t contentHash(std::string_view bytes);

// Whether the file at path is still the one recorded (the same text as we left it):
// everything equal, or size and mtime equal and its bytes hash to what was recorded.
// now: the file's state when it is (to be recorded in place of the old, so that the
// bytes are not read again at every look).
bool stillAsRecorded(const std::string& path, const FileState& recorded, FileState* now = nullptr);

struct ReadResult {
    enum Status { Ok, Missing, NotRegular, TooLarge, Failed };
    Status status = Failed;
    std::string bytes;  // the whole file when status == Ok, empty otherwise
    int error = 0;      // errno when status is Missing or Failed
    FileState state;    // the file read, from its descriptor (when Ok), with the hash of bytes
};

// Reads the whole file at path, but only when it is a regular file of at most
// `limit` bytes.
//  - The file is opened with O_RDONLY|O_NONBLOCK|O_CLOEXEC|O_NOCTTY, so a FIFO
//    or a terminal never blocks the caller; anything that is not a regular
//    file (FIFO, folder, device such as /dev/zero) gives NotRegular without a
//    byte being read.
//  - A file whose size is above limit gives TooLarge without being read; a
//    file that grows while it is read gives TooLarge as soon as more than
//    limit bytes arrive (no more than limit + 1 bytes are ever read).
//  - Missing: ENOENT or ENOTDIR (the file or one of its folders is not there).
//  - Failed: anything else, with errno in `error` (EACCES, ENAMETOOLONG, ELOOP,
//    EIO, ...).
ReadResult readFileBounded(const std::string& path, std::size_t limit);

struct WriteResult {
    bool ok = false;
    int error = 0;  // errno when !ok
    // Not written: the file was not the one expected at the moment it would have been
    // replaced (another program wrote, replaced, made or removed it). error is 0.
    bool changedOnDisk = false;
    // When ok: the file as we left it, taken from the descriptor we wrote.
    FileState written;
};

// Replaces the file at path with bytes so that the file holds either its old
// content or the new one, never a mix:
//  - a temporary ".<name>.quorvane-XXXXXX.tmp" is created beside the target (same folder,
//    so the rename cannot cross file systems), all bytes are written, the
//    temporary is fsync'ed and renamed over the target, then the folder is
//    fsync'ed (best effort: some file systems cannot sync a folder, and the
//    new content is already in place by then);
//  - on any failure the temporary is removed and the target is untouched;
//  - where no temporary can be made beside an existing file that we may write
//    (its folder is not ours to write), the file is written in place instead:
//    room for the new content is reserved first, then it is written over the
//    old, cut to length and synced (not atomic, but the only way to save it);
//  - an existing file keeps its permission bits (and, where we may, its owner
//    and group); a new file gets 0666 less the umask;
//  - an existing file that we may not write (e.g. mode 0444) is refused with
//    EACCES (or EROFS) even when its folder would let us replace it;
//  - a symbolic link is followed to the file it names, so the link survives;
//    a dangling link is refused with EEXIST: no file is ever created through a link
//    (the temporary is made with O_CREAT|O_EXCL|O_NOFOLLOW, a new file is put in place
//    with RENAME_NOREPLACE or link());
//  - a target that is a folder gives EISDIR; any other non-regular file
//    (FIFO, device, socket) gives EINVAL and is never opened.
// Missing folder, read-only folder, too long a path, a full disk
// (ENOSPC/EDQUOT) or a file-size limit (EFBIG) give ok == false with errno.
//
// With expected (the state recorded at our last read or write of the file): the file
// is compared with it just before it is replaced, and a difference leaves it as it is
// (changedOnDisk). Where the kernel can swap two names at once, the new file is swapped
// in, the one swapped out is looked at, and swapped back when it was not the expected
// one; elsewhere it is looked at just before the rename. expected->exists false: the
// file must not be there (it is never replaced then).
//
// keep, when given (with expected): called with the file about to be replaced, open (fd),
// just before it goes, and a name it has then (the temporary's after a swap; empty where
// it must be copied from fd: written in place, or renamed over without a swap).
using KeepReplaced = std::function<void(int fd, const std::string& name)>;
WriteResult writeFileAtomic(const std::string& path, std::string_view bytes, const FileState* expected = nullptr,
                            const KeepReplaced& keep = {});

// The name of a copy kept beside path of another program's text:
// "<stem>.quorvane-conflict-YYYYMMDD-HHMMSS<ext>", with " 2", " 3" ... before <ext> while
// taken(name) says a name is taken. when is local time. The stem is shortened so that the
// name fits a file name's length; empty when no name can be made (none free, or no room).
std::string conflictCopyPath(const std::string& path, const std::tm& when,
                             const std::function<bool(const std::string&)>& taken);

// Removes what a writer of ours that was killed mid-write left beside path:
// regular files of this user named ".<name>.quorvane-XXXXXX.tmp" (X a letter or
// a digit), <name> being path's file name (after its symbolic links, shortened
// as the writer shortens it). Nothing else is touched. Only for a caller that
// knows no other copy of the program is writing that file. Returns how many
// files went.
int removeLeftoverTemporaries(const std::string& path);
// The same beside each of paths, reading each folder once (thousands of notes in one
// folder cost one listing, not one each).
int removeLeftoverTemporaries(const std::vector<std::string>& paths);

// A short Traditional Chinese reason for an errno value, for messages shown to
// the user; 「系統錯誤代碼 N」 for values without one.
std::string describeError(int errnum);

}  // namespace qv
