#pragma once

#include "SorvelProto/Library/RecordProcessingState.h"
#include "SorvelProto/Library/Turn.h"
#include "SorvelProto/Services/PlaybackLifecycleState.h"
#include "SorvelWhisper/WhisperDroppedSegment.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <utility>

namespace sorvel::proto {

// The transcript tab's rules: the spans, screenshot windows, marks and roles of the turns, the
// turn being spoken, the dropped fragments' blocks and labels, and why a record has no transcript.
namespace TranscriptRules {

using Span = std::pair<double, double>;
using Dropped = whisper::WhisperDroppedSegment;

// What a rebuild of the list reads beyond the turns.
struct Sources {
    PlaybackLifecycleState state;
    double duration = 0;
    double position = 0;
    QHash<QUuid, QString> edited;
    // The record's marks in whole seconds (any order, duplicates allowed).
    QList<int> marks;
    // The record's project, and the role caption source: the person bound to a voice, and that
    // person's role in the project.
    std::optional<QString> project;
    std::function<std::optional<QUuid>(int voice)> personOf;
    std::function<std::optional<std::pair<QString, QString>>(const QUuid& person,
                                                             const std::optional<QString>& project)>
        roleOf;
};

struct Prepared {
    QList<Span> bounds;
    QList<Span> shots;
    QList<std::optional<QString>> marks;
    std::optional<int> speaking;
    QHash<int, QString> roles;

    friend bool operator==(const Prepared&, const Prepared&) = default;
};

// The start of each turn (0 for a time that is no clock), and its span.
QList<double> starts(const QList<Turn>& turns);
Prepared prepare(const QList<Turn>& turns, const Sources& sources);
// The last turn whose span holds the position; none while the player is not ready.
std::optional<int> speaking(const QList<Span>& bounds, double position);

// "%02d:%02d" of rounded seconds, minutes unbounded.
QString droppedClock(double seconds);
QString reasonLabel(const Dropped::Reason& reason);
// The row's content: the struck text, or for a fragment without words its time span.
QString droppedContent(const Dropped& segment);
// The same as rich text, escaped, the removed text struck through.
QString droppedHtml(const Dropped& segment);
// "МОДЕЛЬ ВЫДУМАЛА": every reason but noText; "БЕЗ ТЕКСТА": noText, in stored order.
QList<Dropped> invented(const QList<Dropped>& dropped);
QList<Dropped> withoutText(const QList<Dropped>& dropped);

enum class EmptyCause { failed, stopped, notRecognised, allInvented, noSpeech };
EmptyCause emptyCause(const std::optional<ProcessingFailure>& failure, bool emptiedByFilter,
                      const QList<Dropped>& dropped);
struct EmptyText {
    QString symbol;
    QString title;
    QString sentence;
};
EmptyText emptyText(EmptyCause cause);

} // namespace TranscriptRules
} // namespace sorvel::proto
