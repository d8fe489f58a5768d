#include "JournalNumber.h"

#include "Library/JsonWriter.h"

#include <cmath>

namespace sorvel::proto {

QString journalNumber(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0.0");
    // std::round takes halves away from zero; the hundredths are rounded as the decimal text
    // reads, so 0.125 (held as 0.12499…) still gives 0.13.
    const double hundredths = std::round(QString::number(value * 100, 'f', 6).toDouble());
    const double rounded = hundredths / 100;
    return shortestDoubleText(rounded == 0 ? 0.0 : rounded);
}

} // namespace sorvel::proto
