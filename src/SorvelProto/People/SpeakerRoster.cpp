#include "SpeakerRoster.h"

#include "Design/RussianPlural.h"

#include <QLocale>
#include <algorithm>

namespace sorvel::proto {

QString SpeakerRoster::day(const QDateTime& date) {
    // "d MMMM" gives the month in the form a date takes ("5 марта").
    return QLocale(QLocale::Russian, QLocale::Russia).toString(date.toLocalTime().date(), QStringLiteral("d MMMM"));
}

std::optional<QString> SpeakerRoster::meetingsLine(qint64 count, const std::optional<QDateTime>& last) {
    if (count < 1) return std::nullopt;
    QString line = QString::number(count) + QLatin1Char(' ') +
                   RussianPlural::form(count, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей"));
    if (last) line += QStringLiteral(" · последняя ") + day(*last);
    return line;
}

QList<SpeakerRoster::Group> SpeakerRoster::grouped(const QList<VoicesScreen::UnnamedVoice>& voices) {
    QList<Group> groups;
    for (const VoicesScreen::UnnamedVoice& voice : voices) {
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const Group& known) { return known.item.id == voice.item.id; });
        if (group != groups.end())
            group->voices.append(voice);
        else
            groups.append({voice.item, {voice}});
    }
    for (Group& group : groups)
        std::stable_sort(group.voices.begin(), group.voices.end(),
                         [](const auto& a, const auto& b) { return a.turns > b.turns; });
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.item.date > b.item.date; });
    return groups;
}

} // namespace sorvel::proto
