#include "Notices/SettingsDamage.h"

#include "Notices/NoticeCenter.h"
#include "Services/TransientNotice.h"
#include "SorvelAPI/SyncSession.h"
#include "SorvelDesignSystem/SorvelThemePreferenceStore.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultLocationStore.h"

namespace sorvel::proto::SettingsDamage {

QStringList suites() {
    return {storage::SorvelStorage::current().bundleIdentifier(), design::SorvelThemePreferenceStore::suiteName,
            vault::VaultLocationStore::suiteName(), api::SyncCursorStore::suiteName};
}

QString title() {
    return QStringLiteral("Настройки были повреждены");
}

QString detail(const QString& copy) {
    return QStringLiteral("Всё, что удалось прочитать, перенёс, остальное вернулось к значениям по умолчанию. "
                          "Повреждённый файл сохранён: ") +
           copy;
}

void tell(const QStringList& suites) {
    QStringList told, copies;
    for (const QString& suite : suites) {
        const QVariant copy = UserDefaults::suite(suite)->value(QLatin1String(UserDefaults::setAsideKey));
        if (!copy.isValid()) continue;
        told.append(suite);
        copies.append(copy.toString());
    }
    if (copies.isEmpty()) return;
    TransientNotice::show(QStringLiteral("Настройки были повреждены - перенёс всё, что удалось прочитать"));
    NoticeCenter& bell = NoticeCenter::shared();
    for (const QString& copy : copies)
        if (!bell.holds(NoticeKind::conflict, title(), detail(copy))) bell.post(NoticeKind::conflict, title(), detail(copy));
    // Only once the bell holds it: a kill before then tells it at the next start.
    for (const QString& suite : told) UserDefaults::takeSetAside(*UserDefaults::suite(suite));
}

} // namespace sorvel::proto::SettingsDamage
