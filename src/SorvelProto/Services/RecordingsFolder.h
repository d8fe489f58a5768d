#pragma once

#include "Platform/Files/Trash.h"

#include <QString>
#include <optional>

namespace sorvel::proto {

// The recordings folder ("Recordings" in the data folder, one folder per session) and the moves
// of its session folders into the Trash. Main thread only.
namespace RecordingsFolder {

QString path();

// The session folder that holds a file: the file's folder when, with every link resolved, it is a
// direct child of the recordings folder. Nothing for a file anywhere else, and nothing for a file
// lying in the recordings folder itself, whose "session folder" would be every recording.
std::optional<QString> sessionFolder(const QString& file, const QString& root = path());

// Moves one session folder into the Trash and returns where it went, with what an undo needs;
// nothing when the folder is no session folder or the move failed (the folder then stays where
// it is). Nothing is ever deleted outright.
std::optional<platform::TrashEntry> trash(const QString& session, const QString& root = path());

// Shows the recordings folder selected in the desktop's file manager.
void reveal(const QString& root = path());

} // namespace RecordingsFolder
} // namespace sorvel::proto
