#pragma once

#include <QString>
#include <functional>

namespace sorvel::proto {

// A store found its file damaged and started anew from what still read, a copy of the damaged file
// kept aside: said once in the window, as a transient notice and in the notice centre, with where
// the copy lies. The stores sit below the notice centre, so the shell makes the sink at start-up;
// what is told before then waits for it.
namespace StoreDamage {

struct Damage {
    // "Заметки к записям были повреждены"
    QString title;
    // What came over, in the store's own words ("заметок: 12").
    QString kept;
    // Entries that did not read.
    int lost = 0;
    // The damaged file's copy; empty when none could be made.
    QString copy;
};

// "<title> - перенёс всё, что удалось прочитать"
QString notice(const QString& title);
// "Всё, что удалось прочитать, перенёс (<kept>; не прочиталось: <lost>). Повреждённый файл сохранён: <copy>"
QString detail(const Damage& damage);
// The title and the detail to the sink, or to wait for it.
void tell(const Damage& damage);
void setSink(std::function<void(const QString& title, const QString& detail)> sink);

} // namespace StoreDamage
} // namespace sorvel::proto
