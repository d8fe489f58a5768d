/*
 * Writes the measures of a no-speech error as one line of key=value pairs. Each case reads the
 * array slots that its factory in the header filled, so the slot order has to change in both
 * places together.
 */
#include "DictationNoSpeechError.h"

namespace sorvel::whisper {
namespace {

QString measure(double value) {
    // Four decimals: 0.00012 is written as 0.0001, and anything below 0.00005 as 0.0000.
    return QString::asprintf("%.4f", value);
}

} // namespace

QString DictationNoSpeechError::diagnosticDescription() const {
    switch (m_case) {
    case Case::tooShort:
        return QStringLiteral("too_short samples=%1 minimum=%2").arg(m_counts[0]).arg(m_counts[1]);
    case Case::digitalSilence:
        return QStringLiteral("digital_silence max_frame_rms=") + measure(m_values[0]);
    case Case::stationarySignal:
        // The frame count comes from the integer array, so the text order differs from the slot
        // order: autocorrelation follows it but is value slot 2.
        return QStringLiteral("stationary_signal dynamic_ratio=") + measure(m_values[0]) +
               QStringLiteral(" crest=") + measure(m_values[1]) + QStringLiteral(" active_frames=") +
               QString::number(m_counts[0]) + QStringLiteral(" autocorrelation=") + measure(m_values[2]) +
               QStringLiteral(" spectral_flatness=") + measure(m_values[3]);
    case Case::lowConfidence:
        return QStringLiteral("low_confidence confidence=") + measure(m_values[0]) +
               QStringLiteral(" minimum=") + measure(m_values[1]);
    case Case::automaticStop:
        return QStringLiteral("automatic_stop");
    case Case::whisperEnergyPreflight:
        return QStringLiteral("whisper_energy_preflight");
    case Case::recognizerEmpty:
        return QStringLiteral("recognizer_empty");
    }
    return {};
}

} // namespace sorvel::whisper
