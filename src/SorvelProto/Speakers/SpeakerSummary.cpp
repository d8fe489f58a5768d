#include "SpeakerSummary.h"

#include "Detail/TranscriptEdit.h"
#include "Library/Library.h"
#include "Library/Plural.h"
#include "People/VoicesScreen.h"
#include "Playback/Playback.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <vector>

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
    const Library& library = Library::shared();
    std::optional<double> length;
    if (const std::optional<Item> record = library.item(item)) length = Playback::secondsIfKnown(record->duration);
    return all(library.turns(item), [&](const Turn& turn) { return edits.text(turn); }, length);
}

QList<SpeakerSummary> SpeakerSummary::all(const QList<Turn>& turns,
                                          const std::function<QString(const Turn&)>& text,
                                          std::optional<double> recordSeconds) {
    struct Entry {
        SpeakerSummary summary;
        int mostWords = 0;
        // The stretches its turns cover, joined at the end so that none is counted twice.
        std::vector<std::pair<double, double>> spans;
    };
    QList<Entry> entries;
    QHash<int, qsizetype> index;
    const auto start = [&](qsizetype i) { return Playback::secondsIfKnown(turns.at(i).time).value_or(0); };
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const Turn& turn = turns.at(i);
        const double from = start(i);
        const int words = VoicesScreen::words(text(turn));
        double to = i + 1 < turns.size() ? start(i + 1) : from + std::max(0.32 * words, 1.2);
        // The last turn's length is guessed from its words; it ends with the record at the latest.
        if (recordSeconds && *recordSeconds > 0) to = std::min(to, *recordSeconds);
        auto found = index.constFind(turn.voice.id);
        if (found == index.constEnd()) {
            found = index.insert(turn.voice.id, entries.size());
            entries.append({SpeakerSummary{turn.voice, 0, 0, from}, 0});
        }
        Entry& entry = entries[*found];
        entry.summary.voice = turn.voice;
        ++entry.summary.turns;
        if (to > from) entry.spans.emplace_back(from, to);
        if (words > entry.mostWords) {
            entry.mostWords = words;
            entry.summary.sampleAt = from;
        }
    }
    QList<SpeakerSummary> summaries;
    summaries.reserve(entries.size());
    for (Entry& entry : entries) {
        // Turns out of time order (speech over speech) cover some moments twice; those count once.
        std::sort(entry.spans.begin(), entry.spans.end());
        double reached = -std::numeric_limits<double>::infinity();
        for (const auto& [from, to] : entry.spans) {
            if (to <= reached) continue;
            entry.summary.seconds += to - std::max(from, reached);
            reached = to;
        }
        summaries.append(entry.summary);
    }
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const SpeakerSummary& a, const SpeakerSummary& b) { return a.seconds > b.seconds; });
    return summaries;
}

} // namespace sorvel::proto
