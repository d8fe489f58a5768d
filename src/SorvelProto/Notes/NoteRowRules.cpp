#include "Notes/NoteRowRules.h"

#include "Design/RussianPlural.h"

#include <QLocale>
#include <cmath>

namespace sorvel::proto::NoteRowRules {

bool fromMeeting(const QString& url) {
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return false;
    const QString folder = url.left(slash);
    const QString name = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
    return name == QLatin1String("Meetings") || name == QLatin1String("Imports");
}

QString kindIcon(const QString& url) {
    return fromMeeting(url) ? QStringLiteral("sparkles") : QStringLiteral("doc.text");
}

QString kindText(const QString& url) {
    return fromMeeting(url) ? QStringLiteral("Из саммари встречи") : QStringLiteral("Заметка");
}

namespace {

// The value with at most `decimals` digits after the comma, trailing zeros dropped.
QString decimal(double value, int decimals) {
    QString text = QLocale(QLocale::Russian).toString(value, 'f', decimals);
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char(','))) text.chop(1);
    }
    return text;
}

} // namespace

QString sizeText(qint64 bytes) {
    if (bytes <= 0) return QStringLiteral("пусто");
    if (bytes < 1000) {
        static const QString one = QStringLiteral("байт"), few = QStringLiteral("байта"), many = QStringLiteral("байт");
        return QString::number(bytes) + QLatin1Char(' ') + RussianPlural::form(bytes, one, few, many);
    }
    struct Unit {
        double size;
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = {{1e3, "КБ", 0}, {1e6, "МБ", 1}, {1e9, "ГБ", 2}, {1e12, "ТБ", 2}};
    const auto value = static_cast<double>(bytes);
    std::size_t at = 0;
    // A size that rounds up to the next unit is written in it ("1 МБ", not "1000 КБ").
    while (at + 1 < std::size(units)) {
        const double scale = std::pow(10.0, units[at].decimals);
        if (std::round(value / units[at].size * scale) / scale < 1000) break;
        ++at;
    }
    return decimal(value / units[at].size, units[at].decimals) + QLatin1Char(' ') + QString::fromUtf8(units[at].name);
}

} // namespace sorvel::proto::NoteRowRules
