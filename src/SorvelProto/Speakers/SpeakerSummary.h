#pragma once

#include "Library/Turn.h"
#include "Library/Voice.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace sorvel::proto {

// One voice of one record as the speakers tab lists it: the voice as its last turn carries it,
// its turns, its speaking time and where a good sample of it starts. Computed afresh each call.
struct SpeakerSummary {
    Voice voice;
    int turns = 0;
    double seconds = 0;
    double sampleAt = 0;

    [[nodiscard]] int id() const { return voice.id; }
    // "12 реплик · 2 мин 5 с"
    [[nodiscard]] QString subtitle() const;

    // The record's voices from the library's turns and the unsaved edits, longest speaker first;
    // equal speaking times keep the order in which the voices are first heard.
    static QList<SpeakerSummary> all(int item);
    // A voice's seconds are the time its turns cover, each moment once, within the record's length
    // when it is known: a voice never speaks longer than its record lasts.
    static QList<SpeakerSummary> all(const QList<Turn>& turns, const std::function<QString(const Turn&)>& text,
                                     std::optional<double> recordSeconds = std::nullopt);
};

} // namespace sorvel::proto
