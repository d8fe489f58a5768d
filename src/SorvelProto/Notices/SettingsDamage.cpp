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
    QStringList copies;
    for (const QString& suite : suites)
        if (const auto copy = UserDefaults::takeSetAside(*UserDefaults::suite(suite))) copies.append(*copy);
    if (copies.isEmpty()) return;
    TransientNotice::show(QStringLiteral("Настройки были повреждены - перенёс всё, что удалось прочитать"));
    for (const QString& copy : copies) NoticeCenter::shared().post(NoticeKind::conflict, title(), detail(copy));
}

} // namespace sorvel::proto::SettingsDamage
