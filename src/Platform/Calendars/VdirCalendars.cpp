/*
 * Finds the calendar folders under a root, reads their .ics files within size and time bounds, and
 * merges the events into one list sorted by start. list() yields the calendars that read() walks;
 * each file's bytes go to parseText(), which also fills a FileSpan with the stretch of time the
 * file covers. The spans sit in one process-wide cache behind a mutex, so a later read can pass
 * over an unchanged file. Input that is cut or skipped becomes a note in the result, not an error.
 */
#include "Platform/Calendars/VdirCalendars.h"

#include "Platform/Calendars/VdirReading.h"

#include "SorvelStorage/FileBounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <mutex>

// The calendars' folders and files: which calendars there are, each file read within its bounds and
// passed over while it stays unchanged outside the stretch asked for.

namespace sorvel::platform::VdirCalendars {

namespace {

// Spans by file path. The lock is held only to look up or store a span, not while a file is read
// and parsed, so two reads may parse the same file at once and the later store stands.
struct SpanCache {
    std::mutex lock;
    std::map<QString, FileSpan> spans;
};

SpanCache& spanCache() {
    static SpanCache cache;
    return cache;
}

// The file's bytes when it is a regular file within the bound; a pipe or a device planted among the
// calendars is never opened for reading, so it cannot hold the read.
std::optional<QByteArray> readFile(const QString& path, const QString& name, QList<ReadNote>& notes) {
    QFile file;
    if (FileBounds::openRegular(file, path) != FileBounds::Read::Outcome::read) {
        const QString line = QStringLiteral("календари: не открылся файл ") + name;
        notes.append({line, line});
        return std::nullopt;
    }
    // One byte past the bound is asked for, so a file that holds more than its reported size still
    // shows as too large. A file of exactly fileBytes passes.
    const QByteArray bytes = file.read(fileBytes + 1);
    const qint64 size = std::max<qint64>(file.size(), bytes.size());
    if (size > fileBytes) {
        notes.append({QStringLiteral("size|") + name,
                      QStringLiteral("календари: %1: весит %2 байт при пределе %3 - не прочитан")
                          .arg(name)
                          .arg(size)
                          .arg(fileBytes)});
        return std::nullopt;
    }
    return bytes;
}

} // namespace

QString defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/calendars");
}

RootAccess access(const QString& root) {
    const QFileInfo info(root);
    // exists() follows links and is false for a dangling one; the isSymLink() test sends that case
    // on to denied instead of unknown.
    if (!info.exists() && !info.isSymLink()) return RootAccess::unknown;
    // Listing a folder takes the read permission, reaching the files in it takes the execute
    // permission, so both are asked for.
    if (info.isDir() && info.isReadable() && info.isExecutable() && QDir(root).isReadable())
        return RootAccess::granted;
    return RootAccess::denied;
}

bool safeName(const QString& name) {
    // ".." is refused anywhere in the name, so "a..b" fails as well; dots standing singly, as in
    // "a.b", pass.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String(".."))) return false;
    // The category test adds the control characters from 0x80 to 0x9f, which the two numeric tests
    // miss.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f ||
            c.category() == QChar::Other_Control)
            return false;
    return true;
}

QList<VdirCalendar> list(const QString& root, QStringList* skipped) {
    QList<VdirCalendar> calendars;
    const QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.startsWith(QLatin1Char('.'))) continue;
        if (!safeName(name)) {
            if (skipped) skipped->append(QStringLiteral("календари: папка с недопустимым именем пропущена"));
            continue;
        }
        VdirCalendar calendar;
        calendar.identifier = name;
        calendar.folder = dir.filePath(name);
        QFile displayName(calendar.folder + QStringLiteral("/displayname"));
        // Only the first line counts, trimmed: "Work\nold" gives "Work". A missing file or a blank
        // first line leaves the title empty for the fallback below.
        if (displayName.open(QIODevice::ReadOnly))
            calendar.title =
                QString::fromUtf8(displayName.readAll()).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (calendar.title.isEmpty()) calendar.title = name;
        const QStringList files = QDir(calendar.folder).entryList({QStringLiteral("*.ics")}, QDir::Files);
        // A second .ics file beside calendar.ics makes the folder an ordinary one. The own folder
        // is exempt, since an event there with the UID "calendar" would have just this file name.
        calendar.singleFile = files == QStringList{QStringLiteral("calendar.ics")} && name != ownFolder;
        calendars.append(calendar);
    }
    return calendars;
}

QList<SystemEvent> parse(const QByteArray& bytes, const QString& folder, const QDateTime& from,
                         const QDateTime& to, QList<ReadNote>* skipped, const QString& name,
                         ReadBudget& budget) {
    Reading reading{name, skipped, &budget};
    // No span is passed, so a text parsed this way leaves the cache of read() untouched.
    return parseText(bytes, folder, from, to, reading, nullptr);
}

QList<SystemEvent> parse(const QByteArray& bytes, const QString& folder, const QDateTime& from,
                         const QDateTime& to, QList<ReadNote>* skipped, const QString& name) {
    ReadBudget budget(fileBudget);
    return parse(bytes, folder, from, to, skipped, name, budget);
}

VdirRead read(const QList<VdirCalendar>& calendars, const QDateTime& from, const QDateTime& to,
              const ReadBudget::Clock& clock) {
    VdirRead result;
    ReadBudget whole(readBudget, clock);
    int unread = 0;
    for (const VdirCalendar& calendar : calendars) {
        const QDir dir(calendar.folder);
        const QStringList files = calendar.singleFile
                                      ? QStringList{QStringLiteral("calendar.ics")}
                                      : dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
            // Asked between files, so a file already begun still runs on its own budget. Once
            // spent, every remaining file is only counted for the note at the end.
            if (whole.spent()) {
                ++unread;
                continue;
            }
            const QString path = dir.filePath(name);
            const QFileInfo info(path);
            {
                SpanCache& cache = spanCache();
                const std::lock_guard<std::mutex> held(cache.lock);
                const auto known = cache.spans.find(path);
                // Passing over needs the same time stamp and size, and a span wholly outside
                // [from, to). With a span of 1000 to 2000, a read from 2001 skips the file but one
                // from 2000 does not, because an event without length at 2000 still belongs to it.
                // A file without timed events keeps the empty span and is passed over for every
                // stretch.
                if (known != cache.spans.end() && known->second.modified == info.lastModified() &&
                    known->second.size == info.size() && !known->second.always &&
                    (known->second.first >= to.toSecsSinceEpoch() ||
                     known->second.last < from.toSecsSinceEpoch()))
                    continue;
            }
            const QString shown = calendar.identifier + QLatin1Char('/') + name;
            const std::optional<QByteArray> bytes = readFile(path, shown, result.skipped);
            if (!bytes) continue;
            FileSpan span;
            span.modified = info.lastModified();
            span.size = info.size();
            ReadBudget budget(fileBudget, clock);
            Reading reading{shown, &result.skipped, &budget};
            result.events += parseText(*bytes, calendar.identifier, from, to, reading, &span);
            SpanCache& cache = spanCache();
            const std::lock_guard<std::mutex> held(cache.lock);
            // Stored for failed or cut texts too; parseText() marks those `always`, so the next
            // read parses them again and repeats their notes.
            cache.spans[path] = span;
        }
    }
    if (unread)
        result.skipped.append({QStringLiteral("read"),
                               QStringLiteral("календари: чтение дня дольше %1 с - не прочитано файлов: %2")
                                   .arg(readBudget.count() / 1000)
                                   .arg(unread)});
    // Sorting has to come before the cut below, so that the events dropped are the latest ones.
    // Equal starts keep calendar order, then file order.
    std::stable_sort(result.events.begin(), result.events.end(),
                     [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
    if (result.events.size() > eventsPerRead) {
        // With 1,200 events and a bound of 1,000, the first 1,000 stay and the note names 200.
        const qsizetype beyond = result.events.size() - eventsPerRead;
        result.skipped.append({QStringLiteral("day"),
                               QStringLiteral("календари: %1 событий за день при пределе %2 - %3 не показаны")
                                   .arg(result.events.size())
                                   .arg(eventsPerRead)
                                   .arg(beyond)});
        result.events.resize(eventsPerRead);
    }
    return result;
}

} // namespace sorvel::platform::VdirCalendars

namespace sorvel::platform {

// The deadline is taken from m_clock, not from the moved-from parameter. This relies on m_clock
// being declared before m_deadline, since members are initialised in declaration order. Time runs
// from construction, so a budget is made right before the work it limits.
ReadBudget::ReadBudget(std::chrono::milliseconds allowed, Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    , m_allowed(allowed)
    , m_deadline(m_clock() + allowed) {}

bool ReadBudget::spent() {
    // The result latches: after the first true the clock is no longer asked. The exact moment of
    // the deadline still counts as within the budget.
    if (!m_spent && m_clock() > m_deadline) m_spent = true;
    return m_spent;
}

ReadNote ReadBudget::spentNote(const QString& name) const {
    return {QStringLiteral("time|") + name,
            QStringLiteral("календари: %1: разбор дольше %2 мс - остальное не показано")
                .arg(name)
                .arg(m_allowed.count())};
}

} // namespace sorvel::platform
