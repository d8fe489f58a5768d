/*
 * Chooses a Russian word form from the last digits of a count's absolute value and puts the number
 * before it.
 */
#include "SorvelProto/Library/Plural.h"

#include <cstdlib>

namespace sorvel::proto {

QString plural(qint64 count, const QString& one, const QString& few, const QString& many) {
    const qint64 hundred = std::llabs(count) % 100;
    const qint64 ten = std::llabs(count) % 10;
    // Must come before the last-digit tests: 12 ends in 2 yet takes many, while 22 goes on to few.
    if (hundred >= 11 && hundred <= 14) return many;
    if (ten == 1) return one;
    if (ten >= 2 && ten <= 4) return few;
    return many;
}

QString recordCount(qint64 count) {
    return QString::number(count) + QLatin1Char(' ') +
           plural(count, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей"));
}

} // namespace sorvel::proto
