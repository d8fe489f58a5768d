#include "DefaultsMigration.h"

#include "SorvelStorage/UserDefaults.h"
#include "Trace.h"

namespace sorvel::proto::DefaultsMigration {

namespace {
const QString kMarker = QStringLiteral("sorvel.proto.migrated.from.proto");
const QString kPrefix = QStringLiteral("sorvel.proto.");
} // namespace

void run(storage::SorvelStorage storage, QSettings& defaults, const QString& oldDomain,
         const std::function<void(const QString&)>& journal) {
    if (storage == storage::SorvelStorage::beta) return;
    if (defaults.value(kMarker).toBool()) return;
    const auto old = UserDefaults::suite(oldDomain);
    int count = 0;
    if (old->status() == QSettings::NoError) {
        const QStringList keys = old->allKeys();
        for (const QString& key : keys) {
            if (key.startsWith(kPrefix) && !defaults.contains(key)) {
                defaults.setValue(key, old->value(key));
                ++count;
            }
        }
    }
    defaults.setValue(kMarker, true);
    UserDefaults::sync(defaults);
    if (count > 0)
        journal(QStringLiteral("настройки перенесены со старой личности приложения - ключей ") +
                QString::number(count));
}

void runAtLaunch() {
    auto defaults = UserDefaults::standard();
    run(storage::SorvelStorage::current(), *defaults, QStringLiteral("ru.sorvel.proto"),
        [](const QString& text) { Trace::write(Trace::Kind::action, text); });
}

} // namespace sorvel::proto::DefaultsMigration
