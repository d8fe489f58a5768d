#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::whisper {

// Why the speaker engines (diarizer, embedder) refuse to start or to run: sherpa-onnx ends the
// whole process on what it cannot use, so everything it would trip over is refused first, as a
// ForeignError of domain "sherpa-onnx" with one of these codes and a Russian description.
enum class SpeakerEngineRefusal {
    missingFile = 1,
    notVerified = 2, // the mirror's digest never covered the file
    changed = 3,     // the file differs from what was verified
    notOnnx = 4,
    missingKey = 5, // a metadata key the engine needs
    badValue = 6,   // a metadata value the engine would misuse
    wrongFramework = 7,
    wrongDimension = 8,
    engineRefused = 9, // the engine itself gave nothing back
    inputTooLong = 10,
    notEmbeddable = 11, // the stream was not ready, or the vector had no usable length
};

inline constexpr const char* speakerEngineDomain = "sherpa-onnx";

inline ForeignError speakerEngineError(SpeakerEngineRefusal reason, const QString& description) {
    return ForeignError(QLatin1String(speakerEngineDomain), int(reason), description);
}

} // namespace sorvel::whisper
