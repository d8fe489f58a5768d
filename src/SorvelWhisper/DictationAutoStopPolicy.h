#pragma once

namespace sorvel::whisper {

// The thresholds and time-outs that end a dictation and tell speech from noise.
struct DictationAutoStopPolicy {
    // A polled level (0...1) at or above it counts as voice.
    double relativeSpeechThreshold = 0.3;
    // Seconds without voice, after voice was heard, that end the dictation.
    double silenceTimeout = 1.8;
    // Seconds without any voice that end it as no speech.
    double startTimeout = 6.0;
    // Seconds after which it ends in any case.
    double maxDuration = 120.0;
    // Seconds of continuous voiced frames a recording needs before Whisper hears it.
    double minimumSpeechDuration = 0.4;
    // Where in the frames sorted by loudness the noise floor is read.
    double noiseFloorPercentile = 0.2;
    // Factor over the noise floor for the speech threshold.
    double noiseFloorMargin = 3.0;
    // Bounds of the speech threshold (frame RMS).
    double minSpeechThreshold = 0.008;
    double maxSpeechThreshold = 0.02;

    // While a key is held: silence and the start never end it (the largest finite value, not
    // infinity), only the 180 s limit.
    static DictationAutoStopPolicy heldKey();

    friend bool operator==(const DictationAutoStopPolicy&, const DictationAutoStopPolicy&) = default;
};

} // namespace sorvel::whisper
