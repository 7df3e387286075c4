#pragma once
// Names in a folder that a sync engine carries between machines: the copies an engine
// (or this program, on another machine) leaves beside a file when two sides changed it,
// and the way a note file is recorded so that its path means the same on every machine.

#include <optional>
#include <string>
#include <string_view>

namespace qv {

enum class ConflictMaker {
  Syncthing,        // stem.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.ext
  Nextcloud,        // stem (conflicted copy[ user] YYYY-MM-DD HHMMSS).ext
  NextcloudOld,     // stem_conflict-YYYYMMDD-HHMMSS.ext
  Quorvane,         // stem.quorvane-conflict-YYYYMMDD-HHMMSS[ N].ext (the text on disk kept beside an edited note)
};

struct ConflictCopy {
  std::string original;  // the name of the file it is a copy of ("shopping.txt")
  ConflictMaker maker;
  std::string when;      // "YYYYMMDD-HHMMSS" as the name gives it
};

// What a bare file name (no folder) is a conflict copy of; nullopt for any other name,
// for the engines' own temporaries (".syncthing.*", "~syncthing~*", ".~*") and for a
// name whose original would be empty.
std::optional<ConflictCopy> conflictCopyOf(std::string_view fileName);

// How a note file is recorded in a notes list that lies in registryFolder: relative to
// that folder when the file lies under it (both absolute, '/'-separated; "." and ".."
// and repeated slashes are resolved lexically), otherwise unchanged. An address
// ("scheme://...") and a path that is already relative are kept as they are.
std::string pathForNotesList(std::string_view registryFolder, std::string_view filePath);

}  // namespace qv
