/*
 * Works out who is speaking in each 20 ms window from the energy envelopes of two tracks laid side
 * by side. Each envelope is padded to a common length and turned into smoothed decibels, a slowly
 * moving floor is drawn under those, and whatever stands well above the floor is grouped into
 * stretches of voice or tone. The system track's voice then yields an estimate of its echo on the
 * microphone, which decides what there is the user's own. The two verdicts are merged into one
 * side per window, and short pauses are closed last. No state is kept between calls.
 */
#include "MeetingTrackActivity.h"

#include "MeetingOwnerSpeakerDetector.h"
#include "MeetingTrackTones.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace sorvel::meetings::MeetingTrackActivity {
namespace {

constexpr double window = MeetingOwnerSpeakerDetector::windowSeconds;
// Floors are found once per this many windows: they move over seconds.
constexpr std::size_t floorStep = 10;

// Rounded to the nearest window: a quotient that lands a hair under a whole number would lose one
// if it were truncated.
std::size_t windows(double seconds) {
    return std::size_t(std::lround(seconds / window));
}

bool tonal(const std::vector<double>& shares, std::size_t index) {
    return index < shares.size() && shares[index] >= MeetingTrackTones::toneShareAtLeast;
}

} // namespace

std::optional<double> toneShare(const std::vector<double>& shares, std::size_t from, std::size_t to) {
    std::vector<double> sounding;
    // A negative share marks a window that does not sound. It is left out, so the pauses inside a
    // stretch do not count against its being a tone.
    for (std::size_t i = from; i < to && i < shares.size(); ++i)
        if (shares[i] >= 0) sounding.push_back(shares[i]);
    if (sounding.empty()) return std::nullopt;
    // The index is cut down to a whole number: of 9 shares it is 8 * 0.25 = 2, the third lowest,
    // so at least three quarters of the sounding windows reach the value returned.
    const auto at = sounding.begin() + std::ptrdiff_t(double(sounding.size() - 1) * toneQuantile);
    std::nth_element(sounding.begin(), at, sounding.end());
    return *at;
}

namespace {

// Runs of nobody shorter than the pause between two of one voice become theirs; then each
// voice's runs reach a little further into the nobody beside them.
void bridgeAndHold(std::vector<Side>& sides) {
    const std::size_t longest = windows(bridgedPause);
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t end = i;
        while (end < sides.size() && sides[end] == sides[i])
            ++end;
        // Only a pause with the same single voice on both sides is filled: 29 windows between two
        // owner runs become the owner's, 30 do not. A pause at either end of the recording, or
        // next to a tone or to both, stays nobody's.
        if (sides[i] == Side::nobody && i > 0 && end < sides.size() && sides[i - 1] == sides[end] &&
            (sides[end] == Side::owner || sides[end] == Side::other) && end - i < longest)
            std::fill(sides.begin() + std::ptrdiff_t(i), sides.begin() + std::ptrdiff_t(end), sides[end]);
        i = end;
    }
    // Holding comes after bridging. The other way round, each pause would already be shortened by
    // 5 windows at either end, and pauses well over the limit would be bridged.
    const std::size_t held = windows(heldSeconds);
    // Runs are read from this copy, so a window just given to a voice is not taken for that
    // voice's edge and extended again.
    const std::vector<Side> before = sides;
    const auto voice = [](Side side) { return side == Side::owner || side == Side::other; };
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!voice(before[i])) continue;
        const bool starts = i == 0 || before[i - 1] != before[i];
        const bool ends = i + 1 == before.size() || before[i + 1] != before[i];
        // Where two voices reach into the same short pause, the later one wins the overlap. With
        // the owner ending at window 9 and the other side starting at 16, the owner first takes 10
        // to 14, then the other side takes 11 to 15 and leaves the owner only 10.
        for (std::size_t k = 1; starts && k <= held && k <= i && before[i - k] == Side::nobody; ++k)
            sides[i - k] = before[i];
        for (std::size_t k = 1; ends && k <= held && i + k < before.size() && before[i + k] == Side::nobody; ++k)
            sides[i + k] = before[i];
    }
}

// Both tracks are brought to the same count, so one index means the same moment in each. The added
// zeros come out as the lowest level there is, not as minus infinity.
std::vector<double> paddedLevels(const std::vector<double>& envelope, std::size_t count) {
    std::vector<double> padded(envelope);
    padded.resize(count, 0);
    return levels(padded);
}

} // namespace

std::vector<double> levels(const std::vector<double>& envelope) {
    // Two windows on either side of the centre, five in all, make up the 0.1 s.
    const std::size_t reach = windows(smoothingSeconds) / 2;
    std::vector<double> out(envelope.size());
    double sum = 0;
    std::size_t from = 0;
    std::size_t to = 0;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        const std::size_t first = i > reach ? i - reach : 0;
        const std::size_t last = std::min(envelope.size(), i + reach + 1);
        // A running sum: windows enter at the front and leave at the back, so the cost does not
        // grow with the smoothing length.
        for (; to < last; ++to)
            sum += envelope[to];
        for (; from < first; ++from)
            sum -= envelope[from];
        // Repeated subtraction can leave the sum slightly below zero after a loud passage, which
        // the logarithm could not take. The divisor is the number of windows really summed, so the
        // first window is a mean of three and is not dragged down.
        out[i] = 10 * std::log10(std::max(0.0, sum) / double(last - first) + MeetingOwnerSpeakerDetector::levelFloor);
    }
    return out;
}

std::vector<double> floors(const std::vector<double>& levels) {
    std::vector<double> out(levels.size());
    const std::size_t reach = windows(floorReachSeconds);
    const std::size_t shortest = windows(floorSideAtLeastSeconds);
    std::vector<double> near;
    const auto quantile = [&](std::size_t first, std::size_t last) {
        // The range is copied because nth_element reorders it, and the levels must keep their time
        // order.
        near.assign(levels.begin() + std::ptrdiff_t(first), levels.begin() + std::ptrdiff_t(last));
        const auto at = near.begin() + std::ptrdiff_t(double(near.size() - 1) * floorQuantile);
        std::nth_element(near.begin(), at, near.end());
        return *at;
    };
    for (std::size_t block = 0; block < levels.size(); block += floorStep) {
        const std::size_t centre = std::min(levels.size() - 1, block + floorStep / 2);
        const std::size_t first = centre > reach ? centre - reach : 0;
        const std::size_t last = std::min(levels.size(), centre + reach + 1);
        // A side shorter than shortestSide (at the recording's edges) says nothing of what plays
        // there for long.
        const bool before = centre + 1 - first >= shortest;
        const bool after = last - centre >= shortest;
        // The higher side wins so that a fan starting here is already background: with quiet at
        // -70 dB before and the fan at -45 dB after, the floor is -45 and the fan rises 0 dB over
        // it. When both sides are too short, as in a very short recording, all the levels in reach
        // are used together.
        const double value = before && after ? std::max(quantile(first, centre + 1), quantile(centre, last))
                             : before          ? quantile(first, centre + 1)
                             : after           ? quantile(centre, last)
                                               : quantile(first, last);
        std::fill(out.begin() + std::ptrdiff_t(block), out.begin() + std::ptrdiff_t(std::min(levels.size(), block + floorStep)),
                  value);
    }
    return out;
}

std::vector<Sound> sounds(const Track& track, std::size_t count) {
    const std::vector<double> level = paddedLevels(track.envelope, count);
    const std::vector<double> floor = floors(level);
    std::vector<Sound> out(count, Sound::background);
    const std::size_t gap = windows(stretchGapSeconds);
    for (std::size_t i = 0; i < count;) {
        if (level[i] - floor[i] < voiceAboveFloor) {
            ++i;
            continue;
        }
        // One stretch: the rising windows and the gaps shorter than a word's between them.
        std::size_t end = i + 1;
        // The count of quiet windows starts again at each rising one, so 14 quiet windows are
        // crossed and the 15th ends the stretch.
        for (std::size_t quiet = 0; end < count && quiet < gap; ++end)
            quiet = level[end] - floor[end] >= voiceAboveFloor ? 0 : quiet + 1;
        // The quiet that ended the search is not part of the stretch and is given back.
        while (end > i + 1 && level[end - 1] - floor[end - 1] < voiceAboveFloor)
            --end;
        // The stretch gets one verdict as a whole, so a tonal vowel does not split a word. Without
        // any readable share it counts as a voice.
        const std::optional<double> share = toneShare(track.toneShares, i, end);
        const bool tone = share && *share >= MeetingTrackTones::toneShareAtLeast;
        std::fill(out.begin() + std::ptrdiff_t(i), out.begin() + std::ptrdiff_t(end), tone ? Sound::tone : Sound::voice);
        if (tone) {
            // A tone's own frames beside it, where its floor was the tone itself (a ringtone from
            // the recording's first instant).
            for (std::size_t k = i; k-- > 0 && out[k] == Sound::background && tonal(track.toneShares, k);)
                out[k] = Sound::tone;
            // Stops at the next rising window, which starts a stretch of its own and must be
            // judged by its own shares.
            for (std::size_t k = end; k < count && level[k] - floor[k] < voiceAboveFloor && tonal(track.toneShares, k); ++k)
                out[k] = Sound::tone;
        }
        i = end;
    }
    return out;
}

std::optional<Leak> leakOf(const std::vector<double>& microphoneLevels,
                           const std::vector<double>& systemLevels, const std::vector<Sound>& onSystem) {
    const std::size_t count = std::min({microphoneLevels.size(), systemLevels.size(), onSystem.size()});
    std::optional<Leak> best;
    std::vector<double> differences;
    const auto reach = std::ptrdiff_t(windows(leakLagAtMostSeconds));
    const auto windowCount = std::ptrdiff_t(count);
    for (std::ptrdiff_t lag = -reach; lag <= reach; ++lag) {
        differences.clear();
        // The start and the end condition keep both i and i + lag inside the tracks for negative
        // lags too.
        for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, -lag); i + lag < windowCount; ++i)
            if (onSystem[std::size_t(i)] == Sound::voice)
                differences.push_back(microphoneLevels[std::size_t(i + lag)] - systemLevels[std::size_t(i)]);
        if (differences.empty()) return std::nullopt;
        const auto at = differences.begin() + std::ptrdiff_t(double(differences.size() - 1) * leakQuantile);
        std::nth_element(differences.begin(), at, differences.end());
        // At a wrong lag, loud syllables meet the microphone's pauses and the low quantile drops,
        // so the highest one marks the best fit. On a tie the earlier lag stays.
        if (!best || *at > best->gain) best = Leak{lag, *at};
    }
    return best;
}

std::vector<bool> ownVoice(const Track& microphone, const Track& system, std::size_t count) {
    const std::vector<Sound> onMicrophone = sounds(microphone, count);
    const std::vector<Sound> onSystem = sounds(system, count);
    const std::vector<double> microphoneLevel = paddedLevels(microphone.envelope, count);
    const std::vector<double> systemLevel = paddedLevels(system.envelope, count);
    const std::optional<Leak> leak = leakOf(microphoneLevel, systemLevel, onSystem);
    const std::size_t held = windows(echoHeldSeconds);
    std::vector<bool> own(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        if (onMicrophone[i] != Sound::voice) continue;
        // With no leak known this stays minus infinity, and each voice on the microphone passes as
        // the user's own.
        double leaked = -INFINITY;
        for (std::size_t k = 0; leak && k <= held; ++k) {
            // Steps back in time from the moment whose echo would arrive now. For a system level
            // of -20 dB, a gain of -25 and k = 3, the echo expected is -20 - 25 - 6 = -51 dB. If
            // that is the loudest, a microphone level of -44 is the user's and -46 is not.
            const std::ptrdiff_t source = std::ptrdiff_t(i) - leak->lag - std::ptrdiff_t(k);
            // The source only moves further back as k grows, so nothing usable follows. A source
            // past the end, possible with a negative lag, is merely skipped, since a larger k may
            // bring it back in range.
            if (source < 0) break;
            if (source < std::ptrdiff_t(count))
                leaked = std::max(leaked, systemLevel[std::size_t(source)] + leak->gain - echoFadeDb * double(k));
        }
        own[i] = microphoneLevel[i] - leaked >= ownAboveLeak;
    }
    return own;
}

std::vector<Side> sides(const Track& microphone, const Track& system) {
    const std::size_t count = std::max(microphone.envelope.size(), system.envelope.size());
    const std::vector<bool> own = ownVoice(microphone, system, count);
    const std::vector<Sound> onMicrophone = sounds(microphone, count);
    const std::vector<Sound> onSystem = sounds(system, count);
    const std::vector<double> microphoneLevel = paddedLevels(microphone.envelope, count);
    const std::vector<double> systemLevel = paddedLevels(system.envelope, count);
    std::vector<Side> out(count, Side::nobody);
    for (std::size_t i = 0; i < count; ++i) {
        // A voice on the microphone that the leak explains does not count here: such a window goes
        // to the other side if the system track still carries a voice, and otherwise to a tone or
        // nobody.
        const bool user = own[i];
        const bool others = onSystem[i] == Sound::voice;
        if (user && others) {
            const double louder = microphoneLevel[i] - systemLevel[i];
            // A microphone at -25 dB against a system track at -32 is 7 louder and makes it the
            // owner's; at -30 the lead is only 2 and the window is both.
            out[i] = louder >= louderByAtLeast ? Side::owner : louder <= -louderByAtLeast ? Side::other : Side::both;
        }
        else if (user)
            out[i] = Side::owner;
        else if (others)
            out[i] = Side::other;
        else if (onMicrophone[i] == Sound::tone || onSystem[i] == Sound::tone)
            out[i] = Side::tone;
    }
    // Has to run last, since it needs the finished sides of the neighbouring windows.
    bridgeAndHold(out);
    return out;
}

} // namespace sorvel::meetings::MeetingTrackActivity
