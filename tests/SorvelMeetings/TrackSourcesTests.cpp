#include "SessionTracks.h"
#include "SorvelMeetings/MeetingOwnerSpeakerDetector.h"
#include "SorvelMeetings/MeetingTrackSources.h"
#include "SorvelRecorder/RecordingTrackKind.h"
#include "SorvelWhisper/AudioDecoder.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

// Which of a call's sounds its lines are decoded from: the mix, except a line said over the other
// side's and the line under it, which come from their own tracks.
namespace sorvel_track_sources_tests {

using namespace sorvel;
namespace MeetingOwnerSpeakerDetector = sorvel::meetings::MeetingOwnerSpeakerDetector;
namespace MeetingTrackSources = sorvel::meetings::MeetingTrackSources;
using test::Burst;
using Span = MeetingTrackSources::Span;

constexpr double window = MeetingOwnerSpeakerDetector::windowSeconds;
constexpr double rate = whisper::AudioDecoder::sampleRate;

std::size_t at(double seconds) {
    return std::size_t(std::lround(seconds / window));
}

std::vector<bool> voiced(double seconds, const std::vector<std::pair<double, double>>& stretches) {
    std::vector<bool> out(at(seconds), false);
    for (const auto& [from, to] : stretches)
        for (std::size_t i = at(from); i < at(to); ++i)
            out[i] = true;
    return out;
}

// A side's lines are its voice joined across a line's pauses; only those where both sides speak
// long enough are said over the other's.
TEST(TrackSources, ALineIsSaidOverTheOthersWhenBothSpeakLongEnoughWithinIt) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> side;
        std::vector<std::pair<double, double>> other;
        std::vector<std::pair<double, double>> expected;
    };
    const double pause = MeetingTrackSources::linePauseSeconds;
    const double least = MeetingTrackSources::overlapAtLeastSeconds;
    const std::vector<Case> cases = {
        {"one after the other", {{1, 3}}, {{3.2, 5}}, {}},
        {"an overlap of a second", {{1, 4}}, {{3, 6}}, {{1, 4}}},
        {"an overlap just long enough", {{1, 4}}, {{4 - least, 6}}, {{1, 4}}},
        {"an overlap too short", {{1, 4}}, {{4 - least + 2 * window, 6}}, {}},
        {"an interruption in the middle", {{1, 6}}, {{3, 3.6}}, {{1, 6}}},
        {"the line's own pause is bridged", {{1, 2}, {2 + pause - 2 * window, 4}}, {{3, 5}}, {{1, 4}}},
        {"a longer pause ends the line",
         {{1, 2}, {2 + pause + 2 * window, 4}},
         {{3, 5}},
         {{2 + pause + 2 * window, 4}}},
        {"only the line said over", {{1, 2}, {5, 7}}, {{6, 8}}, {{5, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Span> expected;
        for (const auto& [from, to] : c.expected)
            expected.emplace_back(at(from), at(to));
        EXPECT_EQ(MeetingTrackSources::saidOver(voiced(10, c.side), voiced(10, c.other)), expected);
    }
}

double rms(const std::vector<float>& samples, double from, double to) {
    double sum = 0;
    const auto first = std::size_t(from * rate);
    const auto last = std::min(samples.size(), std::size_t(to * rate));
    for (std::size_t i = first; i < last; ++i)
        sum += double(samples[i]) * samples[i];
    return last > first ? std::sqrt(sum / double(last - first)) : 0;
}

bool within(double t, const std::vector<whisper::TranscriptionSpan>& spans) {
    return std::any_of(spans.begin(), spans.end(),
                       [t](const auto& span) { return t >= span.start && t < span.end; });
}

// A session's two tracks written as capture writes them, and its mix handed in as the worker has
// decoded it.
class TrackSourcesOfSession : public ::testing::Test {
protected:
    std::optional<std::vector<whisper::WhisperBatchTranscription::Source>>
    sourcesOf(const std::vector<Burst>& microphone, const std::vector<Burst>& system) {
        const QDir session(folder.path());
        test::writeMicrophoneTrack(
            session.filePath(recorder::standardFileName(recorder::RecordingTrackKind::microphone)), seconds,
            microphone);
        test::writeSystemTrack(
            session.filePath(recorder::standardFileName(recorder::RecordingTrackKind::system)), seconds,
            system);
        mix.assign(std::size_t(seconds * rate), 0.25F);
        return MeetingTrackSources::of(
            session.filePath(recorder::standardFileName(recorder::RecordingTrackKind::mixed)), mix);
    }

    static constexpr double seconds = 12;
    QTemporaryDir folder;
    std::vector<float> mix;
};

TEST_F(TrackSourcesOfSession, ACallWhoseSidesNeverSpeakAtOnceIsDecodedFromItsMix) {
    struct Case {
        const char* name;
        std::vector<Burst> microphone;
        std::vector<Burst> system;
    };
    // Her lines heard again by the microphone 40 ms late and 18 dB fainter, with no headset.
    const auto leaked = [](double start, double end) {
        return Burst{start + 0.04, end + 0.04, 0.1 * std::pow(10.0, -18.0 / 20)};
    };
    const std::vector<Case> cases = {
        {"one after the other", {{1, 3, 0.1}, {7, 9, 0.1}}, {{4, 6, 0.1}}},
        {"her voice leaking into the microphone",
         {{1, 3, 0.1}, leaked(4, 6), leaked(7, 9)},
         {{4, 6, 0.1}, {7, 9, 0.1}}},
        {"nobody speaking", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(sourcesOf(c.microphone, c.system).has_value());
    }
}

TEST_F(TrackSourcesOfSession, LinesSaidOverEachOtherComeFromTheirTracksAndTheMixGivesWayThere) {
    // The user speaks 1–4 s, she answers over the end of it 3–6 s; the user's later line is alone.
    const auto sources = sourcesOf({{1, 4, 0.1}, {8, 10, 0.1}}, {{3, 6, 0.1}});
    ASSERT_TRUE(sources.has_value());
    ASSERT_EQ(sources->size(), 3U);
    const auto& microphone = (*sources)[0];
    const auto& system = (*sources)[1];
    const auto& mixed = (*sources)[2];
    EXPECT_EQ(microphone.track, QStringLiteral("microphone"));
    EXPECT_EQ(system.track, QStringLiteral("system"));
    EXPECT_FALSE(mixed.track.has_value());

    // Each track heard in its line said over the other, silent elsewhere: the user's later line
    // is the mix's.
    EXPECT_GT(rms(microphone.samples, 1.5, 3.5), 0.05);
    EXPECT_EQ(rms(microphone.samples, 8, 10), 0);
    EXPECT_GT(rms(system.samples, 3.5, 5.5), 0.05);
    EXPECT_EQ(rms(system.samples, 0, 2.5), 0);
    EXPECT_EQ(rms(system.samples, 7, seconds), 0);

    // A word is one source's: the user's within their line, hers within hers, the mix's elsewhere.
    for (const double t : {0.5, 2.0, 3.5, 5.0, 7.0, 9.0}) {
        SCOPED_TRACE(t);
        const bool user = t > 1 && t < 4;
        const bool hers = t > 3 && t < 6;
        EXPECT_EQ(within(t, microphone.wordsOnlyIn), user);
        EXPECT_EQ(within(t, system.wordsOnlyIn), hers);
        EXPECT_EQ(within(t, mixed.wordsNotIn), user || hers);
    }
    // The mix is decoded as it came, all of it: one window's length is one pass.
    EXPECT_EQ(mixed.samples, std::vector<float>(std::size_t(seconds * rate), 0.25F));
    EXPECT_EQ(mixed.spans, (std::vector<Span>{{0, std::size_t(seconds * rate)}}));
}

} // namespace sorvel_track_sources_tests
