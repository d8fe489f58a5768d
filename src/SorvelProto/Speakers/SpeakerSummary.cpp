#include "SpeakerSummary.h"

#include "Detail/TranscriptEdit.h"
#include "Library/Library.h"
#include "Library/Plural.h"
#include "People/VoicesScreen.h"
#include "Playback/Playback.h"

#include <QHash>
#include <algorithm>

namespace sorvel::proto {

QString SpeakerSummary::subtitle() const {
    const auto whole = qint64(seconds);
    const QString time = whole < 60 ? QStringLiteral("%1 с").arg(whole)
                                    : QStringLiteral("%1 мин %2 с").arg(whole / 60).arg(whole % 60);
    return QStringLiteral("%1 ").arg(turns) +
           plural(turns, QStringLiteral("реплика"), QStringLiteral("реплики"), QStringLiteral("реплик")) +
           QStringLiteral(" · ") + time;
}

QList<SpeakerSummary> SpeakerSummary::all(int item) {
    const TranscriptEdit& edits = TranscriptEdit::shared();
    return all(Library::shared().turns(item), [&](const Turn& turn) { return edits.text(turn); });
}

QList<SpeakerSummary> SpeakerSummary::all(const QList<Turn>& turns,
                                          const std::function<QString(const Turn&)>& text) {
    struct Entry {
        SpeakerSummary summary;
        int mostWords = 0;
    };
    QList<Entry> entries;
    QHash<int, qsizetype> index;
    const auto start = [&](qsizetype i) { return Playback::secondsIfKnown(turns.at(i).time).value_or(0); };
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const Turn& turn = turns.at(i);
        const double from = start(i);
        const int words = VoicesScreen::words(text(turn));
        const double to = i + 1 < turns.size() ? start(i + 1) : from + std::max(0.32 * words, 1.2);
        auto found = index.constFind(turn.voice.id);
        if (found == index.constEnd()) {
            found = index.insert(turn.voice.id, entries.size());
            entries.append({SpeakerSummary{turn.voice, 0, 0, from}, 0});
        }
        Entry& entry = entries[*found];
        entry.summary.voice = turn.voice;
        ++entry.summary.turns;
        entry.summary.seconds += std::max(0.0, to - from);
        if (words > entry.mostWords) {
            entry.mostWords = words;
            entry.summary.sampleAt = from;
        }
    }
    QList<SpeakerSummary> summaries;
    summaries.reserve(entries.size());
    for (const Entry& entry : entries)
        summaries.append(entry.summary);
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const SpeakerSummary& a, const SpeakerSummary& b) { return a.seconds > b.seconds; });
    return summaries;
}

} // namespace sorvel::proto
