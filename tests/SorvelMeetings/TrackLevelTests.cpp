#include "NotFinite.h"
#include "SessionTracks.h"
#include "SorvelMeetings/MeetingOwnerSpeakerDetector.h"
#include "SorvelMeetings/MeetingTrackSpeakerSplitter.h"
#include "SorvelMeetings/MeetingTrackTones.h"
#include "SpeakerFixture.h"
#include "support/Tone.h"
#include "SorvelRecorder/AudioFileReader.h"
#include "SorvelRecorder/CafFile.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using namespace sorvel::meetings;
using sorvel::test::Burst;
using Span = MeetingDiarizationSegment;
namespace Detector = MeetingOwnerSpeakerDetector;
namespace Splitter = MeetingTrackSpeakerSplitter;
namespace Tones = MeetingTrackTones;

using sorvel::test::infinity;
using sorvel::test::nan;

// The amplitude whose alternating samples have the level in dB; 0 for silence.
double amplitudeFor(std::optional<double> decibels) {
    if (!decibels) return 0;
    return std::sqrt(std::max(0.0, std::pow(10.0, *decibels / 10) - Detector::levelFloor));
}

// The level the detector sees for samples of that amplitude as the file stores them.
double levelOf(double amplitude) {
    const double square = double(float(amplitude)) * double(float(amplitude));
    return 10 * std::log10(square + Detector::levelFloor);
}

// One span with the levels of its sound on each track (nothing: silence).
struct Voice {
    QString speaker;
    double start = 0;
    double end = 0;
    std::optional<double> microphone;
    std::optional<double> system;
};

class TrackLevelTest : public sorvel::test::HomeTest {
protected:
    QString file(const QString& name) const { return QDir(home.path()).filePath(name); }

    // Both tracks as float CAF, so every level is exact: each voice's sound starts 0.1 s before its
    // span and ends 0.1 s after it, covering the windows of the span's edges.
    void writeTracks(const std::vector<Voice>& voices, double seconds = 12) {
        std::vector<Burst> microphone;
        std::vector<Burst> system;
        for (const auto& voice : voices) {
            microphone.push_back({voice.start - 0.1, voice.end + 0.1, amplitudeFor(voice.microphone)});
            system.push_back({voice.start - 0.1, voice.end + 0.1, amplitudeFor(voice.system)});
        }
        sorvel::test::writeMicrophoneTrack(microphonePath, seconds, microphone);
        sorvel::test::writeMicrophoneTrack(systemPath, seconds, system);
    }

    static std::vector<Span> spansOf(const std::vector<Voice>& voices) {
        std::vector<Span> spans;
        for (const auto& voice : voices)
            spans.emplace_back(voice.speaker, voice.start, voice.end);
        return spans;
    }

    QString microphonePath = file(QStringLiteral("microphone.caf"));
    QString systemPath = file(QStringLiteral("system.caf"));
};

TEST(MeetingTrackLevels, LevelsCoverEveryWindowASpanTouchesAndNeverReadOutside) {
    std::vector<double> envelope(100);
    for (size_t i = 0; i < envelope.size(); ++i)
        envelope[i] = double(i);
    auto level = [](double mean) { return 10 * std::log10(mean + Detector::levelFloor); };
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> spans;
        std::optional<double> expected;
    } cases[] = {
        {"1.00 to 1.50 s covers windows 50 to 75", {{1.0, 1.5}}, level(62.5)},
        {"under one window covers its start's window", {{1.0, 1.005}}, level(50)},
        {"a zero-length span covers nothing", {{1.0, 1.0}}, std::nullopt},
        {"a reversed span covers nothing", {{1.5, 1.0}}, std::nullopt},
        {"beyond the audio", {{5, 6}}, std::nullopt},
        {"far beyond any integer", {{1e300, 1e301}}, std::nullopt},
        {"before the start is clamped to window 0", {{-0.5, 0.02}}, level(0.5)},
        {"everything", {{-1e300, 1e300}}, level(49.5)},
        {"times that are not finite are skipped",
         {{nan, 1}, {0, infinity}, {-infinity, 1}, {1.0, 1.005}},
         level(50)},
        {"a window covered twice counts twice", {{0, 0.02}, {0.02, 0.04}}, level(1)},
        {"the end's window is inside the envelope", {{1.98, 1.99}}, level(99)},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto measured = Detector::meanLevel(envelope, c.spans);
        ASSERT_EQ(measured.has_value(), c.expected.has_value());
        if (measured) {
            EXPECT_DOUBLE_EQ(*measured, *c.expected);
        }
    }
    EXPECT_EQ(Detector::meanLevel(std::vector<double>(10, 0.0), {{0, 0.1}}), -90.0);
    EXPECT_EQ(Detector::meanLevel({}, {{0, 1}}), std::nullopt);
}

TEST_F(TrackLevelTest, EnvelopesHoldOneMeanSquarePerTwentyMillisecondsOfTheFilesOwnFormat) {
    // 1.01 s at 48 kHz: 50 windows of 960 frames and a last one of 480.
    sorvel::test::writeMicrophoneTrack(microphonePath, 1.01, {{0, 0.5, 0.5}, {0.5, 2, 0.25}});
    const auto mono = Detector::envelope(microphonePath);
    ASSERT_TRUE(mono);
    ASSERT_EQ(mono->size(), 51u);
    EXPECT_DOUBLE_EQ(mono->front(), 0.25);
    EXPECT_DOUBLE_EQ((*mono)[24], 0.25);
    EXPECT_DOUBLE_EQ((*mono)[25], 0.0625);
    EXPECT_DOUBLE_EQ(mono->back(), 0.0625);

    // 44.1 kHz stereo, one channel silent: 882-frame windows, the mean over both channels.
    {
        sorvel::recorder::CafFile stereo(file("stereo.caf"),
                                         sorvel::recorder::AudioFormat::standard(44100, 2));
        sorvel::recorder::PcmBuffer buffer(sorvel::recorder::AudioFormat::standard(44100, 2), 44100);
        buffer.setFrameLength(44100);
        for (int f = 0; f < 44100; ++f) {
            buffer.plane(0)[f] = f % 2 ? -0.5f : 0.5f;
            buffer.plane(1)[f] = 0;
        }
        stereo.write(buffer);
    }
    const auto both = Detector::envelope(file("stereo.caf"));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->size(), 50u);
    EXPECT_DOUBLE_EQ(both->back(), 0.125);

    QFile text(file("notes.caf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio at all");
    text.close();
    sorvel::test::writeMicrophoneTrack(file("empty.caf"), 0, {});
    for (const QString& path : {file("missing.caf"), file("notes.caf"), file("empty.caf"), home.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(Detector::envelope(path), std::nullopt);
    }
}

// The system track is AAC, whose coder primes and pads; capture's writer leaves the priming out.
// Whatever remains must not move its envelope against the microphone's.
TEST_F(TrackLevelTest, TheSystemTracksCoderDelayMovesItsEnvelopeByLessThanAWindow) {
    const std::vector<Burst> bursts = {
        {1.0, 1.5, 0.3, 440}, {2.3, 2.9, 0.3, 620}, {4.0, 4.2, 0.3, 880}, {6.01, 6.53, 0.3, 300}};
    sorvel::test::writeMicrophoneTrack(microphonePath, 8, bursts);
    sorvel::test::writeSystemTrack(file("system.m4a"), 8, bursts);
    const auto microphone = Detector::envelope(microphonePath);
    const auto system = Detector::envelope(file("system.m4a"));
    ASSERT_TRUE(microphone && system);
    EXPECT_NEAR(double(system->size()), double(microphone->size()), 1);

    // The lag of the best match between the envelopes' logarithms.
    auto mismatch = [&](int lag) {
        double sum = 0;
        for (int i = 10; i + 10 < int(microphone->size()); ++i)
            sum += std::abs(
                std::log10((*microphone)[size_t(i)] + 1e-9) -
                std::log10((*system)[size_t(std::clamp(i + lag, 0, int(system->size()) - 1))] + 1e-9));
        return sum;
    };
    int best = 0;
    for (int lag = -5; lag <= 5; ++lag)
        if (mismatch(lag) < mismatch(best)) best = lag;
    EXPECT_EQ(best, 0);

    // The sample offset of each burst's onset, system minus microphone.
    const auto micSamples = sorvel::recorder::AudioFileReader::readAll(microphonePath);
    const auto sysSamples = sorvel::recorder::AudioFileReader::readAll(
        file("system.m4a"), sorvel::recorder::AudioFormat::standard(48000, 1));
    auto onset = [](const sorvel::recorder::PcmBuffer& samples, double from) {
        for (auto f = int64_t(from * 48000); f < samples.frameLength(); ++f)
            if (std::abs(samples.plane(0)[f]) > 0.02f) return f;
        return int64_t(-1);
    };
    for (const auto& burst : bursts) {
        const int64_t offset = onset(*sysSamples, burst.start - 0.1) - onset(*micSamples, burst.start - 0.1);
        std::cout << "system track onset offset at " << burst.start << " s: " << offset << " frames ("
                  << offset / 48.0 << " ms)\n";
        EXPECT_LT(std::abs(offset), 960) << burst.start;
    }
}

TEST_F(TrackLevelTest, TheDetectorNamesTheUserOnlyByAClearMargin) {
    const struct {
        const char* name;
        std::vector<Voice> voices;
        std::optional<QString> expected;
    } cases[] = {
        {"a lone speaker over a silent system track",
         {{"A", 1, 2, -20, std::nullopt}, {"A", 4, 5, -25, std::nullopt}},
         QStringLiteral("A")},
        {"a lone speaker with the system track at -50 dB", {{"A", 1, 2, -20, -50}}, std::nullopt},
        {"a lone speaker with the system track just under -60 dB",
         {{"A", 1, 2, -20, -60.01}},
         QStringLiteral("A")},
        {"a lone speaker with the system track just over -60 dB", {{"A", 1, 2, -20, -59.99}}, std::nullopt},
        {"margins 20 and 5", {{"A", 1, 2, -20, -40}, {"B", 4, 5, -35, -40}}, QStringLiteral("A")},
        {"margins 20 and 14", {{"A", 1, 2, -20, -40}, {"B", 4, 5, -26, -40}}, std::nullopt},
        {"a winning margin a hair over 8 dB",
         {{"B", 1, 2, -20, -40}, {"A", 4, 5, -28.001, -40}},
         QStringLiteral("B")},
        {"a winning margin a hair under 8 dB",
         {{"B", 1, 2, -20, -40}, {"A", 4, 5, -27.999, -40}},
         std::nullopt},
        {"three speakers, the runner-up decides",
         {{"A", 1, 2, -30, -20}, {"B", 4, 5, -20, -40}, {"C", 7, 8, -25, -30}},
         QStringLiteral("B")},
        {"a speaker beyond the audio is left out",
         {{"A", 1, 2, -20, std::nullopt}, {"B", 40, 41, {}, {}}},
         QStringLiteral("A")},
        {"a speaker of zero-length spans is left out",
         {{"A", 1, 2, -20, std::nullopt}, {"B", 5, 5, -90, -10}},
         QStringLiteral("A")},
        {"every span beyond the audio", {{"A", 40, 41, {}, {}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTracks(c.voices);
        EXPECT_EQ(Detector::detect(microphonePath, systemPath, spansOf(c.voices)), c.expected);
    }
    // The edges above are as the files hold them.
    const double over = (levelOf(amplitudeFor(-20)) - levelOf(amplitudeFor(-40))) -
                        (levelOf(amplitudeFor(-28.001)) - levelOf(amplitudeFor(-40)));
    const double under = (levelOf(amplitudeFor(-20)) - levelOf(amplitudeFor(-40))) -
                         (levelOf(amplitudeFor(-27.999)) - levelOf(amplitudeFor(-40)));
    EXPECT_GT(over, Detector::winningMargin);
    EXPECT_LT(under, Detector::winningMargin);

    EXPECT_EQ(Detector::detect(microphonePath, systemPath, {}), std::nullopt);
    EXPECT_EQ(Detector::detect(file("missing.caf"), systemPath, {{"A", 1, 2}}), std::nullopt);
    EXPECT_EQ(Detector::detect(microphonePath, file("missing.caf"), {{"A", 1, 2}}), std::nullopt);
}

TEST_F(TrackLevelTest, TheSplitterRelabelsClearlyLouderMicrophoneSpansWhenOthersAreClearlyQuieter) {
    const QString owner = Splitter::ownerSpeaker;
    const struct {
        const char* name;
        std::vector<Voice> voices;
        // The relabelled speakers, or nothing when no result is given.
        std::optional<QStringList> expected;
    } cases[] = {
        {"+10, -10 and +2 dB",
         {{"s1", 1, 2, -20, -30}, {"s2", 4, 5, -30, -20}, {"s1", 7, 8, -28, -30}},
         QStringList{owner, "s2", "s1"}},
        {"+10 and +3 dB only", {{"s1", 1, 2, -20, -30}, {"s2", 4, 5, -27, -30}}, std::nullopt},
        {"-10 dB only", {{"s1", 1, 2, -30, -20}}, std::nullopt},
        {"a hair over +6 and under -6 dB",
         {{"s1", 1, 2, -23.999, -30}, {"s2", 4, 5, -36.001, -30}},
         QStringList{owner, "s2"}},
        {"a hair under +6 dB", {{"s1", 1, 2, -24.001, -30}, {"s2", 4, 5, -40, -30}}, std::nullopt},
        {"a hair over -6 dB", {{"s1", 1, 2, -10, -30}, {"s2", 4, 5, -35.999, -30}}, std::nullopt},
        {"a zero-length span stays as it is",
         {{"s1", 1, 2, -10, -30}, {"s2", 4, 5, -30, -10}, {"s3", 7, 7, -10, std::nullopt}},
         QStringList{owner, "s2", "s3"}},
        {"both tracks silent over a span",
         {{"s1", 1, 2, -10, -30}, {"s2", 4, 5, -30, -10}, {"s3", 7, 8, std::nullopt, std::nullopt}},
         QStringList{owner, "s2", "s3"}},
        {"a span beyond the audio stays as it is",
         {{"s1", 1, 2, -10, -30}, {"s2", 4, 5, -30, -10}, {"s1", 50, 51, {}, {}}},
         QStringList{owner, "s2", "s1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTracks(c.voices);
        const auto spans = spansOf(c.voices);
        const auto result = Splitter::relabelled(spans, microphonePath, systemPath);
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (!result) continue;
        EXPECT_EQ(result->ownerSpeaker, owner);
        ASSERT_EQ(result->segments.size(), spans.size());
        QStringList speakers;
        for (size_t i = 0; i < spans.size(); ++i) {
            speakers << result->segments[i].speaker;
            EXPECT_EQ(result->segments[i].start, spans[i].start);
            EXPECT_EQ(result->segments[i].end, spans[i].end);
        }
        EXPECT_EQ(speakers, *c.expected);
    }
    EXPECT_GT(levelOf(amplitudeFor(-23.999)) - levelOf(amplitudeFor(-30)), Splitter::minimumMarginDecibels);
    EXPECT_LT(levelOf(amplitudeFor(-24.001)) - levelOf(amplitudeFor(-30)), Splitter::minimumMarginDecibels);
    EXPECT_LT(levelOf(amplitudeFor(-36.001)) - levelOf(amplitudeFor(-30)), -Splitter::minimumMarginDecibels);
    EXPECT_GT(levelOf(amplitudeFor(-35.999)) - levelOf(amplitudeFor(-30)), -Splitter::minimumMarginDecibels);

    const std::vector<Span> spans = {{"s1", 1, 2}, {"s2", 4, 5}};
    EXPECT_EQ(Splitter::relabelled({}, microphonePath, systemPath), std::nullopt);
    EXPECT_EQ(Splitter::relabelled(spans, file("missing.caf"), systemPath), std::nullopt);
    EXPECT_EQ(Splitter::relabelled(spans, microphonePath, home.path()), std::nullopt);
}

// As capture writes a call: the user on the microphone with the other side faintly in the room,
// the other side on the system track in AAC.
TEST_F(TrackLevelTest, ARecordedCallSplitsAndDetectsFromCapturesOwnFormats) {
    const std::vector<Span> spans = {
        {"speaker_0", 0.5, 2.5}, {"speaker_1", 3.0, 5.0}, {"speaker_0", 5.5, 7.0}, {"speaker_1", 7.5, 9.5}};
    std::vector<Burst> microphone;
    std::vector<Burst> system;
    for (const auto& span : spans) {
        const bool user = span.speaker == QLatin1String("speaker_0");
        // Voices as broad noises: a sine would be a tone, which is nobody's speech.
        microphone.push_back({span.start, span.end, user ? 0.3 : 0.01, 0});
        if (!user) system.push_back({span.start, span.end, 0.25, 0});
    }
    sorvel::test::writeMicrophoneTrack(microphonePath, 10, microphone);
    sorvel::test::writeSystemTrack(file("system.m4a"), 10, system);

    const auto result = Splitter::relabelled(spans, microphonePath, file("system.m4a"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->segments, (std::vector<Span>{{Splitter::ownerSpeaker, 0.5, 2.5},
                                                   {"speaker_1", 3.0, 5.0},
                                                   {Splitter::ownerSpeaker, 5.5, 7.0},
                                                   {"speaker_1", 7.5, 9.5}}));
    EXPECT_EQ(Detector::detect(microphonePath, file("system.m4a"), spans), QStringLiteral("speaker_0"));
}

// A browser-like call: the ringtone on a stream of its own before the first word, then the user on
// the microphone and the other side on the system track, a notification while the user speaks.
// The ringtone's span is nobody's and goes, the user's span under the notification is the user's,
// and it holds with the tones a little longer, shorter, louder and quieter, with the ringtone's
// echo in the room, and with a notification over the other side, whose span stays hers.
TEST_F(TrackLevelTest, TonesOnTheSystemTrackAreNobodysSpeechAndTheUsersLineUnderOneStaysTheUsers) {
    const QString owner = Splitter::ownerSpeaker;
    const struct {
        const char* name;
        double ring;          // the ringtone's length, s
        double ringLevel;     // its amplitude
        double chime;         // the notification's length, s
        double chimeLevel;    // its amplitude
        double echo;          // the ringtone's amplitude on the microphone (the room's echo)
        bool overOtherSide;   // the notification over the other side's line instead of the user's
    } cases[] = {
        {"as heard", 3.0, 0.25, 0.5, 0.25, 0, false},
        {"a longer ringtone", 3.5, 0.25, 0.5, 0.25, 0, false},
        {"a shorter ringtone", 2.5, 0.25, 0.5, 0.25, 0, false},
        {"louder tones", 3.0, 0.5, 0.5, 0.5, 0, false},
        {"quieter tones", 3.0, 0.12, 0.5, 0.12, 0, false},
        {"a longer notification", 3.0, 0.25, 0.8, 0.25, 0, false},
        {"a shorter notification", 3.0, 0.25, 0.3, 0.25, 0, false},
        {"the ringtone's echo in the room", 3.0, 0.25, 0.5, 0.25, 0.02, false},
        {"the notification over the other side", 3.0, 0.25, 0.5, 0.25, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double talk = c.ring + 0.5;
        // The engine's spans: the ringtone, the user, the other side, the user again, the other
        // side again; the notification's line took a label of its own.
        const std::vector<Span> spans = {{"ring", 0.1, c.ring},
                                         {"s1", talk, talk + 3.3},
                                         {"s2", talk + 3.8, talk + 6.5},
                                         {"s3", talk + 7.0, talk + 9.7},
                                         {"s2", talk + 10.2, talk + 12.9}};
        const double chimeAt = c.overOtherSide ? spans[2].start + 1.0 : spans[1].start + 1.0;
        std::vector<Burst> microphone{{0, c.ring, c.echo, 520}};
        std::vector<Burst> system{{0, c.ring, c.ringLevel, 520}, {chimeAt, chimeAt + c.chime, c.chimeLevel, 880}};
        for (const Span& span : spans) {
            if (span.speaker == QLatin1String("ring")) continue;
            const bool user = span.speaker != QLatin1String("s2");
            (user ? microphone : system).push_back({span.start, span.end, 0.2, 0});
        }
        sorvel::test::writeMicrophoneTrack(microphonePath, talk + 14, microphone);
        sorvel::test::writeSystemTrack(file("system.m4a"), talk + 14, system);

        const auto result = Splitter::relabelled(spans, microphonePath, file("system.m4a"));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->segments, (std::vector<Span>{{owner, spans[1].start, spans[1].end},
                                                       spans[2],
                                                       {owner, spans[3].start, spans[3].end},
                                                       spans[4]}));
    }
}

// The tone judge's margin: tones, chimes and short melodies stand clear above its line, and every
// turn of two voices well below it.
TEST_F(TrackLevelTest, TonesStandClearAboveTheJudgesLineAndEveryTurnOfAVoiceBelowIt) {
    const struct {
        const char* name;
        std::vector<Burst> bursts;
    } tones[] = {
        {"a ringtone", {{0, 3, 0.25, 520}}},
        {"a quiet high chime", {{0, 0.5, 0.05, 1760}}},
        {"a chime of two partials", {{0, 0.5, 0.2, 880}, {0, 0.5, 0.1, 1760}}},
        {"a melody of four notes",
         {{0, 0.25, 0.2, 660}, {0.25, 0.5, 0.2, 880}, {0.5, 0.75, 0.2, 990}, {0.75, 1.0, 0.2, 660}}},
    };
    for (const auto& tone : tones) {
        SCOPED_TRACE(tone.name);
        sorvel::test::writeSystemTrack(file("tone.m4a"), 3.5, tone.bursts);
        const auto shares = Tones::peakShares(file("tone.m4a"));
        ASSERT_TRUE(shares);
        const auto share = Tones::medianShare(*shares, 0, tone.bursts.back().end);
        ASSERT_TRUE(share);
        std::cerr << tone.name << ": " << *share << '\n';
        EXPECT_GE(*share, Tones::toneShareAtLeast + 0.04);
    }
    const auto& conversation = sorvel::test::TwoVoiceRecording::conversation(60);
    const auto shares = Tones::peakShares(conversation.path);
    ASSERT_TRUE(shares);
    double highest[2] = {0, 0};
    for (const auto& turn : conversation.turns) {
        const auto share = Tones::medianShare(*shares, turn.start, turn.end);
        ASSERT_TRUE(share);
        highest[turn.voice] = std::max(highest[turn.voice], *share);
    }
    std::cerr << "the highest turn of each voice: " << highest[0] << ", " << highest[1] << '\n';
    for (const double share : highest)
        EXPECT_LE(share, Tones::toneShareAtLeast - 0.05);
    // Silence is judged nothing, and a file that is not audio gives no shares.
    sorvel::test::writeSystemTrack(file("quiet.m4a"), 2, {});
    const auto quiet = Tones::peakShares(file("quiet.m4a"));
    ASSERT_TRUE(quiet);
    EXPECT_EQ(Tones::medianShare(*quiet, 0, 2), std::nullopt);
    EXPECT_FALSE(Tones::isTone(*quiet, 0, 2));
    EXPECT_EQ(Tones::peakShares(home.path()), std::nullopt);
}

} // namespace
