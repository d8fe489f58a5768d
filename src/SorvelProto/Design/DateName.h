#pragma once

#include <QDateTime>
#include <QStringList>

namespace sorvel::proto::DateName {

inline const QString today = QStringLiteral("Сегодня");
inline const QString tomorrow = QStringLiteral("Завтра");
inline const QString yesterday = QStringLiteral("Вчера");
const QStringList& fallbackWeekdayLetters();

// "Сегодня", "Завтра", "Вчера", else "14 Декабря".
QString human(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
// The same name for a local day seen on the local day `today`, for lists that name many moments.
QString humanDay(const QDate& day, const QDate& today);
// The local day of a moment, as human() sees it.
QDate localDay(const QDateTime& date);
// П, В, С, Ч, П, С, В.
QStringList weekdayLetters();
// Russian date text for the patterns the screens use: "d MMMM" (genitive month), "LLLL",
// "LLL" (stand-alone months), "LLLL yyyy", "EEEEEE" (short weekday); other letters as
// QLocale formats them.
QString format(const QDateTime& date, const QString& pattern);

} // namespace sorvel::proto::DateName
