#pragma once

#include <QString>

namespace sorvel::proto {

// A store of the data folder found damaged and started anew from what could still be read: said
// once in the window, as the settings' damage is, with a transient notice and an entry in the
// notice centre that names where the damaged file's copy lies.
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
QString notice(const Damage& damage);
// "Всё, что удалось прочитать, перенёс (<kept>; не прочиталось: <lost>). Повреждённый файл сохранён: <copy>"
QString detail(const Damage& damage);
// Both, at once; the event loop must run for the window to show them.
void tell(const Damage& damage);

} // namespace StoreDamage
} // namespace sorvel::proto
