#pragma once

#include "SorvelProto/Library/LibraryStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// What the read at start found wrong with the library file, in the words the home page and the
// notice centre tell it with until the person has chosen what to do.
struct LibraryDamage {
    // Nothing of the file could be used.
    bool unreadable = false;
    // Records read whole.
    qsizetype read = 0;
    QList<LibraryStore::LostRecord> lost;
    // The previous copy on offer: when it was written and how many records it holds.
    std::optional<QDateTime> previousWritten;
    qsizetype previousCount = 0;
    // Of those, the records the list lacks.
    qsizetype givenBack = 0;

    // "Прочитал 5 записей из повреждённого списка"; "Список записей не прочитался".
    [[nodiscard]] QString title() const;
    // Which records were left out, and, with a previous copy on offer, that nothing is saved
    // until the person has chosen.
    [[nodiscard]] QString detail() const;
    // "Прошлая копия от 12 марта, 14:05 · 9 записей"; empty without one.
    [[nodiscard]] QString offer() const;
    // What going on with what was read gives up: the records only the previous copy holds, and
    // the file they stay in; empty without a copy on offer or with nothing read.
    [[nodiscard]] QString keepCost() const;
    // A record left out as the texts name it: "«Планёрка»", "запись №1004", "запись, оборванная
    // на середине".
    static QString name(const LibraryStore::LostRecord& lost);
};

} // namespace sorvel::proto
