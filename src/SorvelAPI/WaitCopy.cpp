/*
 * Words a wait in Russian, rounding up so that the text does not promise an earlier retry than the
 * seconds allow. tooManyAttempts wraps the phrase that when builds, and when picks minutes, hours
 * or a calendar moment by length.
 */
#include "WaitCopy.h"

#include <QLocale>
#include <algorithm>

namespace sorvel::api::WaitCopy {
namespace {

// Far beyond any real wait, and small enough that the arithmetic below cannot overflow.
constexpr qint64 longestWait = qint64(10) * 366 * 24 * 3600;

enum class Form { one, few, many };

// Russian plural forms: 1, 21 and 101 take one, 2 to 4 and 22 take few, the rest many; 11 to 14
// are exceptions and take many despite their last digit.
Form formFor(qint64 n) {
    if (n % 10 == 1 && n % 100 != 11) return Form::one;
    if (n % 10 >= 2 && n % 10 <= 4 && !(n % 100 >= 12 && n % 100 <= 14)) return Form::few;
    return Form::many;
}

QString minuteWord(qint64 n) {
    switch (formFor(n)) {
    case Form::one:
        return QStringLiteral("минуту");
    case Form::few:
        return QStringLiteral("минуты");
    case Form::many:
        break;
    }
    return QStringLiteral("минут");
}

QString hourWord(qint64 n) {
    switch (formFor(n)) {
    case Form::one:
        return QStringLiteral("час");
    case Form::few:
        return QStringLiteral("часа");
    case Form::many:
        break;
    }
    return QStringLiteral("часов");
}

} // namespace

QString when(qint64 seconds, const QDateTime& now, const QTimeZone& zone) {
    seconds = std::clamp<qint64>(seconds, 1, longestWait);
    const qint64 minutes = std::max<qint64>(1, (seconds + 59) / 60);
    // Minutes serve up to 3540 seconds; 3541 rounds up to 60 minutes and is worded as 1 hour.
    if (seconds + 59 <= 3599) return QStringLiteral("через %1 %2").arg(minutes).arg(minuteWord(minutes));
    // 1380 minutes are 23 hours, the longest wait told in hours.
    if (minutes > 1380) {
        const QDateTime moment = now.addSecs(seconds).toTimeZone(zone);
        return QStringLiteral("после ") +
               QLocale(QLocale::Russian, QLocale::Russia).toString(moment, QStringLiteral("d MMMM, HH:mm"));
    }
    // Rounds up again: 61 minutes become 2 hours.
    const qint64 hours = (minutes + 59) / 60;
    return QStringLiteral("через %1 %2").arg(hours).arg(hourWord(hours));
}

QString tooManyAttempts(std::optional<qint64> retryAfterSeconds, const QDateTime& now,
                        const QTimeZone& zone) {
    if (!retryAfterSeconds || *retryAfterSeconds <= 0)
        return QStringLiteral("Слишком много попыток. Попробуй чуть позже.");
    return QStringLiteral("Слишком много попыток. Попробуй ") + when(*retryAfterSeconds, now, zone) +
           QLatin1Char('.');
}

} // namespace sorvel::api::WaitCopy
