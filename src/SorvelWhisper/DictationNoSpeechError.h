/*
 * Carries the reason a dictation gave no text together with the numbers behind it. The factories
 * store these numbers in two small arrays shared by all cases, so the meaning of a slot depends on
 * the case. The user text is the same for every case; only the diagnostic line, which is also the
 * trace text, tells them apart.
 */
#pragma once

#include "SorvelStorage/SorvelError.h"

#include <array>

namespace sorvel::whisper {

// Why a finished dictation gave no text: the user sees one sentence, the journal the measures.
class DictationNoSpeechError final : public SorvelError {
public:
    // The position of a case is its code(), from 0 for tooShort to 6 for recognizerEmpty, so
    // inserting or reordering cases changes the codes.
    enum class Case {
        tooShort,
        digitalSilence,
        stationarySignal,
        lowConfidence,
        automaticStop,
        whisperEnergyPreflight,
        recognizerEmpty,
    };

    static DictationNoSpeechError tooShort(int samples, int minimum) {
        DictationNoSpeechError error(Case::tooShort);
        // Slot 0 is what was measured and slot 1 the limit, the order in which the diagnostic line
        // reads them.
        error.m_counts = {samples, minimum};
        return error;
    }
    static DictationNoSpeechError digitalSilence(double maximumFrameRMS) {
        DictationNoSpeechError error(Case::digitalSilence);
        error.m_values[0] = maximumFrameRMS;
        return error;
    }
    static DictationNoSpeechError stationarySignal(double dynamicRangeRatio, double crestFactor,
                                                   int activeFrames, double autocorrelation,
                                                   double spectralFlatness) {
        DictationNoSpeechError error(Case::stationarySignal);
        // Slots 0 to 3 are dynamic range, crest, autocorrelation and flatness. The active frames
        // are an integer and go to the other array.
        error.m_values = {dynamicRangeRatio, crestFactor, autocorrelation, spectralFlatness};
        error.m_counts[0] = activeFrames;
        return error;
    }
    static DictationNoSpeechError lowConfidence(double confidence, double minimum) {
        DictationNoSpeechError error(Case::lowConfidence);
        error.m_values[0] = confidence;
        error.m_values[1] = minimum;
        return error;
    }
    // This case and the next two carry no measures, so two errors of the same one are equal.
    static DictationNoSpeechError automaticStop() { return DictationNoSpeechError(Case::automaticStop); }
    static DictationNoSpeechError whisperEnergyPreflight() {
        return DictationNoSpeechError(Case::whisperEnergyPreflight);
    }
    static DictationNoSpeechError recognizerEmpty() { return DictationNoSpeechError(Case::recognizerEmpty); }

    [[nodiscard]] Case kind() const { return m_case; }
    // "too_short samples=3200 minimum=4800" and so on; values with "%.4f".
    [[nodiscard]] QString diagnosticDescription() const;

    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelWhisper.DictationNoSpeechError");
    }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override {
        return QStringLiteral("Ничего не расслышал — попробуй ещё раз.");
    }
    [[nodiscard]] QString traceText() const override { return diagnosticDescription(); }

    friend bool operator==(const DictationNoSpeechError& a, const DictationNoSpeechError& b) {
        // Whole arrays can be compared because slots a case does not use stay zero. A NaN measure
        // makes an error unequal even to its own copy.
        return a.m_case == b.m_case && a.m_counts == b.m_counts && a.m_values == b.m_values;
    }

private:
    // Private, so that a new error comes from a factory that fills the slots its case needs.
    explicit DictationNoSpeechError(Case kind)
        : m_case(kind) {}

    Case m_case;
    // The braces set the slots to zero, which the comparison relies on.
    std::array<int, 2> m_counts{};
    std::array<double, 4> m_values{};
};

} // namespace sorvel::whisper
