/*
 * Turns an audio file into one tonality figure per level window, and judges spans of time by those
 * figures. The file is read window by window, mixed to mono and thinned out. Every four windows,
 * and whatever remains at the end, form a frame whose spectrum is measured by a Hann-windowed
 * Fourier transform. The frame's figure is stored once per window, so an index into the result is
 * simply time divided by window length. The span functions rely on that indexing and never touch
 * the file.
 */
#include "MeetingTrackTones.h"

#include "MeetingOwnerSpeakerDetector.h"
#include "SorvelRecorder/AudioFileReader.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace sorvel::meetings::MeetingTrackTones {
namespace {

constexpr int windowsPerFrame = 4;
constexpr double analysedRate = 16000;

// In-place radix-2 Fourier transform, unscaled. The size must be a power of two, which peakShare
// ensures by padding.
void transform(std::vector<std::complex<double>>& values) {
    const size_t n = values.size();
    // Puts the values in bit-reversed order, with j counting in reversed bits: for n = 8, i = 3
    // (011) meets j = 6 (110). Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2 * std::numbers::pi / double(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> turn(1);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[i + k];
                const std::complex<double> odd = values[i + k + length / 2] * turn;
                values[i + k] = even + odd;
                values[i + k + length / 2] = even - odd;
                turn *= step;
            }
        }
    }
}

// The share of the frame's energy in its three strongest peaks, each taken with the main lobe of
// its Hann window.
double peakShare(const std::vector<float>& frame) {
    const size_t length = frame.size();
    if (length < 2) return 0;
    size_t size = 1;
    while (size < length)
        size <<= 1;
    // One doubling beyond the next power of two gives finer bins: 1280 samples become 2048, then
    // 4096. The values past the frame stay zero.
    size <<= 1;
    std::vector<std::complex<double>> values(size);
    for (size_t i = 0; i < length; ++i)
        values[i] =
            double(frame[i]) * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(length - 1)));
    transform(values);
    // The input is real, so the upper half of the spectrum mirrors the lower and is left out.
    std::vector<double> power(size / 2);
    double total = 0;
    for (size_t i = 0; i < power.size(); ++i) {
        power[i] = std::norm(values[i]);
        total += power[i];
    }
    // Written as a negation so that a NaN total also ends here.
    if (!(total > 0)) return 0;
    // A Hann main lobe reaches two unpadded bins to each side, and padding widens it: 4096 / 1280
    // gives 3 in whole numbers, so 7 bins each way.
    const auto lobe = long(2 * (size / length) + 1);
    double peaks = 0;
    for (int peak = 0; peak < 3; ++peak) {
        const auto strongest = long(std::max_element(power.begin(), power.end()) - power.begin());
        for (long bin = std::max(0L, strongest - lobe);
             bin <= std::min(long(power.size()) - 1, strongest + lobe); ++bin) {
            peaks += power[size_t(bin)];
            // Emptied bins let the next search find another peak, and no energy is counted twice.
            power[size_t(bin)] = 0;
        }
    }
    return peaks / total;
}

} // namespace

std::optional<std::vector<double>> peakShares(const QString& path) {
    try {
        recorder::AudioFileReader reader(path);
        const recorder::AudioFormat format = reader.format();
        if (!(format.sampleRate > 0) || format.channels == 0) return std::nullopt;
        const auto window =
            int64_t(std::max(format.sampleRate * MeetingOwnerSpeakerDetector::windowSeconds, 1.0));
        // 48000 Hz gives a step of 3, 44100 Hz a step of 2 (22050 Hz remains), and rates below
        // 16000 Hz stay as they are.
        const auto step = std::max<int64_t>(1, int64_t(format.sampleRate / analysedRate));
        recorder::PcmBuffer buffer(format, window);
        std::vector<double> shares;
        std::vector<float> frame;
        double square = 0;
        int64_t frameSamples = 0;
        int windows = 0;
        // Closes a frame of one to four windows. The level comes from the full-rate mono samples,
        // and the floor keeps the logarithm finite in silence.
        const auto finishFrame = [&] {
            const double level = 10 * std::log10((frameSamples > 0 ? square / double(frameSamples) : 0) +
                                                 MeetingOwnerSpeakerDetector::levelFloor);
            const double share = level > soundingAbove ? peakShare(frame) : -1;
            shares.insert(shares.end(), size_t(windows), share);
            frame.clear();
            square = 0;
            frameSamples = 0;
            windows = 0;
        };
        // Each read counts as one window, even a short last one.
        for (reader.read(buffer); buffer.frameLength() > 0; reader.read(buffer)) {
            const int64_t frames = buffer.frameLength();
            const uint32_t channels = format.channels;
            const bool interleaved = buffer.planes() == 1 && channels > 1;
            float sum = 0;
            int64_t summed = 0;
            for (int64_t f = 0; f < frames; ++f) {
                float mono = 0;
                for (uint32_t c = 0; c < channels; ++c)
                    mono +=
                        interleaved ? buffer.plane(0)[size_t(f) * channels + c] : buffer.plane(c)[size_t(f)];
                mono /= float(channels);
                square += double(mono) * double(mono);
                ++frameSamples;
                sum += mono;
                // Averaging the step's samples softens what lies above the new rate before
                // thinning. A remainder at the end of a read is dropped.
                if (++summed == step) {
                    frame.push_back(sum / float(step));
                    sum = 0;
                    summed = 0;
                }
            }
            if (++windows == windowsPerFrame) finishFrame();
        }
        if (windows > 0) finishFrame();
        if (shares.empty()) return std::nullopt;
        return shares;
    } catch (...) {
        // Unreadable, cut off or not audio: nothing is judged a tone.
        return std::nullopt;
    }
}

std::optional<double> medianShare(const std::vector<double>& shares, double start, double end) {
    if (shares.empty() || !std::isfinite(start) || !std::isfinite(end) || !(start < end)) return std::nullopt;
    const double window = MeetingOwnerSpeakerDetector::windowSeconds;
    // Clamped as doubles before any cast, so a huge time cannot overflow an index. With 20 ms
    // windows, 0.11 to 0.17 s covers windows 5 to 8; a span past the end covers none.
    const double first = std::max(0.0, std::trunc(start / window));
    const double last = std::min(double(shares.size() - 1), std::trunc(end / window));
    std::vector<double> sounding;
    for (double index = first; index <= last; index += 1)
        if (const double share = shares[size_t(index)]; share >= 0) sounding.push_back(share);
    if (sounding.empty()) return std::nullopt;
    // For an even count this is the upper of the two middle values.
    const auto middle = sounding.begin() + std::ptrdiff_t(sounding.size() / 2);
    std::nth_element(sounding.begin(), middle, sounding.end());
    return *middle;
}

// A span with nothing sounding is not a tone.
bool isTone(const std::vector<double>& shares, double start, double end) {
    const std::optional<double> share = medianShare(shares, start, end);
    return share && *share >= toneShareAtLeast;
}

} // namespace sorvel::meetings::MeetingTrackTones
