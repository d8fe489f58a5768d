#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace sorvel::proto::NewsDate {

// "16 декабря" or "16 декабря 2026" in the given zone, the month as Russian writes it after a day.
QString text(const QDateTime& date, bool withYear, const QTimeZone& zone);
// An article's "published_at" as a date: RFC 3339 with a time and a zone, fractions or not.
std::optional<QDateTime> read(const std::optional<QString>& publishedAt);

} // namespace sorvel::proto::NewsDate
