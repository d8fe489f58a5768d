#pragma once

#include <QDateTime>
#include <QString>

namespace sorvel::proto {

// Titles the application gives records itself.
class AutoTitle {
public:
    // "<title> · <day> <month in the genitive>", the date as the Russian calendar counts days:
    // "Планёрка · 5 марта".
    static QString withDate(const QString& title, const QDateTime& date);
};

} // namespace sorvel::proto
