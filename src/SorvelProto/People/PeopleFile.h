#pragma once

#include "Library/LibraryHooks.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <map>

namespace sorvel::proto {

// The people file "proto-people.json": compact, keys sorted, {"hidden": [record voice keys],
// "list": [{"id", "name", "telemost"?}], "roles": [id, [{"project", "title"}], id, …]}. A file that
// no longer parses is read entry by entry, each of its three lists found again after damage at a
// mark no text can hold, so one entry that does not read costs only itself.
namespace PeopleFile {

struct Read {
    QList<Person> list;
    std::map<QUuid, QList<PersonRole>> roles;
    QSet<QString> hidden;
    // The file read as written; else what follows is what still read of it.
    bool whole = true;
    int lost = 0;
};

Read read(const QByteArray& bytes);
QByteArray encode(const QList<Person>& list, const std::map<QUuid, QList<PersonRole>>& roles,
                  const QSet<QString>& hidden);

} // namespace PeopleFile
} // namespace sorvel::proto
