#pragma once

#include <QString>
#include <optional>

namespace sorvel::speech {

// How the read-aloud runtime is set up; the type checks nothing and has no defaults of its own.
struct SpeechRuntimeConfiguration {
    // Carried for every piece; the Piper voices speak one speaker, so the engine is asked for 0.
    QString voice;
    QString language;
    // owner/name: the two folder levels below the download base that hold the voice.
    QString modelRepo;
    // None: the data folder's "Models".
    std::optional<QString> downloadBase;
    int pieceBudget = 0;
    double pitchShiftCents = 0;
    double maximumPauseSeconds = 0;

    friend bool operator==(const SpeechRuntimeConfiguration&, const SpeechRuntimeConfiguration&) = default;
};

} // namespace sorvel::speech
