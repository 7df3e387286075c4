// Deleted notes, kept for 「復原」: their file format, the notes list they go back to.
#include "core/deleted_notes.h"

#include "core/file_io.h"
#include "core/versions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// parseDeleted compares the whole first line with this text, so changing it makes the entries
// already kept unreadable: listDeleted would skip them and no longer expire them.
constexpr char kMagic[] = "quorvane-deleted-note 1";
constexpr char kTail[] = ".deleted";

// Keeps a value on one line, since parseDeleted ends each field at '\n'. The backslash is doubled
// so that a typed backslash followed by n comes back as those two characters, not as a line break.
std::string escaped(std::string_view v) {
    std::string out;
    for (char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

// Inverse of escaped. A lone backslash at the very end stays as it is, and an unknown escape
// yields its second character, which also covers the doubled backslash.
std::string unescaped(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char n = v[++i];
        out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == '0' ? '\0' : n;
    }
    return out;
}

// Takes an optional '-' and then digits to the end: "", "-", "+5" and "5 " return false and leave
// out untouched.
bool toInt(std::string_view v, std::int64_t& out) {
    if (v.empty()) return false;
    std::int64_t x = 0;
    bool neg = false;
    std::size_t i = 0;
    if (v[0] == '-') {
        neg = true;
        i = 1;
    }
    if (i == v.size()) return false;
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return false;
        x = x * 10 + (v[i] - '0');
    }
    out = neg ? -x : x;
    return true;
}

}  // namespace

// The section goes last and raw, after its byte count, so it needs no escaping and keeps its own
// line breaks. The id is not written, because listDeleted takes it from the file's name.
std::string serializeDeleted(const DeletedNote& n) {
    std::string out = kMagic;
    out += "\nwhen=" + std::to_string(n.whenMs);
    out += "\nname=" + escaped(n.name);
    out += std::string("\ntext=") + (n.isText ? "1" : "0");
    out += "\nfile=" + escaped(n.filePath);
    out += "\nfirst=" + escaped(n.firstLine);
    // A reminder due at 1000 that repeats every 60000 ms becomes "reminder=1000 60000". Its note
    // is left out, since parseDeleted fills that in from the name.
    for (const StoredReminder& r : n.reminders)
        out += "\nreminder=" + std::to_string(r.dueWallMs) + " " + std::to_string(r.intervalMs);
    out += "\nsection=" + std::to_string(n.section.size()) + "\n";
    out += n.section;
    return out;
}

// Fields gather in a local note that moves to out only on success, so a failed parse leaves out as
// it was. The section line is the one way to succeed; a file that ends before it returns false.
bool parseDeleted(std::string_view bytes, DeletedNote& out) {
    DeletedNote n;
    std::size_t at = 0;
    // Text without a closing '\n' does not count as a line, so a header cut off midway is
    // rejected.
    auto line = [&](std::string_view& l) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) return false;
        l = bytes.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string_view l;
    if (!line(l) || l != kMagic) return false;
    bool sawName = false;
    while (line(l)) {
        // Splits at the first '=', so a value may contain more of them.
        const std::size_t eq = l.find('=');
        if (eq == std::string_view::npos) return false;
        const std::string_view key = l.substr(0, eq), value = l.substr(eq + 1);
        std::int64_t x = 0;
        if (key == "when") {
            if (!toInt(value, n.whenMs)) return false;
        } else if (key == "name") {
            n.name = unescaped(value);
            sawName = true;
        } else if (key == "text") {
            n.isText = value == "1";
        } else if (key == "file") {
            n.filePath = unescaped(value);
        } else if (key == "first") {
            n.firstLine = unescaped(value);
        } else if (key == "reminder") {
            const std::size_t sp = value.find(' ');
            std::int64_t interval = 0;
            StoredReminder r;
            // One malformed reminder rejects the whole entry. The interval must lie between 1 and
            // 4294967295, which lets it fit the 32-bit cast below.
            if (sp == std::string_view::npos || !toInt(value.substr(0, sp), r.dueWallMs) ||
                !toInt(value.substr(sp + 1), interval) || interval <= 0 || interval > 0xFFFFFFFFll)
                return false;
            r.intervalMs = std::uint32_t(interval);
            n.reminders.push_back(r);
        } else if (key == "section") {
            // at already stands past this line's break, so the count must equal the bytes left:
            // "section=5" followed by four or six bytes fails.
            if (!toInt(value, x) || x < 0 || std::size_t(x) != bytes.size() - at) return false;
            n.section = std::string(bytes.substr(at));
            if (!sawName || n.name.empty()) return false;
            for (StoredReminder& r : n.reminders) r.note = n.name;
            out = std::move(n);
            return true;
        }
        // Other keys: from a later version of the program, skipped.
    }
    return false;
}

// With the list "[a]\r\nx", the section "[b]\r\ny" and the new name "b 2", the result is
// "[a]\r\nx\r\n[b 2]\r\ny".
std::string appendSection(std::string_view registry, std::string_view section, std::string_view newName) {
    std::string out(registry);
    // The list's own line breaks for the break added.
    const std::size_t lf = registry.find('\n');
    // Only the list's first line break is looked at; a list without one gets "\n".
    const bool crlf = lf != std::string_view::npos && lf > 0 && registry[lf - 1] == '\r';
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += crlf ? "\r\n" : "\n";
    // The header line: "[old name]" and whatever followed its last ']'.
    std::size_t end = 0;
    while (end < section.size() && section[end] != '\n' && section[end] != '\r') ++end;
    const std::string_view header = section.substr(0, end);
    // The last ']' closes the name, so "[a]b]" gives "a]b".
    const std::size_t open = header.find('['), close = header.rfind(']');
    std::string name;
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
        name = std::string(header.substr(open + 1, close - open - 1));
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!name.empty() && blank(name.front())) name.erase(name.begin());
        while (!name.empty() && blank(name.back())) name.pop_back();
    }
    // The trimmed name is compared, so a header "[ b ]" keeps its blanks when newName is "b".
    if (name == newName) {
        out += section;
    } else {
        out += "[" + std::string(newName) + "]";
        if (close != std::string_view::npos) out += header.substr(close + 1);
        out += section.substr(end);
    }
    return out;
}

// Tries suffixes 2 to 99999. If taken() claims all of those too, the unchanged name comes back
// although it is taken.
std::string freeNoteName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
    if (!taken(name)) return name;
    for (int n = 2; n < 100000; ++n) {
        const std::string candidate = name + " " + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
    return name;
}

namespace {

// Returns a descriptor the caller must close, or -1. A folder whose last part is a symbolic link
// is refused.
int openFolder(const std::string& folder, bool make) {
    if (make) {
        // Makes each level in turn: "/a/b" creates "/a", then "/a/b". Starting at index 1 skips
        // the empty part before a leading '/'.
        for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
            const std::string part = at == std::string::npos ? folder : folder.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return -1;
            if (at == std::string::npos) break;
        }
    }
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

}  // namespace

std::vector<DeletedNote> listDeleted(const std::string& folder, std::int64_t nowMs) {
    std::vector<DeletedNote> out;
    const int dir = openFolder(folder, false);
    if (dir < 0) return out;
    // From here the stream owns dir and closedir closes it; only when fdopendir fails is dir
    // closed by hand.
    DIR* d = ::fdopendir(dir);
    if (!d) {
        ::close(dir);
        return out;
    }
    // Names are collected first, so no entry is unlinked while readdir is still walking the
    // folder.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > sizeof kTail - 1 && name.compare(name.size() - (sizeof kTail - 1), sizeof kTail - 1, kTail) == 0)
            names.push_back(name);
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const ReadResult r = readFileBounded(folder + "/" + name, 64u * 1024 * 1024);
        DeletedNote n;
        if (r.status != ReadResult::Ok || !parseDeleted(r.bytes, n)) continue;  // not ours: left alone
        // Age is judged only after a successful parse, so a foreign file is not removed for its
        // age. An entry exactly 30 days old stays, as does one dated in the future.
        if (nowMs - n.whenMs > kDeletedKeptMs) {
            ::unlinkat(dirfd(d), name.c_str(), 0);  // forgotten after a month
            continue;
        }
        n.id = name;
        out.push_back(std::move(n));
    }
    ::closedir(d);
    // Entries with equal times come in no fixed order.
    std::sort(out.begin(), out.end(), [](const DeletedNote& a, const DeletedNote& b) { return a.whenMs > b.whenMs; });
    return out;
}

int keepDeleted(const std::string& folder, DeletedNote& note) {
    const int dir = openFolder(folder, true);
    if (dir < 0) return errno ? errno : EIO;
    ::close(dir);
    const std::string bytes = serializeDeleted(note);
    const FileState absent;
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Its time and a hash of its name: never a name the note's own spelling could stretch past NAME_MAX.
        char tail[40];
        // Adding the attempt to the hash gives each try another name. The tail takes 1 + 16 + 8 =
        // 25 characters, within the 40 reserved.
        std::snprintf(tail, sizeof tail, "-%016llx%s",
                      static_cast<unsigned long long>(contentHash(note.name) + std::uint64_t(attempt)), kTail);
        note.id = versionName(note.whenMs, 0).substr(0, 19) + tail;
        const WriteResult w = writeFileAtomic(folder + "/" + note.id, bytes, &absent);
        if (w.ok) return 0;
        // Only a changedOnDisk result goes on to the next name; other errors end the loop at once.
        if (!w.changedOnDisk) return w.error ? w.error : EIO;
    }
    return EEXIST;
}

// The id must be a bare file name, because a '/' would let unlinkat reach outside the folder. An
// entry already gone is no error.
void forgetDeleted(const std::string& folder, const std::string& id) {
    if (id.empty() || id.find('/') != std::string::npos) return;
    const int dir = openFolder(folder, false);
    if (dir < 0) return;
    ::unlinkat(dir, id.c_str(), 0);
    ::close(dir);
}

}  // namespace qv
