#include "SorvelProto/Design/DateName.h"

#include "SorvelProto/Design/Cal.h"

#include <QLocale>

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
    if (letter == u'E' && count == 6) return shortWeekday(date.dayOfWeek());
    if (letter == u'E' && count >= 4) return ru.dayName(date.dayOfWeek(), QLocale::LongFormat);
    if (letter == u'E') return ru.dayName(date.dayOfWeek(), QLocale::ShortFormat);
    if (letter == u'L' || letter == u'M')
        return count == 2 ? QStringLiteral("%1").arg(date.month(), 2, 10, QChar(u'0'))
                          : QString::number(date.month());
    if (letter == u'd')
        return count == 2 ? QStringLiteral("%1").arg(date.day(), 2, 10, QChar(u'0'))
                          : QString::number(date.day());
    if (letter == u'y')
        return count == 2 ? QString::number(date.year() % 100).rightJustified(2, u'0')
                          : QString::number(date.year());
    return QString(count, letter);
}

} // namespace

const QStringList& fallbackWeekdayLetters() {
    static const QStringList letters{"П", "В", "С", "Ч", "П", "С", "В"};
    return letters;
}

QString format(const QDateTime& date, const QString& pattern) {
    const QDate day = date.toLocalTime().date();
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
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
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        out += field(day, c, run);
        i += run;
    }
    return out;
}

QString human(const QDateTime& date, const QDateTime& now) {
    const QDate day = date.toLocalTime().date();
    const QDate todayDate = Cal::startOfDay(now).date();
    if (day == todayDate) return today;
    if (day == todayDate.addDays(1)) return tomorrow;
    if (day == todayDate.addDays(-1)) return yesterday;
    // Upper-cased, then capitalised word by word: "14 Декабря".
    QStringList words = format(date, QStringLiteral("d MMMM")).toUpper().split(u' ');
    for (QString& word : words) {
        if (!word.isEmpty()) word = word.left(1) + word.mid(1).toLower();
    }
    return words.join(u' ');
}

QStringList weekdayLetters() {
    QStringList names;
    for (int day : {7, 1, 2, 3, 4, 5, 6}) // Sunday first, as the platform lists them
        names << shortWeekday(day);
    if (names.size() != 7) return fallbackWeekdayLetters();
    const int firstWeekday = 2;
    QStringList letters;
    for (int i = 0; i < 7; ++i) {
        const QString name = names.at((firstWeekday + i - 1) % 7);
        letters << (name.isEmpty() ? fallbackWeekdayLetters().at(i) : name.left(1).toUpper());
    }
    return letters;
}

} // namespace sorvel::proto::DateName
