#include "MeetingDiarizationPiece.h"
#include "SorvelWhisper/WhisperTranscriptSanitizer.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace sorvel::meetings::MeetingDiarizationTranscriptBuilder {
namespace {

using whisper::WhisperTranscriptSanitizer::sanitize;
using LabelMap = QHash<QString, QString>;

const QString ownerLabel = QStringLiteral("Вы");
const QString unresolvedLabel = QStringLiteral("Не определён");
const QString unresolvedInitials = QStringLiteral("?");
const QString otherLabelPrefix = QStringLiteral("Собеседник ");
// Pieces of one speaker less than this far apart make one turn.
constexpr double turnGreatestGap = 3.0;
// A silence this long within one speaker's speech ends the turn: a monologue is cut where its
// speaker pauses, not kept as one paragraph of minutes.
constexpr double turnEndingSilence = 1.0;

struct MappedTurn {
    MeetingSpeakerImportDTO speaker;
    double start = 0;
    double end = 0;
    QString rawText;
};

QString initialsOf(const QString& label) {
    if (label == ownerLabel) return ownerLabel;
    if (label == unresolvedLabel) return unresolvedInitials;
    QString digits;
    for (const QChar c : label)
        if (c.isDigit()) digits += c;
    return digits;
}

MeetingSpeakerImportDTO speakerNamed(const QString& label) {
    return {label, label, initialsOf(label)};
}

LabelMap buildSpeakerLabels(const std::vector<Piece>& pieces, const std::optional<QString>& ownerSpeaker) {
    LabelMap labels;
    if (ownerSpeaker) labels.insert(*ownerSpeaker, ownerLabel);
    int counter = 1;
    for (const auto& piece : pieces) {
        if (!piece.speaker || labels.contains(*piece.speaker)) continue;
        labels.insert(*piece.speaker, otherLabelPrefix + QString::number(counter++));
    }
    return labels;
}

QString labelOf(const Piece& piece, const LabelMap& labels) {
    return piece.speaker ? labels.value(*piece.speaker) : unresolvedLabel;
}

// Where some speaker span sounds: the spans joined, in time order, none touching another.
using Stretches = std::vector<std::pair<double, double>>;
Stretches soundingStretches(const std::vector<MeetingDiarizationSegment>& spans) {
    Stretches joined;
    for (const auto& span : spans) {
        if (!(span.start < span.end)) continue;
        if (!joined.empty() && span.start <= joined.back().second)
            joined.back().second = std::max(joined.back().second, span.end);
        else
            joined.emplace_back(span.start, span.end);
    }
    return joined;
}

// A word's start may come this much before its sound.
constexpr double wordStartSlack = 0.3;

// The longest silence between two sounding stretches that falls between two pieces: it begins
// after the earlier piece began (after it ended, for a whole segment, whose times are the
// recognizer's own) and before the later piece begins. A word's end is not read: the recognizer
// gives the next word's start as its end, over any pause.
double silenceBetween(const Stretches& sounding, const Piece& before, const Piece& after) {
    const double from = before.isWholeSegment ? before.end : before.start;
    const double to = after.start + wordStartSlack;
    auto at = std::upper_bound(sounding.begin(), sounding.end(), before.start,
                               [](double moment, const auto& stretch) { return moment < stretch.second; });
    double longest = 0;
    for (; at != sounding.end() && std::next(at) != sounding.end() && at->second < to; ++at)
        longest = std::max(longest, std::min(std::next(at)->first, to) - std::max(at->second, from));
    return longest;
}

// A word piece of punctuation only, such as the full stop the recognizer gives a word of its own.
bool isMark(const Piece& piece) {
    const QString text = piece.text.trimmed();
    return !piece.isWholeSegment && !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPunct(); });
}

// Turns with their cleaned text; turns whose text cleans away are dropped.
std::vector<MappedTurn> makeTurns(const std::vector<Piece>& pieces, const LabelMap& labels,
                                  const Stretches& sounding) {
    std::vector<MappedTurn> turns;
    // The last piece that is not a mark: a mark's start tells nothing of where its word ended.
    std::optional<size_t> lastSaid;
    // The turn the last piece went to.
    std::optional<std::size_t> into;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        const QString label = labelOf(piece, labels);
        // From the piece just before, not from the turn's end.
        const double gap = i == 0 ? 0 : piece.start - pieces[i - 1].end;
        // A word's end reaches to the next word's start over any pause between them, so the
        // pause is read from the spans. A mark closes what was said before it.
        const bool mark = isMark(piece);
        const double silence = lastSaid && !mark ? silenceBetween(sounding, pieces[*lastSaid], piece) : 0;
        if (!mark) lastSaid = i;
        // A mark closes the turn its word went to, however far the recognizer placed it: a turn
        // of its own would be a line of "." or open with a comma. Its time is not the turn's.
        if (mark && into) {
            turns[*into].rawText += piece.text;
            continue;
        }
        const auto append = [&](std::size_t t) {
            MappedTurn& turn = turns[t];
            if (piece.isWholeSegment) turn.rawText += QLatin1Char(' ');
            turn.rawText += piece.text;
            turn.start = std::min(turn.start, piece.start);
            turn.end = std::max(turn.end, piece.end);
            into = t;
        };
        // A call's track holds a side's line whole where the other side began over its end: its
        // words in the other's first second go on in its own turn, before the turn said over it.
        // Later ones are a turn of their own, an answer to what the other said.
        const std::size_t n = turns.size();
        if (piece.track && n >= 2 && turns[n - 1].speaker.id != label && turns[n - 2].speaker.id == label &&
            piece.start < turns[n - 1].start + turnEndingSilence &&
            piece.start - turns[n - 2].end < turnEndingSilence) {
            append(n - 2);
            continue;
        }
        if (!turns.empty() && turns.back().speaker.id == label && gap <= turnGreatestGap &&
            silence < turnEndingSilence) {
            append(n - 1);
        } else {
            turns.push_back({speakerNamed(label), piece.start, piece.end, piece.text});
            into = n;
        }
    }
    std::vector<MappedTurn> kept;
    for (auto& turn : turns) {
        turn.rawText = sanitize(turn.rawText);
        if (!turn.rawText.isEmpty()) kept.push_back(std::move(turn));
    }
    return kept;
}

std::vector<MeetingSpeakerImportDTO> orderedSpeakerLabels(const std::vector<Piece>& pieces,
                                                          const LabelMap& labels,
                                                          const std::vector<MappedTurn>& turns) {
    std::vector<MeetingSpeakerImportDTO> speakers;
    QSet<QString> seen;
    for (const auto& piece : pieces) {
        if (!piece.speaker || seen.contains(*piece.speaker)) continue;
        seen.insert(*piece.speaker);
        const auto label = labels.constFind(*piece.speaker);
        if (label != labels.constEnd()) speakers.push_back(speakerNamed(*label));
    }
    const bool unresolvedSpeaks = std::any_of(turns.begin(), turns.end(), [](const MappedTurn& turn) {
        return turn.speaker.id == unresolvedLabel;
    });
    if (unresolvedSpeaks) speakers.push_back(speakerNamed(unresolvedLabel));
    return speakers;
}

} // namespace

QString timeLabel(double start) {
    // Clamped before conversion: a start beyond any recording still prints, never overflows.
    constexpr double greatest = double(std::numeric_limits<qint64>::max() / 2);
    const qint64 seconds = start >= 1 ? qint64(std::trunc(std::min(start, greatest))) : 0;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

MeetingDiarizedTranscriptImport makeTranscript(const std::vector<Piece>& pieces,
                                               const std::vector<MeetingDiarizationSegment>& spans,
                                               const std::optional<QString>& ownerSpeaker,
                                               MeetingDiarizationMappingStats stats) {
    const LabelMap labels = buildSpeakerLabels(pieces, ownerSpeaker);
    const auto turns = makeTurns(pieces, labels, soundingStretches(spans));

    MeetingDiarizedTranscriptImport result;
    QStringList blocks;
    for (const auto& turn : turns) {
        result.segments.emplace_back(turn.start, turn.end, turn.rawText, turn.speaker.id);
        blocks << turn.speaker.id + QStringLiteral(" · ") + timeLabel(turn.start) + QLatin1Char('\n') +
                      turn.rawText;
    }
    result.transcript = blocks.join(QStringLiteral("\n\n"));
    result.speakers = orderedSpeakerLabels(pieces, labels, turns);
    stats.turns = int(turns.size());
    result.stats = stats;
    return result;
}

} // namespace sorvel::meetings::MeetingDiarizationTranscriptBuilder
