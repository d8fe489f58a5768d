#pragma once

#include <QString>
#include <QStringList>

namespace sorvel::proto {

// Settings files found damaged, by this run or by another process (the worker, the development
// server), were started anew from what could still be read: said once in the window, with where
// the damaged copy lies, as a transient notice and in the notice centre.
namespace SettingsDamage {

// The suites the application keeps its preferences in.
QStringList suites();
// Tells of each suite started anew since it was last told; the event loop must run.
void tell(const QStringList& suites = SettingsDamage::suites());

// "Настройки были повреждены"
QString title();
// "Всё, что удалось прочитать, перенёс … Повреждённый файл сохранён: <path>"
QString detail(const QString& copy);

} // namespace SettingsDamage
} // namespace sorvel::proto
