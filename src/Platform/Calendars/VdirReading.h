#pragma once

#include "Platform/Calendars/VdirCalendars.h"

#include <QDateTime>
#include <QTimeZone>
#include <libical/ical.h>
#include <memory>
#include <optional>
#include <set>

// Within the reading of iCalendar texts only: what a text's events and their series' walk share.
namespace sorvel::platform::VdirCalendars {

inline constexpr qint64 day = 86400;
// How far before the stretch a series is walked for an instance still running into it.
inline constexpr qint64 longestLookBack = 7 * day;

// Where a wall-clock time of the file lies: a zone of the file or of libical's database, a zone
// only Qt knows, UTC, or floating (the computer's local time).
struct Zone {
    icaltimezone* ical = nullptr;
    std::optional<QTimeZone> qt;
};

// The zone of a property's time: its TZID in the file or the zone database, UTC, or none.
Zone zoneOf(icalproperty* property, icalcomponent* calendar, const icaltimetype& value);
std::optional<QDateTime> toQt(icaltimetype value, const Zone& zone);

struct Stamp {
    icaltimetype value = icaltime_null_time();
    Zone zone;
    std::optional<QDateTime> time;
};

bool overlaps(const QDateTime& start, qint64 length, const QDateTime& from, const QDateTime& to);
// How many of a rule's list of values are set.
int listed(const short* values, int size);

// One text being read: the notes it adds to, its name in them, and the budget it draws on.
struct Reading {
    QString name;
    QList<ReadNote>* notes = nullptr;
    ReadBudget* budget = nullptr;
    bool toldTime = false;

    void note(const QString& key, const QString& line) {
        if (notes) notes->append({key, QStringLiteral("календари: ") + name + QStringLiteral(": ") + line});
    }
    // Whether the budget is spent; said once.
    bool outOfTime() {
        if (!budget->spent()) return false;
        if (!toldTime && notes) notes->append(budget->spentNote(name));
        toldTime = true;
        return true;
    }
};

// When a file's events can lie at all: a file without series is not read again for a day
// outside its span while it stays unchanged.
struct FileSpan {
    QDateTime modified;
    qint64 size = -1;
    bool always = true;
    qint64 first = 0;
    qint64 last = 0;
};

// The instances of a series' master within [from, to): DTSTART, its rules and RDATEs, less
// EXDATEs and the instances an override replaces; at most instancesPerSeries of them, the
// earliest. Each rule is walked from near the stretch and no further than its end.
std::set<qint64> instancesOf(icalcomponent* master, icalcomponent* calendar, const Stamp& start,
                             qint64 length, const std::set<qint64>& replaced, const QDateTime& from,
                             const QDateTime& to, const QString& uid, Reading& reading);

// libical's errors are told by its calls' results and never end the process.
void quietLibical();
// Frees a tree of components leaf first: libical's own free recurses once per level.
void freeAll(icalcomponent* root);
using Tree = std::unique_ptr<icalcomponent, void (*)(icalcomponent*)>;

// A bound of libical's work that a text breaks: the notes' key for it and the journal's words,
// which end in "- не прочитан".
struct Breach {
    QString key;
    QString words;
};

// The first such bound the text breaks: components nested deeper than nestingDepth, a content line
// longer than lineBytes, a property of more than valuesPerProperty values or parametersPerProperty
// parameters. Lines are read as libical reads them, in one pass linear in the text.
std::optional<Breach> breachOf(const QByteArray& text);

// libical's tree of a text within those bounds. The text reaches libical in the pieces libical's
// own reading of a string gives, but in time linear in the text; the budget, when given, is asked
// every lineBytes of text, and once it is spent the reading stops and gives no tree.
struct Parsed {
    Tree root{nullptr, freeAll};
    std::optional<Breach> breach;
    bool outOfTime = false;
};
Parsed parsed(const QByteArray& text, ReadBudget* budget);

// The events of one text within [from, to); span, when given, learns when its events can lie.
QList<SystemEvent> parseText(const QByteArray& bytes, const QString& folder, const QDateTime& from,
                             const QDateTime& to, Reading& reading, FileSpan* span);

} // namespace sorvel::platform::VdirCalendars
