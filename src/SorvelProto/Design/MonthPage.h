#pragma once

#include <QDateTime>
#include <QList>

namespace sorvel::proto {

// The page of a month grid: the month that contains the anchor.
struct MonthPage {
    QDateTime anchor;

    // The page of that month of the anchor's year; 13 is January of the next year, 0 December
    // of the previous one.
    [[nodiscard]] MonthPage month(int number) const;
    // Six Monday-first weeks around the month.
    [[nodiscard]] QList<QDateTime> cells() const;
    [[nodiscard]] QList<QDateTime> days() const;
    bool operator==(const MonthPage&) const = default;
};

} // namespace sorvel::proto
