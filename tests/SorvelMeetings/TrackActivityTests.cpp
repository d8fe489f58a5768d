#include "SorvelMeetings/MeetingOwnerSpeakerDetector.h"
#include "SorvelMeetings/MeetingTrackActivity.h"
#include "SorvelMeetings/MeetingTrackTones.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

// Who sounds in each window of the two tracks, on envelopes whose every window's mean square is
// set exactly: each threshold is shown from both sides by a small nudge.
namespace {

using namespace sorvel::meetings;
namespace Activity = MeetingTrackActivity;
using Activity::Side;
using Activity::Sound;

constexpr double window = MeetingOwnerSpeakerDetector::windowSeconds;

std::size_t at(double seconds) {
    return std::size_t(std::lround(seconds / window));
}

double meanSquare(double decibels) {
    return std::pow(10.0, decibels / 10);
}

// A track's envelope: its background's level everywhere (nothing: silence), and stretches at
// their own levels added to it, as a voice over a fan adds its sound to the fan's.
struct Stretch {
    double start = 0;
    double end = 0;
    double level = 0;
};

std::vector<double> envelope(double seconds, std::optional<double> background, const std::vector<Stretch>& stretches) {
    std::vector<double> out(at(seconds), background ? meanSquare(*background) : 0.0);
    for (const Stretch& stretch : stretches)
        for (std::size_t i = at(stretch.start); i < at(stretch.end) && i < out.size(); ++i)
            out[i] += meanSquare(stretch.level);
    return out;
}

// Tone shares as MeetingTrackTones gives them: a voice's (0.6 with its vowels at 0.95 every
// fifth window), a tone's (0.99) over the stretches marked, nothing sounding elsewhere.
std::vector<double> shares(std::size_t count, const std::vector<Stretch>& stretches, double value) {
    std::vector<double> out(count, -1);
    for (const Stretch& stretch : stretches)
        for (std::size_t i = at(stretch.start); i < at(stretch.end) && i < out.size(); ++i)
            out[i] = value < 0 ? (i % 5 == 0 ? 0.95 : 0.6) : value;
    return out;
}

// The side that holds most of the windows of [start, end).
Side mostly(const std::vector<Side>& sides, double start, double end) {
    std::map<Side, int> counts;
    for (std::size_t i = at(start); i < at(end) && i < sides.size(); ++i)
        ++counts[sides[i]];
    Side best = Side::nobody;
    int most = -1;
    for (const auto& [side, count] : counts)
        if (count > most) {
            best = side;
            most = count;
        }
    return best;
}

const char* nameOf(Side side) {
    switch (side) {
    case Side::nobody:
        return "nobody";
    case Side::owner:
        return "owner";
    case Side::other:
        return "other";
    case Side::tone:
        return "tone";
    case Side::both:
        return "both";
    }
    return "?";
}

// The line's level over each floor: 1 dB above the line is a voice, 1 dB under it the
// background's own, over silence, a fan at -45 dBFS and music at -24 dBFS.
TEST(MeetingTrackActivity, ATrackCarriesAVoiceWhereItRisesTwelveDecibelsOverItsOwnFloor) {
    for (const std::optional<double> background : {std::optional<double>{}, std::optional<double>{-45.0}, std::optional<double>{-24.0}}) {
        const double floor = background.value_or(10 * std::log10(MeetingOwnerSpeakerDetector::levelFloor));
        for (const double nudge : {-1.0, 1.0}) {
            SCOPED_TRACE(testing::Message() << "floor " << floor << " dB, " << nudge << " dB from the line");
            // The stretch's own level that, added to the background, stands that far over it.
            const double rise = Activity::voiceAboveFloor + nudge;
            const double level = 10 * std::log10(meanSquare(floor + rise) - meanSquare(floor));
            const Activity::Track track{envelope(20, background, {{8, 10, level}}), {}};
            const std::vector<Sound> sounds = Activity::sounds(track, track.envelope.size());
            EXPECT_EQ(sounds[at(9)], nudge > 0 ? Sound::voice : Sound::background);
            EXPECT_EQ(sounds[at(4)], Sound::background);
        }
    }
}

// A background that starts or stops (music from another application, a fan, the feed of the
// recording) is judged against its own level on the side where it plays: neither its start nor
// its end is a voice, while a voice over it is one.
TEST(MeetingTrackActivity, ABackgroundThatStartsOrStopsIsNotAVoiceWhereItDoes) {
    for (const double level : {-40.0, -24.0}) {
        SCOPED_TRACE(level);
        std::vector<double> music = envelope(40, std::nullopt, {{1, 30, level}, {12, 14, level + 20}});
        const std::vector<Sound> sounds = Activity::sounds({music, {}}, music.size());
        for (const double second : {1.2, 2.0, 5.0, 20.0, 28.0, 29.8})
            EXPECT_EQ(sounds[at(second)], Sound::background) << second;
        EXPECT_EQ(sounds[at(13)], Sound::voice);
    }
}

// Where both tracks carry a voice, the one louder by 6 dB holds the window: 1 dB either side of
// that line on each side, and between them neither. The other side speaks alone too, as in a
// call, so that nothing of the microphone's is taken for her voice heard again by it.
TEST(MeetingTrackActivity, WhereBothTracksCarryAVoiceTheOneLouderBySixDecibelsHoldsIt) {
    const struct {
        double louder; // the microphone over the system track, dB
        Side expected;
    } cases[] = {
        {Activity::louderByAtLeast + 1, Side::owner},
        {Activity::louderByAtLeast - 1, Side::both},
        {0, Side::both},
        {-Activity::louderByAtLeast + 1, Side::both},
        {-Activity::louderByAtLeast - 1, Side::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.louder);
        const Activity::Track microphone{envelope(20, std::nullopt, {{8, 10, -30 + c.louder}}), {}};
        const Activity::Track system{envelope(20, std::nullopt, {{8, 10, -30}, {12, 18, -30}}), {}};
        const std::vector<Side> sides = Activity::sides(microphone, system);
        EXPECT_EQ(mostly(sides, 8, 10), c.expected) << nameOf(mostly(sides, 8, 10));
    }
}

// Where only one track carries a voice it is that side's, whatever stays at its floor on the
// other: a fan on the microphone, music on the system track, or both; a tone alone is nobody's.
TEST(MeetingTrackActivity, AVoiceOnOneTrackIsItsSidesWhateverElsePlaysAndATonesIsNobodys) {
    const std::vector<Stretch> user = {{3, 5.5, -26}, {9, 9.4, -26}, {14, 16, -26}};
    const std::vector<Stretch> others = {{6.5, 8.5, -30}, {10.5, 13, -30}};
    const std::vector<Stretch> tones = {{0, 2.5, -20}, {17, 17.5, -22}};
    for (const std::optional<double> fan : {std::optional<double>{}, std::optional<double>{-45.0}}) {
        for (const std::optional<double> music : {std::optional<double>{}, std::optional<double>{-50.0}}) {
            SCOPED_TRACE(testing::Message() << "fan " << fan.value_or(0) << ", music " << music.value_or(0));
            std::vector<Stretch> played = others;
            played.insert(played.end(), tones.begin(), tones.end());
            Activity::Track microphone{envelope(20, fan, user), shares(at(20), user, -1)};
            Activity::Track system{envelope(20, music, played), shares(at(20), others, -1)};
            for (const Stretch& tone : tones)
                for (std::size_t i = at(tone.start); i < at(tone.end); ++i)
                    system.toneShares[i] = 0.99;
            const std::vector<Side> sides = Activity::sides(microphone, system);
            for (const Stretch& line : user)
                EXPECT_EQ(mostly(sides, line.start, line.end), Side::owner) << line.start;
            for (const Stretch& line : others)
                EXPECT_EQ(mostly(sides, line.start, line.end), Side::other) << line.start;
            for (const Stretch& tone : tones)
                EXPECT_EQ(mostly(sides, tone.start, tone.end), Side::tone) << tone.start;
            EXPECT_EQ(mostly(sides, 18.2, 20), Side::nobody);
        }
    }
}

// A stretch is a tone when its lower quartile of shares reaches the tone line: a chime 0.02 over
// it is one, and a voice whose vowels stand far over it while its other sounds stay 0.02 under
// it is not.
TEST(MeetingTrackActivity, AStretchIsAToneWhenNearlyAllItsFramesKeepToAFewPeaks) {
    const double line = MeetingTrackTones::toneShareAtLeast;
    const struct {
        const char* name;
        double vowels;  // the share of every other window
        double between; // the share of the rest
        Sound expected;
    } cases[] = {
        {"a chime", line + 0.02, line + 0.02, Sound::tone},
        {"a voice's tonal vowels", 1.0, line - 0.02, Sound::voice},
        {"a voice", 0.8, 0.5, Sound::voice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Activity::Track track{envelope(10, std::nullopt, {{4, 6, -20}}), std::vector<double>(at(10), -1)};
        for (std::size_t i = at(4); i < at(6); ++i)
            track.toneShares[i] = i % 2 ? c.vowels : c.between;
        const std::vector<Sound> sounds = Activity::sounds(track, track.envelope.size());
        EXPECT_EQ(sounds[at(5)], c.expected);
    }
    // Five sounding windows: the second lowest.
    const std::vector<double> shares = {-1, 0.5, 0.9, 0.95, 1.0, 0.97, -1};
    EXPECT_EQ(Activity::toneShare(shares, 0, shares.size()), 0.9);
    EXPECT_EQ(Activity::toneShare(shares, 0, 1), std::nullopt);
}

// A pause of one side shorter than 0.6 s between two of its stretches is still its own, a
// longer one is nobody's.
TEST(MeetingTrackActivity, APauseOfOneSideShorterThanBridgedPauseIsItsOwn) {
    for (const double nudge : {-0.1, 0.1}) {
        SCOPED_TRACE(nudge);
        // The pause between the stretches as the levels hold it: each end spreads by half the
        // smoothing, less the window itself.
        const double pause = Activity::bridgedPause + nudge + (Activity::smoothingSeconds - window);
        const Activity::Track microphone{envelope(20, std::nullopt, {{5, 8, -26}, {8 + pause, 11, -26}}), {}};
        const Activity::Track system{envelope(20, std::nullopt, {{14, 16, -30}}), {}};
        const std::vector<Side> sides = Activity::sides(microphone, system);
        EXPECT_EQ(sides[at(8 + pause / 2)], nudge < 0 ? Side::owner : Side::nobody);
    }
}

} // namespace
