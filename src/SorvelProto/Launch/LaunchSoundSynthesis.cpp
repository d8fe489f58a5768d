// The launch sound's synthesis: strikes and carriage on a timeline, the carriage's weight, the
// tone, the room and the loudness, all in single precision as the take is heard.

#include "Launch/LaunchSound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sorvel::proto {
namespace {

int frames(double seconds) {
    // Cuts toward zero: 0.5 s is frame 22,050.
    return int(seconds * LaunchSound::sampleRate);
}

// The timeline keeps its length. A sound starting at -100 loses its first 100 frames, and its
// frame 100 lands on frame 0; whatever passes the end is cut.
void addInto(LaunchSound::Samples& timeline, const LaunchSound::Samples& sound, long start, float gain) {
    const long n = long(timeline.size());
    for (long i = 0; i < long(sound.size()); ++i) {
        const long at = start + i;
        if (at < 0) continue;
        if (at >= n) break;
        timeline[size_t(at)] += gain * sound[size_t(i)];
    }
}

} // namespace

// Worked out for 44,100 Hz, so a change of sampleRate needs new numbers. In both sections b0 + b1
// + b2 equals 1 + a1 + a2 to within rounding, which leaves the lowest frequencies at their level.
const LaunchSound::Biquad LaunchSound::Biquad::presence{0.91164851f, -1.44025052f, 0.65133327f, -1.44025052f,
                                                        0.56298178f};
const LaunchSound::Biquad LaunchSound::Biquad::air{1.26418400f, -1.01231349f, 0.36319187f, -0.62684733f,
                                                   0.24190964f};

LaunchSound::Samples LaunchSound::Biquad::run(const Samples& x) const {
    Samples y(x.size());
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const float out = b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value moves first; the other way round, x2 would get the new input and the
        // filter would lose a frame of history.
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = out;
        y[n] = out;
    }
    return y;
}

LaunchSound::Biquad LaunchSound::Biquad::lowPass(double cutoff) {
    const double w = 2 * std::numbers::pi * cutoff / sampleRate;
    // sin(w) / (2 Q) with Q 0.7. The cutoff must lie between 0 and half the sample rate.
    const double alpha = std::sin(w) / 1.4;
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    // Rounded to float only here: at 260 Hz, 1 - c is about 0.0007, and taking that difference in
    // single precision would lose digits.
    return {float((1 - c) / 2 / a0), float((1 - c) / a0), float((1 - c) / 2 / a0), float(-2 * c / a0),
            float((1 - alpha) / a0)};
}

LaunchSound::Room LaunchSound::Room::dark(double rate) {
    // At 44,100 Hz the combs are 498, 604, 754 and 877 frames long, unequal so that their echoes
    // do not fall together. The rate must give each line at least one frame, since mix() takes the
    // position modulo its length.
    const auto delay = [rate](double seconds) { return int(rate * seconds); };
    return {{{delay(0.0113), 0.72f, 0.42f},
             {delay(0.0137), 0.70f, 0.44f},
             {delay(0.0171), 0.68f, 0.46f},
             {delay(0.0199), 0.66f, 0.48f}},
            {{delay(0.005), 0.5f}, {delay(0.0017), 0.5f}}};
}

LaunchSound::Samples LaunchSound::Room::mix(const Samples& x, float wet) const {
    Samples r(x.size(), 0.0f);
    // The combs run side by side, each fed the dry input and summed into r. A line is read before
    // it is written, so the first echo comes a full delay later. The damping smooths what is fed
    // back, so high frequencies die away sooner than low ones.
    for (const Comb& comb : combs) {
        Samples line(size_t(comb.delay), 0.0f);
        size_t position = 0;
        float store = 0;
        for (size_t k = 0; k < x.size(); ++k) {
            const float e = line[position];
            r[k] += e;
            store = comb.damping * store + (1 - comb.damping) * e;
            line[position] = x[k] + comb.feedback * store;
            position = (position + 1) % line.size();
        }
    }
    // The all-passes run one after another over the summed echoes, in place, which makes the
    // echoes denser.
    for (const Allpass& pass : allpasses) {
        Samples line(size_t(pass.delay), 0.0f);
        size_t position = 0;
        for (float& value : r) {
            const float c = line[position];
            const float d = value;
            value = c - d;
            line[position] = d + pass.gain * c;
            position = (position + 1) % line.size();
        }
    }
    // The 0.25 averages the four combs of dark() and belongs to their number. The room is cut at
    // the input's end, so the caller must leave time for it.
    Samples out(x.size());
    for (size_t k = 0; k < x.size(); ++k)
        out[k] = x[k] + wet * r[k] * 0.25f;
    return out;
}

LaunchSound::Samples LaunchSound::resample(const Samples& s, double rate) {
    // The rate must be above 0. A rate of 2 halves the length and raises the pitch an octave; 0.5
    // does the reverse.
    if (rate == 1 || s.empty()) return s;
    Samples out(size_t(double(s.size()) / rate), 0.0f);
    for (size_t i = 0; i < out.size(); ++i) {
        const double p = rate * double(i);
        const auto k = size_t(p);
        const auto f = float(p - double(k));
        // The last source frame has no neighbour to blend with, so output from there on stays
        // silent: 4 samples at rate 0.5 give 8 frames, the last two zero.
        if (k + 1 >= s.size()) break;
        out[i] = (1 - f) * s[k] + f * s[k + 1];
    }
    return out;
}

void LaunchSound::addWeight(const Samples& carriage, double rate, double gain, double cutoff, int impact,
                            Samples& into) {
    Samples w = Biquad::lowPass(cutoff).run(resample(carriage, rate));
    // Slowing the sample moves its impact: at rate 0.5 from frame 8290 to 16,580.
    const int l = int(carriageImpactFrame / rate);
    // The 1,323 frames (30 ms) before the impact ramp up from silence and everything earlier is
    // muted, so the copy adds weight to the blow and not to the travel before it.
    const int m = l - 1323;
    for (int i = 0; i < std::min(l, int(w.size())); ++i)
        w[size_t(i)] = i < m ? 0.0f : w[size_t(i)] * float(i - m) / 1323.0f;
    addInto(into, w, long(impact) - l, float(gain));
}

void LaunchSound::normalise(Samples& x) {
    // 50 ms at 44,100 Hz.
    constexpr size_t window = 2205;
    float peak = 0;
    for (float v : x)
        peak = std::max(peak, std::abs(v));
    float sum = 0;
    float loudest = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        // A running sum of squares: the new frame comes in and the one 2,205 back goes out.
        // Rounding can push it slightly below 0, hence the clamp before the root.
        sum += x[k] * x[k];
        if (k >= window) sum -= x[k - window] * x[k - window];
        if (k >= window) loudest = std::max(loudest, std::sqrt(std::max(sum, 0.0f) / float(window)));
    }
    // Silence is left alone, and so is a sound of 2,205 frames or fewer, for which no window was
    // measured.
    if (loudest <= 0) return;
    float gain = 0.115f / loudest;
    // The peak limit wins over the loudness: with loudest 0.046 and peak 0.5 the gain would be 2.5
    // and the peak 1.25, so it becomes 1.72.
    if (peak * gain > 0.86f) gain = 0.86f / peak;
    for (float& v : x)
        v *= gain;
}

std::optional<LaunchSound::Samples> LaunchSound::build(const design::SorvelLaunchTake& take,
                                                       const std::vector<Samples>& keys,
                                                       const Samples& carriage) {
    if (keys.empty() || carriage.empty()) return std::nullopt;
    // The extra quarter second leaves room for the last sounds and their reverberation.
    const int n = frames(take.duration + 0.25);
    Samples timeline(size_t(std::max(n, 0)), 0.0f);
    for (size_t i = 0; i < take.keys.size(); ++i) {
        // strikes, rate and velocity are read at the index of take.keys and need at least as many
        // entries. The modulo lets any number of loaded keys serve: with 7, strike 7 takes the
        // first.
        const Samples& key = keys[size_t(take.strikes[i]) % keys.size()];
        addInto(timeline, resample(key, take.rate[i]), frames(take.keys[i]), float(1.35 * take.velocity[i]));
    }
    const int impact = frames(take.impact);
    addInto(timeline, carriage, long(impact) - carriageImpactFrame, 1.0f);
    // Two slowed, low-passed copies, one and about one and a half octaves down, meet the
    // carriage's own impact on the same frame.
    addWeight(carriage, 0.5, 0.55, 520, impact, timeline);
    addWeight(carriage, 0.35, 0.32, 260, impact, timeline);
    timeline = Biquad::air.run(Biquad::presence.run(timeline));
    timeline = Room::dark(sampleRate).mix(timeline, 0.08f);
    // Comes last because the filters and the room change the level it measures.
    normalise(timeline);
    return timeline;
}

} // namespace sorvel::proto
