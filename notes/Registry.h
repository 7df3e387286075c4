#pragma once
// The note registry file: one section per note, keys "Component" and "FileName".
// Every change reads the file, changes it in memory and replaces it atomically; a
// file that cannot be read is never written over.
#include "core/file_io.h"
#include "core/ini_document.h"
#include "core/note_table.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

namespace registry {

constexpr std::size_t kMaxRegistryBytes = 64u * 1024u * 1024u;

struct Loaded {
    bool ok = false;
    qv::IniDocument doc;
    QString error;  // why it could not be read
    qv::FileState state;  // the file as read (exists false: there was none)
};

// What a change of the notes list did. The list is replaced only when it is still the one
// read for the change (checked at the moment of the rename, as a note's file is); one that
// another program (a sync engine) put there meanwhile is read again and the change made to
// it, so that its notes stay. Its sections are never written over: a name it gave to
// another file meanwhile makes ours "name 2".
struct Written {
    bool merged = false;  // another program's list was found at the rename and kept
    QString name;         // the section's name as written
};

// A missing file reads as an empty registry.
Loaded load(const QString& path);

// The notes list read into its compact table only (for the start: no document to change).
struct LoadedTable {
    bool ok = false;
    std::shared_ptr<const qv::NoteTable> table;  // never null when ok
    QString error;
    qv::FileState state;
    // The table's rows that are notes (see listedNotes), when read early; else not made.
    bool listedMade = false;
    std::vector<std::uint32_t> listed;
    int unclean = 0;
};
LoadedTable loadTable(const QString& path);
// Starts reading the notes list into its table on a thread of its own, for the load at
// the start: loadTable of the same path then takes it, when the file is still as read.
void readTableEarly(const QString& path);

// Writes "Component" then "FileName" into the section (appended when new). Throws UserError.
Written writeNote(const QString& path, const QString& name, bool component, const QString& fileName);
// Erases the first section of that name. Throws UserError.
Written eraseNote(const QString& path, const QString& name);

}  // namespace registry

// Where the registry lives: beside the program (its name with ".ini"), or, where that
// folder cannot be written, in the user's configuration folder.
QString defaultRegistryPath(const QString& executablePath);

// The file name as the system takes it, and back.
std::string toLocalPath(const QString& path);
QString readFailedReason(int error);
