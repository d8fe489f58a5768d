/*
 * Turns an article's published time into Russian day-and-month text in a chosen zone, and reads
 * that time from the server's string.
 */
#include "NewsDate.h"

#include "SorvelAPI/ServerDate.h"

#include <QLocale>

namespace sorvel::proto::NewsDate {

QString text(const QDateTime& date, bool withYear, const QTimeZone& zone) {
    // The day is taken after the zone shift: 22:30 UTC on 15 December is 16 December at UTC+3.
    const QDateTime local = date.toTimeZone(zone);
    const QLocale russian(QLocale::Russian);
    QString out = QString::number(local.date().day()) + QLatin1Char(' ') +
                  russian.monthName(local.date().month(), QLocale::LongFormat);
    if (withYear) out += QLatin1Char(' ') + QString::number(local.date().year());
    return out;
}

std::optional<QDateTime> read(const std::optional<QString>& publishedAt) {
    if (!publishedAt) return std::nullopt;
    return api::ServerDate::parse(*publishedAt);
}

} // namespace sorvel::proto::NewsDate
