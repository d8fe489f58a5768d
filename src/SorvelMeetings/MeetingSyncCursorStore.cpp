/*
 * Loads, stores and forgets sync cursors in the user defaults. The two functions that live returns
 * share one opener, and each call opens its own settings object with it. Both name their entry
 * through key, so a change to that format orphans the cursors already stored. forgetAll goes by
 * the prefix alone and needs no account list.
 */
#include "MeetingSyncCursorStore.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace sorvel::meetings {
namespace {

// The defaults the two functions of one live store share.
struct MeetingSyncUserDefaults {
    MeetingSyncCursorStore::OpenDefaults open;
};

} // namespace

MeetingSyncCursorStore MeetingSyncCursorStore::live(OpenDefaults open) {
    const auto defaults =
        std::make_shared<const MeetingSyncUserDefaults>(MeetingSyncUserDefaults{std::move(open)});
    return {[defaults](const QString& backendNamespace, const QString& userID) -> std::optional<QString> {
                const auto settings = defaults->open();
                const QVariant value = settings->value(key(backendNamespace, userID));
                // A stored value of another type counts as no cursor.
                if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
                return value.toString();
            },
            [defaults](const QString& backendNamespace, const QString& userID, const QString& cursor) {
                if (cursor.isEmpty()) return;
                const auto settings = defaults->open();
                settings->setValue(key(backendNamespace, userID), cursor);
                // Writes the cursor out now and picks up changes other settings objects made to
                // the same store.
                settings->sync();
            }};
}

QString MeetingSyncCursorStore::key(const QString& backendNamespace, const QString& userID) {
    static const QRegularExpression outsideSet(QStringLiteral("[^A-Za-z0-9._-]"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QString exact = backendNamespace + QLatin1Char('|') + userID;
    QString joined = exact;
    joined.replace(outsideSet, QStringLiteral("_"));
    // A "_" in the user id is harmless while the namespace has none, since the first "_" is then
    // the separator. Namespace "a" with user "b_c" gives "a_b_c"; namespace "a_b" with user "c"
    // would give the same text, so that pair gets the digest.
    const bool lossless = !backendNamespace.contains(QLatin1Char('_')) && !backendNamespace.contains(outsideSet) &&
                          !userID.contains(outsideSet);
    if (lossless) return keyPrefix + joined;
    const QByteArray digest = QCryptographicHash::hash(exact.toUtf8(), QCryptographicHash::Sha256);
    return keyPrefix + joined + QLatin1Char('.') + QString::fromLatin1(digest.toHex().left(16));
}

void MeetingSyncCursorStore::forgetAll(QSettings& defaults) {
    // The key list is a copy, so removing entries does not disturb the loop.
    const QStringList keys = defaults.allKeys();
    bool removed = false;
    for (const QString& key : keys)
        if (key.startsWith(keyPrefix)) {
            defaults.remove(key);
            removed = true;
        }
    if (removed) defaults.sync();
}

} // namespace sorvel::meetings
