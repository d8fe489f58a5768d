/*
 * Computes what the transcript shows from plain values, without keeping state. prepare() estimates
 * when each turn is spoken, assigns marks and screenshot windows, and builds role captions; its
 * spans are later searched again by speaking() as playback moves. The remaining functions sort and
 * label dropped fragments, and emptyCause() picks the reason that emptyText() puts into words.
 */
#include "TranscriptRules.h"

#include "DetailRules.h"

#include "SorvelProto/Library/Export.h"
#include "SorvelProto/Playback/Playback.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvel::proto::TranscriptRules {

// A time that cannot be read becomes 0, so the result has one entry per turn and indices stay
// aligned.
QList<double> starts(const QList<Turn>& turns) {
    QList<double> out;
    out.reserve(turns.size());
    for (const Turn& turn : turns) out.append(Playback::secondsIfKnown(turn.time).value_or(0));
    return out;
}

// Spans include their start and exclude their end: with {0, 5} and {5, 9}, position 5 belongs to
// row 1. A position in a pause between spans gives no row, and if spans overlap the later row wins
// because the loop does not stop.
std::optional<int> speaking(const QList<Span>& bounds, double position) {
    std::optional<int> found;
    for (int i = 0; i < bounds.size(); ++i)
        if (bounds.at(i).first <= position && position < bounds.at(i).second) found = i;
    return found;
}

Prepared prepare(const QList<Turn>& turns, const Sources& sources) {
    constexpr double largest = std::numeric_limits<double>::max();
    const bool ready = sources.state.kind == PlaybackLifecycleState::Kind::ready;
    const QList<double> start = starts(turns);
    // Sorted in a copy, as the binary search below needs ascending marks and the sources are
    // const.
    QList<int> marks = sources.marks;
    std::sort(marks.begin(), marks.end());

    Prepared prepared;
    const qsizetype n = turns.size();
    prepared.bounds.reserve(n);
    prepared.shots.reserve(n);
    prepared.marks.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        const double next = last ? largest : start.at(i + 1);
        // The next start caps a turn. The last turn is capped by the duration, but gets at least 4
        // seconds, which also covers a duration still at 0.
        const double limit = last ? std::max(sources.duration, start.at(i) + 4) : next;
        const auto words = DetailRules::spokenWords(DetailRules::currentText(turns.at(i), sources.edited)).size();
        // The end is estimated at 0.32 s a word and at least 1.2 s, then capped. From 10 s, 2
        // words end at 11.2; 10 words would end at 13.2, but a next turn at 12 cuts them to 12.
        // Two turns with the same start leave the earlier one an empty span, which is never
        // spoken.
        const double spoken = std::min(start.at(i) + std::max(words * 0.32, 1.2), limit);
        prepared.bounds.append({start.at(i), spoken});
        // The first window opens at 0, so that screenshots taken before anyone speaks still belong
        // to a row.
        prepared.shots.append({i == 0 ? 0.0 : start.at(i), next});
        // Finds the earliest mark from this start up to the next one. With marks 5, 12 and 15, a
        // turn from 10 to 20 shows 12; the 15 gets no chip of its own, and the 5 belongs to an
        // earlier turn if one had started by then.
        const auto first = std::lower_bound(marks.cbegin(), marks.cend(), start.at(i),
                                            [](int mark, double from) { return mark < from; });
        if (first != marks.cend() && *first < next) prepared.marks.append(Export::markClock(*first));
        else prepared.marks.append(std::nullopt);
    }
    if (ready) prepared.speaking = speaking(prepared.bounds, sources.position);

    for (const Turn& turn : turns) {
        // Captions are stored by voice, so a voice that already has one is not looked up again for
        // its later turns.
        if (prepared.roles.contains(turn.voice.id) || !sources.personOf || !sources.roleOf) continue;
        const auto person = sources.personOf(turn.voice.id);
        if (!person) continue;
        const auto role = sources.roleOf(*person, sources.project);
        if (!role) continue;
        // A title "A" gives "· A" without a project and "· A · B" with project "B".
        prepared.roles.insert(turn.voice.id, role->second.isEmpty()
                                                 ? QStringLiteral("· ") + role->first
                                                 : QStringLiteral("· ") + role->first + QStringLiteral(" · ") +
                                                       role->second);
    }
    return prepared;
}

// Rounds before splitting, so 59.6 gives 01:00 and not 00:60. Minutes do not roll over into hours:
// 3725 gives 62:05.
QString droppedClock(double seconds) {
    const long long whole = std::llround(seconds);
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QString reasonLabel(const Dropped::Reason& reason) {
    using Kind = Dropped::Reason::Kind;
    switch (reason.kind) {
    case Kind::repetition: return QStringLiteral("ПОВТОР ×") + QString::number(reason.count);
    case Kind::silence: return QStringLiteral("ТИШИНА");
    case Kind::knownFiller: return QStringLiteral("ТИТРЫ");
    case Kind::lowConfidence: return QStringLiteral("МОДЕЛЬ НЕ УВЕРЕНА");
    case Kind::gibberish: return QStringLiteral("ОДНО И ТО ЖЕ");
    case Kind::noText: return QStringLiteral("НЕТ ТЕКСТА");
    }
    return {};
}

// A fragment without text has nothing to quote, so a notice with its time range stands in, ending
// in 01:05–01:10 for 65 to 70 s.
QString droppedContent(const Dropped& segment) {
    if (segment.reason.kind == Dropped::Reason::Kind::noText)
        return QStringLiteral("Голос есть, слов модель не разобрала · ") + droppedClock(segment.start) +
               QStringLiteral("–") + droppedClock(segment.end);
    return segment.text;
}

QString droppedHtml(const Dropped& segment) {
    // Escaped before the tag is added, so markup characters in the recognised text show as text
    // and only the strike tag acts.
    const QString escaped = droppedContent(segment).toHtmlEscaped();
    return segment.reason.kind == Dropped::Reason::Kind::noText ? escaped : QStringLiteral("<s>") + escaped + QStringLiteral("</s>");
}

// The exact complement of withoutText(): each fragment lands in one of the two lists, in its
// original order.
QList<Dropped> invented(const QList<Dropped>& dropped) {
    QList<Dropped> out;
    for (const Dropped& segment : dropped)
        if (segment.reason.kind != Dropped::Reason::Kind::noText) out.append(segment);
    return out;
}

QList<Dropped> withoutText(const QList<Dropped>& dropped) {
    QList<Dropped> out;
    for (const Dropped& segment : dropped)
        if (segment.reason.kind == Dropped::Reason::Kind::noText) out.append(segment);
    return out;
}

// The order of the checks decides. A cancelled run counts as stopped even if the filter emptied
// it, while another failure is passed over when the filter was the cause, so that the fragments
// explain the result. One fragment without text outweighs the rest; silence with a repetition
// gives allInvented, and silence alone gives noSpeech.
EmptyCause emptyCause(const std::optional<ProcessingFailure>& failure, bool emptiedByFilter,
                      const QList<Dropped>& dropped) {
    using Kind = Dropped::Reason::Kind;
    if (failure == ProcessingFailure::cancelled) return EmptyCause::stopped;
    if (failure && !emptiedByFilter) return EmptyCause::failed;
    if (dropped.isEmpty()) return EmptyCause::noSpeech;
    if (std::any_of(dropped.cbegin(), dropped.cend(), [](const Dropped& d) { return d.reason.kind == Kind::noText; }))
        return EmptyCause::notRecognised;
    if (std::any_of(dropped.cbegin(), dropped.cend(), [](const Dropped& d) { return d.reason.kind != Kind::silence; }))
        return EmptyCause::allInvented;
    return EmptyCause::noSpeech;
}

// The sentences for notRecognised and allInvented point to fragments listed below them, which
// holds because emptyCause() returns those two only for a non-empty list.
EmptyText emptyText(EmptyCause cause) {
    switch (cause) {
    case EmptyCause::failed:
        return {QStringLiteral("exclamationmark.triangle"), QStringLiteral("РАСШИФРОВКА НЕ УДАЛАСЬ"),
                QStringLiteral("Разбор не дошёл до конца, текста нет. Запись и её аудио на месте - попробуй "
                               "«Расшифровать заново».")};
    case EmptyCause::stopped:
        return {QStringLiteral("stop.circle"), QStringLiteral("РАЗБОР ОСТАНОВЛЕН"),
                QStringLiteral("Разбор остановили до конца, расшифровки нет. Запись и её аудио на месте - "
                               "«Расшифровать заново» в меню записи.")};
    case EmptyCause::notRecognised:
        return {QStringLiteral("waveform.badge.exclamationmark"), QStringLiteral("ТЕКСТ НЕ РАСПОЗНАН"),
                QStringLiteral("В записи звучит голос, но модель не разобрала слов. Эти места ниже - их можно "
                               "послушать. Запись и аудио на месте.")};
    case EmptyCause::allInvented:
        return {QStringLiteral("scissors"), QStringLiteral("РЕЧИ НЕ ОСТАЛОСЬ"),
                QStringLiteral("Модель распознала только то, что оказалось выдумкой, - всё это убрано ниже. "
                               "Попробуй «Расшифровать заново»: иногда со второго раза выходит лучше.")};
    case EmptyCause::noSpeech:
        return {QStringLiteral("waveform.slash"), QStringLiteral("РЕЧИ НЕ НАШЛОСЬ"),
                QStringLiteral("В записи не нашлось речи: тишина, музыка или слишком тихий звук. Расшифровывать "
                               "нечего - но запись и её аудио на месте.")};
    }
    return {};
}

} // namespace sorvel::proto::TranscriptRules
