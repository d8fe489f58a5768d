#pragma once

#include "WhisperRuntimeConfiguration.h"

#include <QString>
#include <optional>
#include <vector>

namespace sorvel::whisper {

// How a piece of audio is to be decoded. The engine honours the language and the word
// timestamps; the temperatures, topK and thresholds drive our own decode loop's fallback
// (WhisperDecodeLoop::Fallback), where the model folder has the decoder's step form, and there a
// buffer's text may run on past the engine's cap up to the sample length. The remaining fields only
// record the intended decoding.
struct WhisperDecodingOptions {
    bool verbose = false;
    QString task = QStringLiteral("transcribe");
    QString language = QStringLiteral("ru");
    double temperature = 0.0;
    double temperatureIncrementOnFallback = 0.2;
    int temperatureFallbackCount = 2;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    std::optional<bool> detectLanguage;
    bool skipSpecialTokens = false;
    bool withoutTimestamps = false;
    bool wordTimestamps = true;
    std::vector<double> clipTimestamps;
    double windowClipTime = 1.0;
    std::optional<double> compressionRatioThreshold = 2.4;
    std::optional<double> logProbThreshold = -1.0;
    std::optional<double> firstTokenLogProbThreshold = -1.5;
    std::optional<double> noSpeechThreshold = 0.6;
    std::optional<int> concurrentWorkerCount;

    static WhisperDecodingOptions make(const WhisperRuntimeConfiguration& configuration);

    friend bool operator==(const WhisperDecodingOptions&, const WhisperDecodingOptions&) = default;
};

} // namespace sorvel::whisper
