/*
 * Keeps one record per kind and entity id behind three closures that share a box through a
 * shared_ptr. live() stores each record as JSON in a settings suite, while inMemory() keeps the
 * records themselves in a hash. Each closure locks the box for its own storage access only, so
 * reading a record and then remembering a changed one are two separate steps.
 */
#include "VaultWriteLedger.h"

#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/UserDefaults.h"
#include "VaultLocationStore.h"

#include <QHash>
#include <memory>
#include <cmath>
#include <mutex>

namespace sorvel::vault {
namespace {

// Seconds from 1970 to 2001-01-01T00:00:00Z, the platform's reference date of "writtenAt".
constexpr double referenceDateOffset = 978307200.0;

// Each live() call makes one box, so the mutex orders only calls through that ledger and its
// copies.
struct VaultLedgerDefaultsBox {
    QString suite;
    std::mutex lock;
};

struct VaultLedgerMemoryBox {
    QHash<QString, VaultWriteRecord> storage;
    std::mutex lock;
};

} // namespace

namespace VaultNoteKinds {

// Every kind but meeting yields "import", so a further kind needs a branch of its own or its keys
// would coincide with those of imports.
QString rawValue(VaultNoteKind kind) {
    return kind == VaultNoteKind::meeting ? QStringLiteral("meeting") : QStringLiteral("import");
}

std::optional<VaultNoteKind> fromRawValue(const QString& text) {
    // Searching allCases keeps this the inverse of rawValue(). The match is exact: "Meeting" gives
    // nothing.
    for (const VaultNoteKind kind : allCases)
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

QString fallbackName(VaultNoteKind kind) {
    return kind == VaultNoteKind::meeting ? QStringLiteral("Встреча") : QStringLiteral("Документ");
}

} // namespace VaultNoteKinds

VaultWriteRecord VaultWriteRecord::adding(const QString& root) const {
    // A known root keeps its place, so the list gains no duplicate and is not reordered. Otherwise
    // ["/a"] with "/b" becomes ["/b", "/a"], and writtenAt stays as it was.
    if (knows(root)) return *this;
    VaultWriteRecord added = *this;
    added.rootPaths.prepend(root);
    return added;
}

QByteArray VaultWriteRecord::json() const {
    nlohmann::json roots = nlohmann::json::array();
    for (const QString& root : rootPaths)
        roots.push_back(root.toStdString());
    // A writtenAt of 978307201500 ms since 1970 is stored as 1.5; times before 2001 come out
    // negative.
    const nlohmann::json object{
        {"relativePath", relativePath.toStdString()},
        {"writtenAt", double(writtenAt.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset},
        {"rootPaths", roots},
    };
    return QByteArray::fromStdString(object.dump());
}

std::optional<VaultWriteRecord> VaultWriteRecord::fromJSON(const QByteArray& bytes) {
    const auto parsed = json::tryParse(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto path = parsed->find("relativePath");
    const auto written = parsed->find("writtenAt");
    if (path == parsed->end() || !path->is_string() || written == parsed->end() || !written->is_number())
        return std::nullopt;
    VaultWriteRecord record;
    record.relativePath = QString::fromStdString(path->get<std::string>());
    const double seconds = written->get<double>() + referenceDateOffset;
    // Rounded, not truncated, since the sum of two doubles can fall just below the intended
    // millisecond.
    record.writtenAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
    if (const auto roots = parsed->find("rootPaths"); roots != parsed->end() && !roots->is_null()) {
        if (!roots->is_array()) return std::nullopt;
        for (const auto& root : *roots) {
            // One root of the wrong type rejects the whole record instead of being dropped from
            // the list.
            if (!root.is_string()) return std::nullopt;
            record.rootPaths.append(QString::fromStdString(root.get<std::string>()));
        }
    }
    return record;
}

QString VaultWriteLedger::key(VaultNoteKind kind, const QString& entityID) {
    // A meeting with the id "42" gets "sorvel.vault.written.meeting.42". The kind words hold no
    // dot, so dots inside an id cannot make two kinds share a key.
    return QStringLiteral("sorvel.vault.written.") + VaultNoteKinds::rawValue(kind) + QLatin1Char('.') + entityID;
}

bool VaultWriteLedger::isValidEntityID(const QString& entityID) {
    if (entityID.isEmpty() || entityID == QLatin1String(".") || entityID == QLatin1String("..")) return false;
    for (const QChar c : entityID)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) return false;
    return true;
}

VaultWriteLedger VaultWriteLedger::live(const std::optional<QString>& suite) {
    auto box = std::make_shared<VaultLedgerDefaultsBox>();
    // The suite name is settled once here; the closures keep using it even if the store's default
    // name changes later.
    box->suite = suite.value_or(VaultLocationStore::suiteName());
    return {
        [box](VaultNoteKind kind, const QString& entityID) -> std::optional<VaultWriteRecord> {
            if (!isValidEntityID(entityID)) return std::nullopt;
            QVariant stored;
            {
                std::lock_guard guard(box->lock);
                // Only the read needs the lock; the type check and the parsing below work on a
                // local value.
                stored = UserDefaults::suite(box->suite)->value(key(kind, entityID));
            }
            // A missing key gives an invalid variant, which fails this test just as a value of
            // another type does.
            if (stored.typeId() != QMetaType::QByteArray) return std::nullopt;
            return VaultWriteRecord::fromJSON(stored.toByteArray());
        },
        [box](VaultNoteKind kind, const QString& entityID, const VaultWriteRecord& record) {
            // An invalid id is dropped silently: the caller gets no sign that nothing was stored.
            if (!isValidEntityID(entityID)) return;
            const QByteArray bytes = record.json();
            std::lock_guard guard(box->lock);
            UserDefaults::suite(box->suite)->setValue(key(kind, entityID), bytes);
        },
        [box](VaultNoteKind kind, const QString& entityID) {
            if (!isValidEntityID(entityID)) return;
            std::lock_guard guard(box->lock);
            UserDefaults::suite(box->suite)->remove(key(kind, entityID));
        },
    };
}

VaultWriteLedger VaultWriteLedger::inMemory() {
    auto box = std::make_shared<VaultLedgerMemoryBox>();
    return {
        [box](VaultNoteKind kind, const QString& entityID) -> std::optional<VaultWriteRecord> {
            // Ids are not checked here: "a/b" is stored and found again, whereas live() ignores
            // it.
            std::lock_guard guard(box->lock);
            const auto found = box->storage.constFind(key(kind, entityID));
            if (found == box->storage.cend()) return std::nullopt;
            // The copy is made before the guard is released, so the caller holds no reference into
            // the hash.
            return *found;
        },
        [box](VaultNoteKind kind, const QString& entityID, const VaultWriteRecord& record) {
            std::lock_guard guard(box->lock);
            box->storage.insert(key(kind, entityID), record);
        },
        [box](VaultNoteKind kind, const QString& entityID) {
            std::lock_guard guard(box->lock);
            box->storage.remove(key(kind, entityID));
        },
    };
}

} // namespace sorvel::vault
