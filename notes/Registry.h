#pragma once
// The note registry file: one section per note, keys "Component" and "FileName".
// Every change reads the file, changes it in memory and replaces it atomically; a
// file that cannot be read is never written over.
#include "core/ini_document.h"

#include <QString>

namespace registry {

constexpr std::size_t kMaxRegistryBytes = 64u * 1024u * 1024u;

struct Loaded {
    bool ok = false;
    qv::IniDocument doc;
    QString error;  // why it could not be read
};

// A missing file reads as an empty registry.
Loaded load(const QString& path);

// Writes "Component" then "FileName" into the section (appended when new). Throws UserError.
void writeNote(const QString& path, const QString& name, bool component, const QString& fileName);
// Erases the first section of that name. Throws UserError.
void eraseNote(const QString& path, const QString& name);

}  // namespace registry

// Where the registry lives: beside the program (its name with ".ini"), or, where that
// folder cannot be written, in the user's configuration folder.
QString defaultRegistryPath(const QString& executablePath);

// The file name as the system takes it, and back.
std::string toLocalPath(const QString& path);
QString readFailedReason(int error);
