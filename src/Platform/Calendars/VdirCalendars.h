#pragma once

#include "Platform/Calendars/SystemEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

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

// A line for the journal about what a read left out. A line is told once for its key, so a series
// cut on every day it is read is said on the first.
struct ReadNote {
    QString key;
    QString line;

    bool operator==(const ReadNote&) const = default;
};

// The events of one stretch of time and the lines the journal should hear about what was skipped.
struct VdirRead {
    QList<SystemEvent> events;
    QList<ReadNote> skipped;
};

// The time one file or one answer may take to read. Asked between steps of the work, so a read stops
// soon after it is spent; once spent it stays spent. The clock is the steady clock unless a test
// gives its own.
class ReadBudget {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit ReadBudget(std::chrono::milliseconds allowed, Clock clock = {});
    bool spent();
    // What the journal hears of a text whose reading ran out of time.
    [[nodiscard]] ReadNote spentNote(const QString& name) const;

private:
    Clock m_clock;
    std::chrono::milliseconds m_allowed;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_spent = false;
};

// The desktop's calendars as iCalendar files read through libical. Plain values only, so a read
// may run on any thread.
namespace VdirCalendars {

// The one folder this application writes into, and its display name.
inline const QString ownFolder = QStringLiteral("sorvel");
inline const QString ownTitle = QStringLiteral("SORVEL");
// What a task event's notes end with; only such events count as this application's.
inline const QString ownMark = QStringLiteral("Поставлена в SORVEL.");

// What a read may cost. Each bound is far above any real calendar, so only a hostile or broken file
// meets one; what a bound cuts is told in the read's notes.
// Instances of one series in the asked stretch (a day): a series every five minutes has 288.
inline constexpr int instancesPerSeries = 300;
// Events one file or one server answer gives for the stretch: a crowded day has tens.
inline constexpr int eventsPerFile = 1000;
// Events of every calendar of the computer for the stretch, for the same reason.
inline constexpr int eventsPerRead = 1000;
// RRULE lines of one event: the standard expects one.
inline constexpr int rulesPerEvent = 4;
// RDATE and EXDATE values of one event: forty years of a weekly series listed one by one are 2,100.
inline constexpr int datesPerEvent = 5000;
// Times libical may try while walking one rule: a walk second by second over eleven days, about
// two seconds at libical's slowest.
inline constexpr qint64 stepsPerRule = 1000000;
// Components inside one another: a calendar, its event and the event's alarm are three. libical
// frees them recursively, so a deep enough file would overflow the stack.
inline constexpr int nestingDepth = 16;
// Time zones a file defines, and transition rules in one: an invitation carries one or two zones
// of two rules each; a full history of a zone has a handful.
inline constexpr int zonesPerFile = 32;
inline constexpr int rulesPerZone = 8;
// Bytes of one calendar file: ten thousand events measure a few MB.
inline constexpr qint64 fileBytes = 16 * 1024 * 1024;
// Bytes of one content line with its folds taken out, and values of one list property (EXDATE,
// RDATE, CATEGORIES …) or parameters of one property: a long description measures a few KB, an
// attendee carries a handful of parameters. libical reads longer lines and lists in time that grows
// with their square, so a text past either is not read at all.
inline constexpr qsizetype lineBytes = 64 * 1024;
inline constexpr int valuesPerProperty = 1000;
inline constexpr int parametersPerProperty = 1000;
// Time one file or one answer may take, and one read of every calendar: ten thousand events with
// their series read in well under a second.
inline constexpr std::chrono::milliseconds fileBudget{3000};
inline constexpr std::chrono::milliseconds readBudget{10000};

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
// "<folder>/<UID>", with "/<UTC start of the instance>" for an instance of a series. Within the
// bounds above and the budget, which several texts of one answer may share; `name` is how the
// notes call the text ("work/a.ics"). A pure function of the bytes, for any thread.
QList<SystemEvent> parse(const QByteArray& text, const QString& folder, const QDateTime& from,
                         const QDateTime& to, QList<ReadNote>* skipped, const QString& name,
                         ReadBudget& budget);
// The same with a budget of its own.
QList<SystemEvent> parse(const QByteArray& text, const QString& folder, const QDateTime& from,
                         const QDateTime& to, QList<ReadNote>* skipped = nullptr, const QString& name = {});

// Every event of those calendars in [from, to), sorted by start (stable, calendar order first).
// A file that cannot be read or parsed is skipped and named in `skipped`; so is a file that is no
// regular file or is larger than fileBytes. Each file has fileBudget, the whole read readBudget.
VdirRead read(const QList<VdirCalendar>& calendars, const QDateTime& from, const QDateTime& to,
              const ReadBudget::Clock& clock = {});

} // namespace VdirCalendars
} // namespace sorvel::platform
