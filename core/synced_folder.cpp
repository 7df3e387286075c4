// Conflict copies in a synced folder, and note paths recorded relative to the notes list.
#include "core/synced_folder.h"

#include <vector>

namespace qv {
namespace {

// Recognises the names that sync engines and this program give to conflict copies, and shortens a
// note's path to one relative to the notes list's folder. conflictCopyOf tries one matcher per
// naming scheme and takes the first that fits; each finds its mark, checks the time stamp and the
// extension, and hands the pieces to made, which refuses an empty stem. pathForNotesList compares
// two paths part by part. All of it works on the text alone and never looks at the disk.
bool digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return false;
  for (std::size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// substr stops at the end of s, so a name shorter than p just compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The rest of a name after the copy's mark: empty, or an extension of the original.
bool isExtension(std::string_view rest) {
  if (rest.empty()) return true;
  // A lone '.' is refused, as is text straight after the mark with no dot.
  return rest.front() == '.' && rest.size() > 1 && rest.find('/') == std::string_view::npos;
}

std::optional<ConflictCopy> made(std::string_view stem, std::string_view ext, ConflictMaker maker, std::string when) {
  if (stem.empty()) return std::nullopt;
  return ConflictCopy{std::string(stem) + std::string(ext), maker, std::move(when)};
}

// "YYYYMMDD-HHMMSS" at s[at].
bool stamp(std::string_view s, std::size_t at) { return digits(s, at, 8) && at + 8 < s.size() && s[at + 8] == '-' && digits(s, at + 9, 6); }

std::optional<ConflictCopy> syncthing(std::string_view name) {
  static constexpr std::string_view mark = ".sync-conflict-";
  // Goes from the last mark back to earlier ones until one is followed by a whole stamp and device
  // part. For a copy of a copy the last mark wins, so the original is itself a conflict name. The
  // test for at 0 keeps at - 1 from wrapping round.
  for (std::size_t at = name.rfind(mark); at != std::string_view::npos; at = at ? name.rfind(mark, at - 1) : std::string_view::npos) {
    const std::size_t s = at + mark.size();
    if (!stamp(name, s)) continue;
    // 15 is the length of YYYYMMDD-HHMMSS, which stamp has just found to be there.
    std::size_t d = s + 15;
    if (d >= name.size() || name[d] != '-') continue;
    ++d;
    std::size_t end = d;
    while (end < name.size() && ((name[end] >= 'A' && name[end] <= 'Z') || (name[end] >= '0' && name[end] <= '9'))) ++end;
    // The device part is a run of capitals and digits of any length; a small letter ends it and
    // then fails as an extension.
    if (end == d || !isExtension(name.substr(end))) continue;
    return made(name.substr(0, at), name.substr(end), ConflictMaker::Syncthing, std::string(name.substr(s, 15)));
  }
  return std::nullopt;
}

std::optional<ConflictCopy> nextcloud(std::string_view name) {
  static constexpr std::string_view mark = " (conflicted copy";
  const std::size_t at = name.rfind(mark);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t close = name.find(')', at);
  if (close == std::string_view::npos || !isExtension(name.substr(close + 1))) return std::nullopt;
  // "... YYYY-MM-DD HHMMSS)" ends the mark; a user's name may stand before the date.
  const std::string_view inside = name.substr(at + mark.size(), close - at - mark.size());
  if (inside.size() < 18) return std::nullopt;
  // Counted from the end, so a user's name of any length may come first: " user 2026-12-21 063000"
  // has 23 characters and the date part starts at 5.
  const std::size_t t = inside.size() - 18;  // " YYYY-MM-DD HHMMSS"
  if (inside[t] != ' ' || !digits(inside, t + 1, 4) || inside[t + 5] != '-' || !digits(inside, t + 6, 2) ||
      inside[t + 8] != '-' || !digits(inside, t + 9, 2) || inside[t + 11] != ' ' || !digits(inside, t + 12, 6))
    return std::nullopt;
  // Brought to the form the other schemes use: 2026-12-21 063000 becomes 20261221-063000.
  std::string when = std::string(inside.substr(t + 1, 4)) + std::string(inside.substr(t + 6, 2)) +
                     std::string(inside.substr(t + 9, 2)) + "-" + std::string(inside.substr(t + 12, 6));
  return made(name.substr(0, at), name.substr(close + 1), ConflictMaker::Nextcloud, std::move(when));
}

std::optional<ConflictCopy> stamped(std::string_view name, std::string_view mark, ConflictMaker maker, bool number) {
  const std::size_t at = name.rfind(mark);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t s = at + mark.size();
  if (!stamp(name, s)) return std::nullopt;
  std::size_t end = s + 15;
  // Takes in a counter such as " 2", so that "a.quorvane-conflict-20261221-063000 2.txt" gives
  // "a.txt". Where number is false the blank stays and isExtension refuses the name.
  if (number && end + 1 < name.size() && name[end] == ' ' && name[end + 1] >= '1' && name[end + 1] <= '9') {
    ++end;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  }
  if (!isExtension(name.substr(end))) return std::nullopt;
  return made(name.substr(0, at), name.substr(end), maker, std::string(name.substr(s, 15)));
}

}  // namespace

std::optional<ConflictCopy> conflictCopyOf(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  // The engines' temporaries are theirs, whatever else the name holds.
  if (startsWith(name, ".syncthing.") || startsWith(name, "~syncthing~") || startsWith(name, ".~")) return std::nullopt;
  if (auto c = syncthing(name)) return c;
  if (auto c = nextcloud(name)) return c;
  if (auto c = stamped(name, ".quorvane-conflict-", ConflictMaker::Quorvane, /*number=*/true)) return c;
  return stamped(name, "_conflict-", ConflictMaker::NextcloudOld, /*number=*/false);
}

namespace {

// The parts of an absolute path, "." and ".." resolved; nullopt for a relative one.
std::optional<std::vector<std::string_view>> parts(std::string_view path) {
  // The parts returned are views into path, which must outlive them.
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const std::size_t j = path.find('/', i);
    const std::string_view part = path.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    i = j == std::string_view::npos ? path.size() : j;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the root stays at the root.
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  return out;
}

}  // namespace

std::string pathForNotesList(std::string_view registryFolder, std::string_view filePath) {
  if (filePath.find("://") != std::string_view::npos) return std::string(filePath);
  const auto folder = parts(registryFolder);
  const auto file = parts(filePath);
  // The folder itself, or anything above it, has no relative name and is returned unchanged.
  if (!folder || !file || file->size() <= folder->size()) return std::string(filePath);
  // Whole parts are compared, so /a/notes2/x does not count as lying under /a/notes. Letter case
  // matters.
  for (std::size_t i = 0; i < folder->size(); ++i)
    if ((*folder)[i] != (*file)[i]) return std::string(filePath);
  // With /a/notes as folder, /a/notes/./sub//x.txt becomes sub/x.txt.
  std::string out;
  for (std::size_t i = folder->size(); i < file->size(); ++i) {
    if (!out.empty()) out += '/';
    out += (*file)[i];
  }
  return out;
}

}  // namespace qv
