#include "NewSpeakers.h"

#include "Library/Title.h"
#include "Notices/NoticeCenter.h"

#include <QSet>

namespace sorvel::proto {

QString newSpeakersWords(qint64 count) {
    const qint64 n = count < 0 ? -count : count;
    if (n % 100 >= 11 && n % 100 <= 14) return QStringLiteral("новых спикеров");
    if (n % 10 == 1) return QStringLiteral("новый спикер");
    if (n % 10 >= 2 && n % 10 <= 4) return QStringLiteral("новых спикера");
    return QStringLiteral("новых спикеров");
}

qsizetype newSpeakerCount(const QList<Turn>& turns) {
    QSet<QString> automatic;
    for (const Turn& turn : turns)
        if (Voice::isSeparationLabel(turn.voice.name)) automatic.insert(turn.voice.name);
    return automatic.size();
}

void tellAboutNewSpeakers(const QList<Turn>& turns, const QString& title) {
    const qsizetype count = newSpeakerCount(turns);
    if (count == 0) return;
    NoticeCenter::shared().post(NoticeKind::guest,
                                QStringLiteral("%1 %2 в «%3»")
                                    .arg(count)
                                    .arg(newSpeakersWords(count), Title::shortTitle(title)),
                                QStringLiteral("Их ещё не назвали - откройте «Спикеры» и дайте имена"));
}

} // namespace sorvel::proto
