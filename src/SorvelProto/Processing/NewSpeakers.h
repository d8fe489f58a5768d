#pragma once

#include "Library/Turn.h"

#include <QList>
#include <QString>

namespace sorvel::proto {

// After a transcript came in: one "guest" notice when voices of the record still carry automatic
// names ("<n> новых спикеров в «<short title>»"); nothing when all are named. Main thread.
void tellAboutNewSpeakers(const QList<Turn>& turns, const QString& title);
// How many voices of the record still carry automatic names.
qsizetype newSpeakerCount(const QList<Turn>& turns);

// "новый спикер", "новых спикера" or "новых спикеров" for a count.
QString newSpeakersWords(qint64 count);

} // namespace sorvel::proto
