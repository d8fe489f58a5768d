/*
 * Turns one track's counters into a line of Russian text, adding the optional parts only when they
 * have something to tell.
 */
#include "TrackStats.h"

#include <QStringList>
#include <cmath>

namespace sorvel::recorder {

QString TrackStats::line(const QDateTime& now) const {
    QStringList parts{QStringLiteral("буферов ") + QString::number(buffers),
                      QStringLiteral("звука ") + QString::number(std::llround(length())) +
                          QStringLiteral(" с")};
    if (lastAt) {
        // Whole seconds, cut toward zero: 2900 ms gives 2, and a buffer stamped 500 ms after now
        // gives 0, not -1.
        const auto ago = int64_t(std::trunc(double(lastAt->msecsTo(now)) / 1000.0));
        parts << QStringLiteral("последний буфер ") + QString::number(ago) + QStringLiteral(" с назад");
    }
    if (dropped > 0) parts << QStringLiteral("отброшено ") + QString::number(dropped);
    if (padded > 0)
        parts << QStringLiteral("досыпано тишины ") + QString::number(milliseconds(padded)) +
                     QStringLiteral(" мс");
    return parts.join(QStringLiteral(" · "));
}

} // namespace sorvel::recorder
