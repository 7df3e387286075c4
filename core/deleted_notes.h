#pragma once
// Notes the user deleted, kept on this machine for a while so that 「復原」 can bring
// each back as it was: its section of the notes list byte for byte, its file, its
// reminders still ahead.
#include "core/reminder_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct DeletedNote {
    std::string id;           // its file's name in the folder of deleted notes
    std::int64_t whenMs = 0;  // when it was deleted, ms since 1970
    std::string name;         // the note's name (its section's)
    std::string section;      // the section as the notes list held it
    bool isText = true;
    std::string filePath;     // the note's file or page, as the program opened it
    std::string firstLine;    // of its text when deleted
    std::vector<StoredReminder> reminders;  // pending when deleted
};

constexpr std::int64_t kDeletedKeptMs = 30ll * 24 * 3600 * 1000;

std::string serializeDeleted(const DeletedNote& note);
// False for bytes that are not a kept deleted note.
bool parseDeleted(std::string_view bytes, DeletedNote& out);

// The notes list with section appended at its end as it stands, its header's name made
// newName when that differs (the rest of the header line and every other line kept); a
// line break ends the list's last line first when it has none.
std::string appendSection(std::string_view registry, std::string_view section, std::string_view newName);

// name, or "name 2", "name 3" … the first that taken() does not claim.
std::string freeNoteName(const std::string& name, const std::function<bool(const std::string&)>& taken);

// Every kept deleted note in folder (created, as the user's alone, when make), newest
// first; those older than kDeletedKeptMs are removed; foreign files are left alone.
std::vector<DeletedNote> listDeleted(const std::string& folder, std::int64_t nowMs);
// Kept under a new name in folder; the error (errno) when it could not be.
int keepDeleted(const std::string& folder, DeletedNote& note);
// Its entry removed once it is back.
void forgetDeleted(const std::string& folder, const std::string& id);

}  // namespace qv
