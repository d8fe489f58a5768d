/*
 * Reduces a recording to a few numbers that describe its loudness and voice structure. The profile
 * first takes the peak, the overall RMS and the frame energies, and derives the dynamic range and
 * the crest factor from them. Only a signal that passes limits on these goes on to
 * speechStructure, which examines the loudest short windows for periodicity and spectral flatness.
 * The tables for the transform are built once and shared by later calls.
 */
#include "DictationSignalProfile.h"

#include "DictationSignal.h"
#include "DictationSignalError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

namespace sorvel::whisper {
namespace {

// 40 ms: the window of the voice structure.
constexpr std::size_t structureWindow = 640;
// Bounds the cost of the analysis: at most 64 windows, 2.56 seconds of sound, however long the
// recording is.
constexpr std::size_t loudestWindows = 64;
// 25 Hz a bin: 100 Hz to 4 kHz.
constexpr std::size_t firstBin = 4;
constexpr std::size_t lastBin = 160;
// 500 Hz down to about 60 Hz.
constexpr std::size_t shortestLag = 32;
// Must stay below structureWindow; at this lag 373 sample pairs are still left to compare.
constexpr std::size_t longestLag = 267;

struct Twiddles {
    std::array<double, structureWindow> cos{};
    std::array<double, structureWindow> sin{};
    std::array<float, structureWindow> hann{};
};

// e^(−2πi·m/W) for every m (a bin k at sample j uses m = k·j mod W), and the Hann window.
const Twiddles& twiddles() {
    // Built on the first call; the language makes the initialisation of a local static
    // thread-safe.
    static const Twiddles table = [] {
        Twiddles made;
        constexpr double W = double(structureWindow);
        for (std::size_t m = 0; m < structureWindow; ++m) {
            made.cos[m] = std::cos(2 * std::numbers::pi * double(m) / W);
            made.sin[m] = -std::sin(2 * std::numbers::pi * double(m) / W);
            made.hann[m] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(m) / (W - 1)));
        }
        return made;
    }();
    return table;
}

// The spectral flatness of the window's power from 100 Hz to 4 kHz, after mean removal,
// pre-emphasis and the Hann window; the transform is a direct one over just those bins.
double flatness(std::span<const float> window, float mean) {
    const Twiddles& table = twiddles();
    std::array<float, structureWindow> input{};
    // Pre-emphasis needs the previous sample, so input[0] stays 0. Nothing is lost, as the Hann
    // window is 0 there too.
    for (std::size_t j = 1; j < structureWindow; ++j)
        input[j] = table.hann[j] * ((window[j] - mean) - 0.97f * (window[j - 1] - mean));
    std::array<double, lastBin - firstBin + 1> power{};
    double largest = 0;
    for (std::size_t k = firstBin; k <= lastBin; ++k) {
        double re = 0, im = 0;
        std::size_t m = 0;
        for (std::size_t j = 0; j < structureWindow; ++j) {
            re += double(input[j]) * table.cos[m];
            im += double(input[j]) * table.sin[m];
            m += k;
            // Keeps m equal to k·j mod W without a multiplication. One subtraction is enough
            // because k is at most 160, well below 640.
            if (m >= structureWindow) m -= structureWindow;
        }
        const double p = re * re + im * im;
        power[k - firstBin] = p;
        largest = std::max(largest, p);
    }
    // Keeps the logarithm finite for an empty bin. If all bins are zero, the second bound applies
    // and the flatness comes out as 1.
    const double floor = std::max(largest * 1e-12, 1e-24);
    double sum = 0, logSum = 0;
    for (const double p : power) {
        sum += p + floor;
        logSum += std::log(p + floor);
    }
    const double n = double(power.size());
    // Geometric mean over arithmetic mean: powers 1 and 4 give 2 / 2.5 = 0.8. Equal bins give 1, a
    // few dominant ones a value near 0.
    return std::exp(logSum / n) / (sum / n);
}

// The largest normalised autocorrelation of the raw window at pitch lags.
double autocorrelation(std::span<const float> window, float mean) {
    // Starting at 0 means that a window with only negative correlations reports 0.
    double best = 0;
    for (std::size_t lag = shortestLag; lag <= longestLag; ++lag) {
        double s = 0, ea = 0, eb = 0;
        for (std::size_t k = 0; k + lag < structureWindow; ++k) {
            const double a = double(window[k] - mean);
            const double b = double(window[k + lag] - mean);
            s += a * b;
            // Both energies cover just the overlapping samples, so the quotient stays within 1,
            // apart from rounding, although the overlap shrinks as the lag grows.
            ea += a * a;
            eb += b * b;
        }
        const double d = std::sqrt(ea * eb);
        // A constant window has no energy after mean removal and would divide by zero.
        if (d > 1e-12) best = std::max(best, s / d);
    }
    return best;
}

} // namespace

double DictationSignalProfile::percentile(double q, std::span<const double> sorted) {
    if (sorted.empty()) return 0;
    // Takes the nearest rank without interpolation: q = 0.9 over 11 values gives index 9. The
    // values must be in ascending order.
    const auto index = std::size_t(std::round(q * double(sorted.size() - 1)));
    return sorted[std::min(index, sorted.size() - 1)];
}

std::pair<double, double> DictationSignalProfile::speechStructure(std::span<const float> samples) {
    // No periodicity and a fully flat spectrum, the least voice-like answer; also given when no
    // window is loud enough.
    if (samples.size() < structureWindow) return {0, 1};
    struct Window {
        std::size_t start;
        float rms;
    };
    std::vector<Window> kept;
    // Windows do not overlap, and a remainder is ignored: 1500 samples give two windows and leave
    // 220 out.
    for (std::size_t start = 0; start + structureWindow <= samples.size(); start += structureWindow) {
        // A window is shorter than frameLength, so there is exactly one energy. With a window
        // above 1600 samples, front() would cover only its beginning.
        const float rms = DictationSignal::frameEnergies(samples.subspan(start, structureWindow)).front();
        if (double(rms) >= 1e-4) kept.push_back({start, rms});
    }
    if (kept.empty()) return {0, 1};
    // Loudest first; the stable sort keeps equally loud windows in time order, so the cut below is
    // predictable.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Window& a, const Window& b) { return a.rms > b.rms; });
    if (kept.size() > loudestWindows) kept.resize(loudestWindows);

    double best = 0, lowest = 1;
    for (const Window& chosen : kept) {
        const std::span<const float> window = samples.subspan(chosen.start, structureWindow);
        double total = 0;
        for (const float sample : window)
            total += sample;
        const auto mean = float(total / double(structureWindow));
        const double flat = flatness(window, mean);
        lowest = std::min(lowest, flat);
        // A noise-like window above 0.4 counts only towards the lowest flatness, and skips the
        // costly lag search. The two results can therefore come from different windows.
        if (flat <= 0.4) best = std::max(best, autocorrelation(window, mean));
    }
    return {best, lowest};
}

DictationSignalProfile DictationSignalProfile::of(std::span<const float> samples) {
    DictationSignalProfile profile;
    if (samples.empty()) return profile;
    // Checked before any measure: a NaN would drop out of the peak comparison but spoil the sum of
    // squares.
    if (std::any_of(samples.begin(), samples.end(), [](float sample) { return !std::isfinite(sample); }))
        throw DictationSignalError::nonFiniteSample();

    double peak = 0, squares = 0;
    for (const float sample : samples) {
        peak = std::max(peak, double(std::fabs(sample)));
        squares += double(sample) * double(sample);
    }
    std::vector<double> active;
    for (const float energy : DictationSignal::frameEnergies(samples)) {
        profile.maximumFrameRMS = std::max(profile.maximumFrameRMS, double(energy));
        // Nearly silent frames are left out, with the same limit as in speechStructure, so pauses
        // do not inflate the dynamic range.
        if (double(energy) >= 1e-4) active.push_back(energy);
    }
    profile.activeFrameCount = int(active.size());
    std::sort(active.begin(), active.end());
    // With no active frame both percentiles are 0 and the ratio is 0; the lower bound prevents a
    // division by zero.
    profile.dynamicRangeRatio = percentile(0.9, active) / std::max(percentile(0.1, active), 1e-9);
    profile.crestFactor = peak / std::max(std::sqrt(squares / double(samples.size())), 1e-9);
    // A steady sine has a crest factor of about 1.41 and stops here, so the structure fields keep
    // their defaults.
    if (profile.activeFrameCount >= 2 && profile.dynamicRangeRatio >= 1.8 && profile.crestFactor >= 2.5)
        std::tie(profile.maximumAutocorrelation, profile.minimumSpectralFlatness) = speechStructure(samples);
    return profile;
}

} // namespace sorvel::whisper
