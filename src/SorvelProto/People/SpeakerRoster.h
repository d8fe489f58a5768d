#pragma once

#include "VoicesScreen.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto::SpeakerRoster {

struct Group {
    Item item;
    QList<VoicesScreen::UnnamedVoice> voices;
};

// "5 марта": the day and the month's name as a date reads in Russian.
QString day(const QDateTime& date);
// "3 записи · последняя 5 марта"; nothing for a count below 1.
std::optional<QString> meetingsLine(qint64 count, const std::optional<QDateTime>& last);
// Unnamed voices by record, most turns first within one, newest record first.
QList<Group> grouped(const QList<VoicesScreen::UnnamedVoice>& voices);

} // namespace sorvel::proto::SpeakerRoster
