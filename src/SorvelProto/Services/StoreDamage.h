#pragma once

#include <QString>
#include <functional>

namespace sorvel::proto {

// A store found its file damaged and started anew from what still read, a copy of the damaged file
// kept aside: said once in the window, as a transient notice and in the notice centre, with where
// the copy lies. The stores sit below the notice centre, so the shell makes the sink at start-up;
// what is told before then waits for it.
namespace StoreDamage {

// "<what> - перенёс всё, что удалось прочитать" on screen; the title and the detail in the centre.
void tell(const QString& title, const QString& detail);
void setSink(std::function<void(const QString& title, const QString& detail)> sink);

// "Всё, что удалось прочитать, перенёс: <kept>. Повреждённый файл сохранён: <copy>"
QString detail(const QString& kept, const QString& copy);

} // namespace StoreDamage
} // namespace sorvel::proto
