/*
 * Serves the computer's calendar folder to the program: it tracks access, lists calendars, reads a
 * day's events and writes events into the program's own folder. refresh() caches the access state
 * and the calendar list, and the reading and writing calls rely on that cached access, so it has
 * to run before them. File work for events runs off the thread in lambdas that hold copies and
 * touch no member; results and failures are handled after the await. Problems met while reading go
 * through tell(), which reports each key once.
 */
#include "Platform/Calendars/SystemCalendars.h"

#include "Platform/Calendars/ICalendarText.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelStorage/Async/OffThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace sorvel::platform {

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Write, fsync, rename through a hidden temporary, so a reader never meets half a file and a
// killed write leaves nothing a calendar program shows; empty on success, else the reason.
QString writeAtomically(const QString& path, const QByteArray& bytes) {
    try {
        AtomicFile::write(path, bytes, {.mode = 0644, .createFolder = false});
    } catch (const SorvelError& error) {
        // The system's reason alone, as the user's text says where.
        return error.domain() == QLatin1String("NSPOSIXErrorDomain") ? errnoText(error.code()) : error.userText();
    }
    return {};
}

// What killed writes left in our own calendar: hidden temporaries, and the visible
// "<name>.tmp-<pid>" ones that earlier builds wrote beside the events.
void sweepLeftovers(const QString& folder) {
    // Limits the sweep to temporaries aimed at events or the title file, plus those the sweeper
    // reports as cut.
    AtomicFile::sweep(folder, [](const AtomicFile::Temporary& temporary) {
        return temporary.cut || temporary.target.endsWith(QLatin1String(".ics")) ||
               temporary.target == QLatin1String("displayname");
    });
    // For "a.ics.tmp-123" the second group is 123, the process id that isLeftover() weighs before
    // anything is deleted. Other names matching the wider "*.tmp-*" filter stay.
    static const QRegularExpression visible(QStringLiteral("^(.+\\.ics|displayname)\\.tmp-([0-9]{1,10})$"));
    for (const QFileInfo& entry : QDir(folder).entryInfoList({QStringLiteral("*.tmp-*")}, QDir::Files)) {
        const QRegularExpressionMatch match = visible.match(entry.fileName());
        if (match.hasMatch() && AtomicFile::isLeftover(entry, match.captured(2).toLongLong()))
            QFile::remove(entry.filePath());
    }
}

// Can be called again at any time: an existing folder is accepted, and an existing displayname is
// not rewritten, so a title changed by someone else survives. Returns the reason on failure, an
// empty text on success.
QString ensureOwnFolder(const QString& root) {
    const QString folder = root + QLatin1Char('/') + VdirCalendars::ownFolder;
    if (!QDir().mkpath(folder)) return QStringLiteral("папка ") + folder + QStringLiteral(" не создаётся");
    const QString name = folder + QStringLiteral("/displayname");
    if (!QFileInfo::exists(name)) {
        const QString failed = writeAtomically(name, VdirCalendars::ownTitle.toUtf8());
        if (!failed.isEmpty()) return failed;
    }
    return {};
}

} // namespace

QString SystemCalendars::WriteFailure::userText() const {
    switch (m_kind) {
    case Kind::store:
        return QStringLiteral("Календарь компьютера не принял запись: ") + m_text;
    case Kind::noAccess:
        return QStringLiteral("Календарь компьютера не разрешён");
    case Kind::noCalendar:
        return QStringLiteral("В Календаре на компьютере некуда класть новые события");
    case Kind::gone:
        return QStringLiteral("Событие в Календаре компьютера уже удалено");
    }
    // Reached only if m_kind holds a value outside the enumeration.
    return {};
}

// Short identifiers for the same kinds; unlike userText() they leave out the reason carried in
// m_text.
QString SystemCalendars::WriteFailure::codeName() const {
    switch (m_kind) {
    case Kind::store:
        return QStringLiteral("store");
    case Kind::noAccess:
        return QStringLiteral("no_access");
    case Kind::noCalendar:
        return QStringLiteral("no_calendar");
    case Kind::gone:
        return QStringLiteral("gone");
    }
    return {};
}

// An empty root means the default one. The clock is a member so that the event stamps can be given
// another source of time.
SystemCalendars::SystemCalendars(QString root, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_now([] { return QDateTime::currentDateTime(); }) {}

SystemCalendars& SystemCalendars::shared() {
    // Allocated and not deleted, so no destructor runs at program exit while other objects may
    // still refer to it.
    static SystemCalendars* calendars = new SystemCalendars();
    return *calendars;
}

QString SystemCalendars::root() const {
    // Worked out on each call, so the default root is not frozen at construction.
    return m_root.isEmpty() ? VdirCalendars::defaultRoot() : m_root;
}

SystemCalendars::Access SystemCalendars::liveAccess() const {
    switch (VdirCalendars::access(root())) {
    case VdirCalendars::RootAccess::granted:
        return Access::granted;
    case VdirCalendars::RootAccess::denied:
        return Access::denied;
    case VdirCalendars::RootAccess::unknown:
        return Access::unknown;
    }
    return Access::unknown;
}

// Listeners of accessChanged run before the calendars are read again and so still see the former
// list. Without access the function stops there and leaves that list as it was. calendarsChanged
// is sent only when the new list differs.
void SystemCalendars::refresh() {
    const Access now = liveAccess();
    if (now != m_access) {
        m_access = now;
        Q_EMIT accessChanged();
    }
    if (now != Access::granted) return;
    sweepLeftovers(root() + QLatin1Char('/') + VdirCalendars::ownFolder);
    QStringList skipped;
    QList<VdirCalendar> read = VdirCalendars::list(root(), &skipped);
    tell(skipped);
    if (read != m_calendars) {
        m_calendars = std::move(read);
        Q_EMIT calendarsChanged();
    }
}

void SystemCalendars::requestAccess() {
    // Creating the own folder is what opens access here. The refresh follows even after a failure,
    // so the cached state matches the disk.
    const QString failed = ensureOwnFolder(root());
    if (!failed.isEmpty()) tell({QStringLiteral("календари: доступ не открыт: ") + failed});
    refresh();
}

QList<SystemCalendars::Account> SystemCalendars::accounts() const {
    if (m_calendars.isEmpty()) return {};
    // Sorts a copy; m_calendars keeps the order it was read in. Equal titles stay in that order
    // because the sort is stable.
    Account account{accountTitle, m_calendars};
    std::stable_sort(account.calendars.begin(), account.calendars.end(),
                     [](const VdirCalendar& a, const VdirCalendar& b) {
                         return QString::localeAwareCompare(a.title, b.title) < 0;
                     });
    return {account};
}

// New events go to the own folder alone, so there is no default until refresh() has listed it;
// other calendars are not offered instead.
std::optional<VdirCalendar> SystemCalendars::defaultCalendar() const {
    for (const VdirCalendar& calendar : m_calendars)
        if (calendar.identifier == VdirCalendars::ownFolder) return calendar;
    return std::nullopt;
}

QSet<QString> SystemCalendars::muted() const {
    const QVariant stored = UserDefaults::standard()->value(mutedKey);
    QSet<QString> set;
    // Anything but a variant list reads as nothing muted, and entries that are not strings are
    // passed over.
    if (stored.typeId() != QMetaType::QVariantList) return set;
    for (const QVariant& value : stored.toList())
        if (value.typeId() == QMetaType::QString) set.insert(value.toString());
    return set;
}

void SystemCalendars::toggle(const QString& identifier) {
    QSet<QString> set = muted();
    // remove() reports whether the identifier was there: if so it is now unmuted, otherwise it
    // gets muted.
    if (!set.remove(identifier)) set.insert(identifier);
    // Stored as a variant list because muted() accepts no other type. The set has no fixed order,
    // so neither do the stored values.
    QVariantList values;
    for (const QString& value : set)
        values.append(value);
    const auto defaults = UserDefaults::standard();
    defaults->setValue(mutedKey, values);
    UserDefaults::sync(*defaults);
}

// Arguments come by value because the coroutine outlives the call that started it. The object
// itself must also last until the read is done, as tell() uses its members afterwards.
QCoro::Task<QList<SystemEvent>> SystemCalendars::events(QDateTime day) {
    if (m_access != Access::granted) co_return {};
    const QSet<QString> silenced = muted();
    QList<VdirCalendar> read;
    for (const VdirCalendar& calendar : m_calendars)
        if (!silenced.contains(calendar.identifier)) read.append(calendar);
    if (read.isEmpty()) co_return {};
    // The day is taken in local time: 22:30 UTC on 1 March at UTC+3 means 2 March, read from its
    // midnight to that of 3 March. Using startOfDay() for both ends instead of adding 24 hours
    // keeps days with a clock change right.
    const QDate date = day.toLocalTime().date();
    const QDateTime from = date.startOfDay();
    const QDateTime to = date.addDays(1).startOfDay();
    if (!to.isValid()) co_return {};
    auto reading = async::offThread(
        [read, from, to, clock = m_readClock] { return VdirCalendars::read(read, from, to, clock); });
    const VdirRead result = co_await std::move(reading);
    tell(result.skipped);
    co_return result.events;
}

// Returns the id "<ownFolder>/<uid>", which ownFile() later turns back into a path. Failures
// arrive as WriteFailure when the task is awaited.
QCoro::Task<QString> SystemCalendars::createEvent(QString uid, QString title, QDateTime start, int minutes,
                                                  std::optional<QString> notes) {
    if (m_access != Access::granted) throw WriteFailure(WriteFailure::Kind::noAccess);
    // The UID becomes a file name, so it is checked before any path is built from it.
    if (!VdirCalendars::safeName(uid))
        throw WriteFailure(WriteFailure::Kind::store, QStringLiteral("недопустимый UID"));
    const QString folderRoot = root();
    // Composed before the work leaves this thread, so the stamp is the time of the request, not of
    // the write.
    const QByteArray bytes = ICalendarText::event(uid, title, start, minutes, notes, m_now());
    const auto delay = m_writeDelay;
    auto writing = async::offThread([folderRoot, uid, bytes, delay]() -> QString {
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        // Checked for each event, as the folder may have been removed since access was granted.
        const QString folderFailed = ensureOwnFolder(folderRoot);
        if (!folderFailed.isEmpty()) return folderFailed;
        return writeAtomically(folderRoot + QLatin1Char('/') + VdirCalendars::ownFolder + QLatin1Char('/') +
                                   uid + QStringLiteral(".ics"),
                               bytes);
    });
    const QString failed = co_await std::move(writing);
    if (!failed.isEmpty()) throw WriteFailure(WriteFailure::Kind::store, failed);
    co_return VdirCalendars::ownFolder + QLatin1Char('/') + uid;
}

// Translates an id into a file only when it lies in the own folder and the rest is an acceptable
// name. Events of other calendars give nothing, which keeps moving and deleting away from their
// files.
std::optional<QString> SystemCalendars::ownFile(const QString& id) const {
    const QString prefix = VdirCalendars::ownFolder + QLatin1Char('/');
    if (!id.startsWith(prefix)) return std::nullopt;
    const QString uid = id.mid(prefix.size());
    if (!VdirCalendars::safeName(uid)) return std::nullopt;
    return root() + QLatin1Char('/') + id + QStringLiteral(".ics");
}

QCoro::Task<> SystemCalendars::moveEvent(QString id, QDateTime to, int minutes) {
    if (m_access != Access::granted) throw WriteFailure(WriteFailure::Kind::noAccess);
    const std::optional<QString> path = ownFile(id);
    if (!path) throw WriteFailure(WriteFailure::Kind::gone);
    // The 1 skips the slash after the folder name; ownFile() has already confirmed the prefix.
    const QString uid = id.mid(VdirCalendars::ownFolder.size() + 1);
    const QDateTime stamp = m_now();
    const auto delay = m_writeDelay;
    enum class Outcome { moved, gone, failed };
    auto writing = async::offThread([file = *path, uid, to, minutes, stamp,
                                      delay]() -> std::pair<Outcome, QString> {
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        // Another calendar program may have edited the event: only its times change, and a file
        // that changed while it was read is read again, once.
        for (int attempt = 0;; ++attempt) {
            const QFileInfo before(file);
            // Gone is kept apart from failed so that the caller gets the "already deleted" kind
            // rather than a store error.
            if (!before.exists()) return {Outcome::gone, {}};
            QFile current(file);
            if (!current.open(QIODevice::ReadOnly)) return {Outcome::failed, current.errorString()};
            const std::optional<QByteArray> moved =
                before.size() > VdirCalendars::fileBytes
                    ? std::nullopt
                    : ICalendarText::moved(current.read(VdirCalendars::fileBytes + 1), uid, to, minutes, stamp);
            if (!moved)
                return {Outcome::failed, QStringLiteral("событие изменили в другой программе, и его файл не читается - "
                                                        "он оставлен как есть")};
            const QFileInfo after(file);
            // Size and modification time are compared after the new text is ready, right before it
            // would replace the file. On the first mismatch the loop starts over from fresh
            // contents; on the second it gives up, leaving the other program's version. A file
            // deleted meanwhile also differs and comes out as gone in the second round.
            if (after.size() != before.size() || after.lastModified() != before.lastModified()) {
                if (attempt == 0) continue;
                return {Outcome::failed,
                        QStringLiteral("событие сейчас меняет другая программа - его файл оставлен как есть")};
            }
            const QString failed = writeAtomically(file, *moved);
            return failed.isEmpty() ? std::pair{Outcome::moved, QString()} : std::pair{Outcome::failed, failed};
        }
    });
    const auto [outcome, text] = co_await std::move(writing);
    if (outcome == Outcome::gone) throw WriteFailure(WriteFailure::Kind::gone);
    if (outcome == Outcome::failed) throw WriteFailure(WriteFailure::Kind::store, text);
}

QCoro::Task<> SystemCalendars::removeEvent(QString id) {
    if (m_access != Access::granted) throw WriteFailure(WriteFailure::Kind::noAccess);
    const std::optional<QString> path = ownFile(id);
    // Nothing of ours by that id: nothing to delete.
    if (!path) co_return;
    const auto delay = m_writeDelay;
    auto removing = async::offThread([file = *path, delay]() -> QString {
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        // A file that no longer exists counts as removed, so deleting twice succeeds. The name is
        // encoded for the file system because unlink() takes raw bytes.
        if (::unlink(QFile::encodeName(file).constData()) == 0 || errno == ENOENT) return {};
        return errnoText(errno);
    });
    const QString failed = co_await std::move(removing);
    if (!failed.isEmpty()) throw WriteFailure(WriteFailure::Kind::store, failed);
}

// Plain lines have no separate key, so the text itself decides whether it was told before.
void SystemCalendars::tell(const QStringList& lines) {
    QList<ReadNote> notes;
    for (const QString& line : lines)
        notes.append({line, line});
    tell(notes);
}

void SystemCalendars::tell(const QList<ReadNote>& notes) {
    for (const ReadNote& note : notes) {
        if (m_told.contains(note.key)) continue;
        // Kept for the life of the object, so a fault met on every read is reported once. The key
        // is recorded even while no journal is set.
        m_told.insert(note.key);
        if (m_journal) m_journal(note.line);
    }
}

} // namespace sorvel::platform
