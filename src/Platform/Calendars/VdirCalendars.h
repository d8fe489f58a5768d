#pragma once

#include "Platform/Calendars/SystemEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace sorvel::platform {

// One calendar of the computer: a folder of the calendars root. A vdir folder holds one "<UID>.ics"
// per event; a folder holding just "calendar.ics" is one calendar in one file, read only.
struct VdirCalendar {
    // The folder's name.
    QString identifier;
    // Its "displayname" file, else the folder's name.
    QString title;
    QString folder;
    bool singleFile = false;

    bool operator==(const VdirCalendar&) const = default;
};

// The events of one stretch of time and the lines the journal should hear about what was skipped.
struct VdirRead {
    QList<SystemEvent> events;
    QStringList skipped;
};

// The desktop's calendars as iCalendar files read through libical. Plain values only, so a read
// may run on any thread.
namespace VdirCalendars {

// The one folder this application writes into, and its display name.
inline const QString ownFolder = QStringLiteral("sorvel");
inline const QString ownTitle = QStringLiteral("SORVEL");
// What a task event's notes end with; only such events count as this application's.
inline const QString ownMark = QStringLiteral("Поставлена в SORVEL.");

enum class RootAccess { unknown, granted, denied };

// $XDG_DATA_HOME/calendars
QString defaultRoot();
// No root: unknown; a listable folder: granted; anything else there: denied.
RootAccess access(const QString& root);
// A name from a file that may become part of a path: no "/", "..", NUL or control characters.
bool safeName(const QString& name);

// The root's calendars in folder-name order; hidden folders are left out, unsafe names skipped.
QList<VdirCalendar> list(const QString& root, QStringList* skipped = nullptr);

// The timed events of one iCalendar text that overlap [from, to): recurrences expanded there,
// overrides in place of the instances they replace, all-day events left out. Ids are
// "<folder>/<UID>", with "/<UTC start of the instance>" for an instance of a series.
QList<SystemEvent> parse(const QByteArray& text, const QString& folder, const QDateTime& from,
                         const QDateTime& to, QStringList* skipped = nullptr, const QString& fileName = {});

// Every event of those calendars in [from, to), sorted by start (stable, calendar order first).
// A file that cannot be read or parsed is skipped and named in `skipped`.
VdirRead read(const QList<VdirCalendar>& calendars, const QDateTime& from, const QDateTime& to);

} // namespace VdirCalendars
} // namespace sorvel::platform
