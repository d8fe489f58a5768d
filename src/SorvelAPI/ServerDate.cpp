/*
 * Turns a timestamp string into a UTC QDateTime, or nothing when any part is malformed. parse
 * first tries the form without a fraction, then shortens the fraction to three digits and tries
 * again. read walks the text from left to right with one shared position, which digits and expect
 * move forward only on success, and zoneOffset must consume the rest.
 */
#include "ServerDate.h"

#include <QDate>
#include <QTime>

namespace sorvel::api::ServerDate {
namespace {

// Reads a fixed-width decimal number at pos, advancing it.
std::optional<int> digits(const QString& text, qsizetype& pos, int width) {
    // Too little text fails here, before any character is indexed.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (int i = 0; i < width; ++i) {
        const char16_t c = text[pos + i].unicode();
        // Only ASCII digits pass; signs, spaces and digits of other scripts are refused.
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return value;
}

bool expect(const QString& text, qsizetype& pos, char16_t c) {
    if (pos >= text.size() || text[pos].unicode() != c) return false;
    ++pos;
    return true;
}

// Seconds east of UTC from "Z" or "±hh:mm", which must end the text.
std::optional<int> zoneOffset(const QString& text, qsizetype pos) {
    // "Z" counts only as the last character, so "Zx" falls through and fails the sign check.
    if (pos + 1 == text.size() && text[pos] == QLatin1Char('Z')) return 0;
    if (pos >= text.size()) return std::nullopt;
    const QChar sign = text[pos++];
    if (sign != QLatin1Char('+') && sign != QLatin1Char('-')) return std::nullopt;
    const auto hours = digits(text, pos, 2);
    if (!hours || !expect(text, pos, ':')) return std::nullopt;
    const auto minutes = digits(text, pos, 2);
    // Anything left after the minutes rejects the whole text.
    if (!minutes || pos != text.size() || *hours > 23 || *minutes > 59) return std::nullopt;
    // "+03:00" gives 10800 and "-05:30" gives -19800.
    const int seconds = *hours * 3600 + *minutes * 60;
    return sign == QLatin1Char('-') ? -seconds : seconds;
}

// The internet date-time form; withFraction requires ".d" to "ddd" after the seconds.
std::optional<QDateTime> read(const QString& text, bool withFraction) {
    qsizetype pos = 0;
    const auto year = digits(text, pos, 4);
    if (!year || !expect(text, pos, '-')) return std::nullopt;
    const auto month = digits(text, pos, 2);
    if (!month || !expect(text, pos, '-')) return std::nullopt;
    const auto day = digits(text, pos, 2);
    if (!day || !expect(text, pos, 'T')) return std::nullopt;
    const auto hour = digits(text, pos, 2);
    if (!hour || !expect(text, pos, ':')) return std::nullopt;
    const auto minute = digits(text, pos, 2);
    if (!minute || !expect(text, pos, ':')) return std::nullopt;
    const auto second = digits(text, pos, 2);
    if (!second) return std::nullopt;
    int milliseconds = 0;
    if (withFraction) {
        if (!expect(text, pos, '.')) return std::nullopt;
        int count = 0;
        // isDigit also accepts digits of other scripts, so the bound of 128 keeps the subtraction
        // of '0' correct.
        while (count < 3 && pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128) {
            milliseconds = milliseconds * 10 + (text[pos].unicode() - '0');
            ++pos;
            ++count;
        }
        if (count == 0) return std::nullopt;
        // Pads to milliseconds: ".5" goes 5, 50, 500, and ".07" goes 7, 70.
        for (int i = count; i < 3; ++i)
            milliseconds *= 10;
    }
    const auto offset = zoneOffset(text, pos);
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second, milliseconds);
    // QDate and QTime catch what the digit widths let through, such as month 13, 30 February or
    // second 60.
    if (!offset || !date.isValid() || !time.isValid() || *hour > 23) return std::nullopt;
    // The fields are local to the offset, so 12:00 at "+03:00" becomes 09:00 UTC.
    return QDateTime(date, time, Qt::OffsetFromUTC, *offset).toUTC();
}

} // namespace

std::optional<QDateTime> parse(const QString& text) {
    // A text with a fraction fails here, because zoneOffset meets the dot where it expects "Z" or
    // a sign.
    if (auto whole = read(text, false)) return whole;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) return std::nullopt;
    qsizetype end = dot + 1;
    while (end < text.size() && text[end].unicode() >= '0' && text[end].unicode() <= '9')
        ++end;
    // A dot with no digit after it is rejected.
    if (end == dot + 1) return std::nullopt;
    // Keeps at most three fraction digits and everything after the last one: "05.123987+03:00"
    // becomes "05.123+03:00".
    const QString cut =
        text.left(dot + 1) + text.mid(dot + 1, std::min<qsizetype>(3, end - dot - 1)) + text.mid(end);
    return read(cut, true);
}

} // namespace sorvel::api::ServerDate
