#pragma once

#include <span>
#include <utility>

namespace sorvel::whisper {

// A recording (16 kHz mono) summed up by its loudness and by the voice structure of its
// loudest 40-ms windows, so that noise and steady tones are told from speech.
struct DictationSignalProfile {
    // The loudest 100-ms frame's RMS.
    double maximumFrameRMS = 0;
    // Frames with an RMS of at least 1e-4.
    int activeFrameCount = 0;
    // The active frames' 90th percentile RMS over their 10th.
    double dynamicRangeRatio = 0;
    // The largest absolute sample over the whole recording's RMS.
    double crestFactor = 0;
    // The largest normalised autocorrelation at pitch lags (500 Hz down to about 60 Hz) in the
    // loudest windows whose spectrum is not flat; 0 when not measured.
    double maximumAutocorrelation = 0;
    // The smallest spectral flatness (100 Hz to 4 kHz) among the loudest windows; 1 when not measured.
    double minimumSpectralFlatness = 1;

    // Throws DictationSignalError::nonFiniteSample for an infinite or NaN sample.
    static DictationSignalProfile of(std::span<const float> samples);
    // The percentile q of values sorted ascending: the value at round(q · (n − 1)), 0 when empty.
    static double percentile(double q, std::span<const double> sorted);
    // (maximumAutocorrelation, minimumSpectralFlatness); (0, 1) when there is nothing to measure.
    static std::pair<double, double> speechStructure(std::span<const float> samples);

    friend bool operator==(const DictationSignalProfile&, const DictationSignalProfile&) = default;
};

} // namespace sorvel::whisper
