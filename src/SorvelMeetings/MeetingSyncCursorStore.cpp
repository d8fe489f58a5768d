#include "MeetingSyncCursorStore.h"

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
                if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
                return value.toString();
            },
            [defaults](const QString& backendNamespace, const QString& userID, const QString& cursor) {
                if (cursor.isEmpty()) return;
                const auto settings = defaults->open();
                settings->setValue(key(backendNamespace, userID), cursor);
                settings->sync();
            }};
}

QString MeetingSyncCursorStore::key(const QString& backendNamespace, const QString& userID) {
    static const QRegularExpression outsideSet(QStringLiteral("[^A-Za-z0-9._-]"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString joined = backendNamespace + QLatin1Char('|') + userID;
    joined.replace(outsideSet, QStringLiteral("_"));
    return keyPrefix + joined;
}

} // namespace sorvel::meetings
