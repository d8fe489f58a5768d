#pragma once

#include "Services/StoreDamage.h"
#include "SorvelStorage/FileBounds.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace sorvel::proto::StoreFile {

// The path of a store's file in the data folder; an absolute path stays as it is.
QString path(const QString& name);

// Reading a store opens it: what a killed write left beside the file goes first.

// The file's bytes; nothing when it does not exist or cannot be read. A file larger than the
// bound of what it holds is not read: it gives no bytes at all, which no store decodes, so the
// store sets it aside as damaged.
std::optional<QByteArray> read(const QString& name, FileBounds::Holds holds);
// The file as one JSON object; nothing when it is missing or is none. `damaged` tells a file
// that is there but unreadable, too large or no JSON object, to be set aside before it is
// written over.
std::optional<QJsonObject> readObject(const QString& name, FileBounds::Holds holds, bool& damaged);

// An unreadable store is moved aside as "<stem>.broken-<seconds since 1970>.<suffix>" before
// anything writes over it, with a journal line under the store's topic ("люди: " and so on).
// False when it could not be moved: the store then never writes that file in this run.
bool setAside(const QString& name, const QString& topic);

// A store read entry by entry found its file damaged: the file gets a second name beside it
// ("<stem>.broken-<seconds>.<suffix>", a link, so the file itself is never renamed away) and the
// salvage is told with where the copy lies, its mark beside the copy (StoreDamage), before the
// store writes what it kept over the file. One journal line under the store's topic. False when
// no copy could be made: the store then never writes that file in this run.
bool keepDamaged(const QString& name, const QString& topic, StoreDamage::Damage damage);

// Writes the whole file atomically, making the data folder when needed; false when it failed
// (the stores ignore that, as the next change writes again).
bool write(const QString& name, const QByteArray& bytes);

// Removes the file; missing counts as removed.
void remove(const QString& name);

} // namespace sorvel::proto::StoreFile
