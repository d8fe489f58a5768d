#pragma once

#include <QString>

namespace sorvel::whisper {

// A segment or empty span the hallucination filter removed, and why.
struct WhisperDroppedSegment {
    struct Reason {
        enum class Kind { repetition, silence, knownFiller, lowConfidence, gibberish, noText };
        Kind kind = Kind::noText;
        // For a repetition: this occurrence's place in the run of equal texts (at least 2).
        int count = 0;

        static Reason repetition(int count) { return {Kind::repetition, count}; }
        static Reason silence() { return {Kind::silence}; }
        static Reason knownFiller() { return {Kind::knownFiller}; }
        static Reason lowConfidence() { return {Kind::lowConfidence}; }
        static Reason gibberish() { return {Kind::gibberish}; }
        static Reason noText() { return {Kind::noText}; }

        friend bool operator==(const Reason&, const Reason&) = default;
    };

    double start = 0;
    double end = 0;
    QString text;
    Reason reason;

    friend bool operator==(const WhisperDroppedSegment&, const WhisperDroppedSegment&) = default;
};

} // namespace sorvel::whisper
