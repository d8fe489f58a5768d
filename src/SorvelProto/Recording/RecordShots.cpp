/*
 * Keeps each record's screenshot paths in memory as a map from second to path, loaded once at
 * construction and written out whole by attachDurably. Reads merge that map with the library's
 * pending screenshots on every call, so nothing pending is cached here. A change on either side
 * raises the revision and emits changed. A file that exists but cannot be used marks the store
 * damaged, and attachDurably then has to set it aside before it may write.
 */
#include "RecordShots.h"

#include "ShotThumbs.h"

#include "Platform/Screen/ScreenGrab.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Processing/RecordMarks.h"
#include "SorvelProto/People/StoreFile.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/SorvelError.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QQmlEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace sorvel::proto {

namespace {

// The path and second are passed on as they are; clock is the same second as text, so views need
// no formatting of their own.
QVariantList rows(const QList<RecordShots::Shot>& shots) {
    QVariantList out;
    out.reserve(shots.size());
    for (const auto& [second, path] : shots)
        out.append(QVariantMap{{QStringLiteral("second"), second},
                               {QStringLiteral("path"), path},
                               {QStringLiteral("clock"), RecordMarks::clock(second)}});
    return out;
}

} // namespace

// Made on first use and not deleted, so it is still there for objects torn down late.
RecordShots& RecordShots::shared() {
    static RecordShots* instance = new RecordShots(Library::shared());
    return *instance;
}

// Every engine is handed the same object. Without C++ ownership an engine could delete it while
// other code still holds the reference from shared().
RecordShots* RecordShots::create(QQmlEngine* engine, QJSEngine*) {
    if (engine) ShotThumbs::offer(*engine);
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

RecordShots::RecordShots(Library& library, QObject* parent)
    : QObject(parent)
    , m_library(library) {
    load();
    // Pending screenshots come and go with the library's records.
    connect(&library, &Library::transcriptRevisionChanged, this, [this] {
        ++m_revision;
        Q_EMIT changed();
    });
}

// The pattern runs first because toLongLong alone also accepts surrounding spaces. "+5" gives 5,
// "5.0" gives none, and "9223372036854775808" passes the pattern but overflows 64 bits, so it
// gives none as well.
std::optional<qint64> RecordShots::parseKey(const QString& key) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(key).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = key.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Leaves m_byItem empty when there is no usable document. A document without a "shots" object
// counts as damaged, while a missing file does not.
void RecordShots::load() {
    const std::optional<QJsonObject> document = StoreFile::readObject(QString::fromLatin1(fileName), FileBounds::Holds::screenshots, m_damaged);
    if (!document || !document->value(QStringLiteral("shots")).isObject()) {
        m_damaged = m_damaged || document.has_value();
        return;
    }
    const QJsonObject records = document->value(QStringLiteral("shots")).toObject();
    std::map<qint64, Seconds> byItem;
    for (auto record = records.begin(); record != records.end(); ++record) {
        const auto item = parseKey(record.key());
        // Bad records and entries are skipped one at a time and do not mark the file damaged, so
        // one odd key does not hide the rest.
        if (!item || !record.value().isObject()) continue;
        Seconds seconds;
        const QJsonObject entries = record.value().toObject();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            const auto second = parseKey(entry.key());
            // parseKey allows 64 bits but seconds are int, so the range is checked before the
            // cast; 3000000000 would otherwise turn into another second. Keys such as "5" and "05"
            // name the same second, and the one read later wins.
            if (!second || !entry.value().isString() || *second < INT_MIN || *second > INT_MAX) continue;
            seconds[int(*second)] = entry.value().toString();
        }
        byItem[*item] = std::move(seconds);
    }
    m_byItem = std::move(byItem);
}

// Writes all records, not just the changed one, since the file is replaced as a whole. Keys are
// plain decimals, which parseKey reads back.
void RecordShots::write() const {
    QJsonObject records;
    for (const auto& [item, seconds] : m_byItem) {
        QJsonObject entries;
        for (const auto& [second, path] : seconds) entries.insert(QString::number(second), path);
        records.insert(QString::number(item), entries);
    }
    AtomicFile::write(StoreFile::path(QString::fromLatin1(fileName)),
                      QJsonDocument(QJsonObject{{QStringLiteral("shots"), records}}).toJson(QJsonDocument::Compact));
}

// The map gives the order by second and one screenshot per second. With committed seconds 5 and 9
// and pending 9 and 12, the result is 5, 9, 12, with 9 from the committed map.
QList<RecordShots::Shot> RecordShots::shots(int item) const {
    Seconds merged;
    if (const auto found = m_byItem.find(item); found != m_byItem.end()) merged = found->second;
    // At a second held both ways the committed file wins.
    for (const auto& [second, path] : m_library.pendingShots(item)) merged.try_emplace(second, path);
    QList<Shot> out;
    out.reserve(qsizetype(merged.size()));
    for (const auto& [second, path] : merged) out.append({second, QDir::cleanPath(path)});
    return out;
}

QList<RecordShots::Shot> RecordShots::shots(int item, double from, double to) const {
    QList<Shot> out;
    for (const Shot& shot : shots(item))
        if (double(shot.first) >= from && double(shot.first) < to) out.append(shot);
    return out;
}

QVariantList RecordShots::list(int item, double from, double to) const {
    return rows(shots(item, from, to));
}

QVariantList RecordShots::all(int item) const {
    return rows(shots(item));
}

// Replaces the record's whole map rather than adding to it, so the caller passes every screenshot
// the record is to keep.
void RecordShots::attachDurably(const Seconds& shots, int item) {
    if (shots.empty()) return;
    if (m_damaged) {
        // A damaged file keeps every record's screenshots that are still in it: aside before the
        // first write, never written over.
        if (!StoreFile::setAside(QString::fromLatin1(fileName), QStringLiteral("снимки записей: ")))
            throw ForeignError(QStringLiteral("RecordShots"), 1,
                               QStringLiteral("файл снимков не читается и не откладывается"));
        m_damaged = false;
    }
    const auto before = m_byItem.find(item);
    const std::optional<Seconds> earlier = before != m_byItem.end() ? std::optional(before->second) : std::nullopt;
    // Memory changes first because write() serialises m_byItem; the catch below undoes it. A
    // record that had no map is erased again, not left with an empty one.
    m_byItem[item] = shots;
    try {
        write();
    } catch (...) {
        if (earlier) m_byItem[item] = *earlier;
        else m_byItem.erase(item);
        throw;
    }
    // Reached only after a successful write, so views do not list screenshots that were not saved.
    ++m_revision;
    Q_EMIT changed();
}

// Second 75 gives "shot-75.png". Nothing is recorded in the store: the caller collects the paths
// and passes them to attachDurably. The path is absolute only if folder is. Folder is taken by
// value because the coroutine can outlive the caller's string.
QCoro::Task<std::optional<QString>> RecordShots::capture(QString folder, int second) {
    const QString path = QDir(folder).filePath(QStringLiteral("shot-%1.png").arg(second));
    auto shot = platform::ScreenGrab::shoot(path);
    const bool written = co_await shot;
    if (!written) co_return std::nullopt;
    co_return path;
}

} // namespace sorvel::proto
