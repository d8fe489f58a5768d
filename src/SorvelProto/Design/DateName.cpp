/*
 * Turns moments into Russian day names and pattern text. Each entry point that takes a QDateTime
 * first reduces it to a local QDate through localDate(), so the time of day is gone before
 * formatting starts. format() cuts its pattern into runs of one letter and hands each run to
 * field(), which asks the shared Russian locale for names. humanDay() compares plain dates and
 * uses field() only for the month.
 */
#include "SorvelProto/Design/DateName.h"


#include <QLocale>
#include <ctime>

namespace sorvel::proto::DateName {

namespace {

const QLocale& russian() {
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

// Qt's short stand-alone day names in Russian are the two-letter ones ("пн").
QString shortWeekday(int dayOfWeek) {
    return russian().standaloneDayName(dayOfWeek, QLocale::ShortFormat);
}

QString field(const QDate& date, QChar letter, qsizetype count) {
    const QLocale& ru = russian();
    if (letter == u'L' && count >= 4) return ru.standaloneMonthName(date.month(), QLocale::LongFormat);
    if (letter == u'L' && count == 3) return ru.standaloneMonthName(date.month(), QLocale::ShortFormat);
    if (letter == u'M' && count >= 4) return ru.monthName(date.month(), QLocale::LongFormat);
    if (letter == u'M' && count == 3) return ru.monthName(date.month(), QLocale::ShortFormat);
    // Must stand before the count >= 4 test, which would give six E the full day name.
    if (letter == u'E' && count == 6) return shortWeekday(date.dayOfWeek());
    if (letter == u'E' && count >= 4) return ru.dayName(date.dayOfWeek(), QLocale::LongFormat);
    if (letter == u'E') return ru.dayName(date.dayOfWeek(), QLocale::ShortFormat);
    if (letter == u'L' || letter == u'M')
        return count == 2 ? QStringLiteral("%1").arg(date.month(), 2, 10, QChar(u'0'))
                          : QString::number(date.month());
    if (letter == u'd')
        return count == 2 ? QStringLiteral("%1").arg(date.day(), 2, 10, QChar(u'0'))
                          : QString::number(date.day());
    // "yy" turns 2005 into "05"; any other count gives the whole year without padding.
    if (letter == u'y')
        return count == 2 ? QString::number(date.year() % 100).rightJustified(2, u'0')
                          : QString::number(date.year());
    // A letter with no rule above comes back as written: "HH" stays "HH".
    return QString(count, letter);
}

// The local date of a moment by the C library, which takes the zone as it was at its first look
// (or the last tzset): Qt's conversion reads the zone's file again every time, and a search or a
// list names thousands of dates at once.
QDate localDate(const QDateTime& date) {
    static constexpr qint64 year3000 = 32503680000;
    // An invalid moment becomes -1 and so takes the Qt path below, together with those before
    // 1970.
    const qint64 seconds = date.isValid() ? date.toSecsSinceEpoch() : -1;
    tm local{};
    const time_t at = time_t(seconds);
    if (seconds < 0 || seconds >= year3000 || !localtime_r(&at, &local)) return date.toLocalTime().date();
    // tm counts years from 1900 and months from 0: 125 and 11 mean December 2025.
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

} // namespace

const QStringList& fallbackWeekdayLetters() {
    static const QStringList letters{"П", "В", "С", "Ч", "П", "С", "В"};
    return letters;
}

QString format(const QDateTime& date, const QString& pattern) {
    const QDate day = localDate(date);
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            // Quoted text is copied without its quotes. A quote that is never closed runs to the
            // end of the pattern, and an empty pair adds nothing.
            const qsizetype end = pattern.indexOf(u'\'', i + 1);
            out += pattern.mid(i + 1, (end < 0 ? pattern.size() : end) - i - 1);
            i = end < 0 ? pattern.size() : end + 1;
            continue;
        }
        if (!c.isLetter()) {
            out += c;
            ++i;
            continue;
        }
        // "d MMMM" gives a run of 1, a copied space and a run of 4, so "14 декабря".
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        out += field(day, c, run);
        i += run;
    }
    return out;
}

QString human(const QDateTime& date, const QDateTime& now) {
    return humanDay(localDate(date), localDate(now));
}

QDate localDay(const QDateTime& date) {
    return localDate(date);
}

QString humanDay(const QDate& day, const QDate& todayDate) {
    // The label is returned here. The parameter is named todayDate because one named today would
    // hide it.
    if (day == todayDate) return today;
    if (day == todayDate.addDays(1)) return tomorrow;
    if (day == todayDate.addDays(-1)) return yesterday;
    // "14 Декабря": the genitive month, capitalised.
    const QString month = field(day, u'M', 4);
    return QString::number(day.day()) + u' ' + month.left(1).toUpper() + month.mid(1).toLower();
}

QStringList weekdayLetters() {
    QStringList names;
    for (int day : {7, 1, 2, 3, 4, 5, 6}) // Sunday first, as the platform lists them
        names << shortWeekday(day);
    if (names.size() != 7) return fallbackWeekdayLetters();
    const int firstWeekday = 2;
    QStringList letters;
    for (int i = 0; i < 7; ++i) {
        // names starts at Sunday, so i = 0 reads index 1, Monday, and i = 6 wraps to index 0,
        // Sunday. The fallback letters already start at Monday and take i directly.
        const QString name = names.at((firstWeekday + i - 1) % 7);
        letters << (name.isEmpty() ? fallbackWeekdayLetters().at(i) : name.left(1).toUpper());
    }
    return letters;
}

} // namespace sorvel::proto::DateName
