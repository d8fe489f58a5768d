#include "Platform/Calendars/ICalendarText.h"

#include <QTimeZone>

namespace sorvel::platform::ICalendarText {

QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(',')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\n");
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray folded(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    // The first line holds 75 octets, each continuation a space and 74 more.
    qsizetype room = 75;
    while (bytes.size() - start > room) {
        qsizetype cut = start + room;
        // Step back off continuation bytes (10xxxxxx) so the character stays whole.
        while (cut > start && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        out += bytes.mid(start, cut - start);
        out += "\r\n ";
        start = cut;
        room = 74;
    }
    out += bytes.mid(start);
    out += "\r\n";
    return out;
}

QString utc(const QDateTime& time) {
    return time.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QByteArray event(const QString& uid, const QString& title, const QDateTime& start, int minutes,
                 const std::optional<QString>& notes, const QDateTime& stamp) {
    QByteArray out;
    const auto line = [&out](const QString& text) { out += folded(text); };
    line(QStringLiteral("BEGIN:VCALENDAR"));
    line(QStringLiteral("VERSION:2.0"));
    line(QStringLiteral("PRODID:-//SORVEL//Proto//RU"));
    line(QStringLiteral("BEGIN:VEVENT"));
    line(QStringLiteral("UID:") + uid);
    line(QStringLiteral("DTSTAMP:") + utc(stamp));
    line(QStringLiteral("DTSTART:") + utc(start));
    line(QStringLiteral("DTEND:") + utc(start.addSecs(qint64(minutes) * 60)));
    line(QStringLiteral("SUMMARY:") + escaped(title));
    if (notes && !notes->isEmpty()) line(QStringLiteral("DESCRIPTION:") + escaped(*notes));
    line(QStringLiteral("END:VEVENT"));
    line(QStringLiteral("END:VCALENDAR"));
    return out;
}

} // namespace sorvel::platform::ICalendarText
