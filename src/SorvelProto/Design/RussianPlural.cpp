/*
 * Picks a word form from the last two digits of the number, its sign dropped, so -1 reads like 1.
 */
#include "SorvelProto/Design/RussianPlural.h"

#include <cstdlib>

namespace sorvel::proto::RussianPlural {

QString form(qint64 n, const QString& one, const QString& few, const QString& many) {
    const qint64 hundred = std::llabs(n) % 100;
    const qint64 ten = std::llabs(n) % 10;
    // Tested before the last digit, since 111 ends in 1 and 12 in 2, yet both take many; 21 passes
    // on to one.
    if (hundred >= 11 && hundred <= 14) return many;
    if (ten == 1) return one;
    if (ten >= 2 && ten <= 4) return few;
    return many;
}

} // namespace sorvel::proto::RussianPlural
