#include "NotFinite.h"
#include "SessionTracks.h"
#include "SorvelMeetings/MeetingOwnerSpeakerDetector.h"
#include "SorvelMeetings/MeetingTrackSpeakerSplitter.h"
#include "SorvelMeetings/MeetingTrackTones.h"
#include "SpanPrinting.h"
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
#include <map>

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

// The amplitude of a noise burst at that level.
double amplitudeAt(double decibels) {
    return std::pow(10.0, decibels / 20);
}

// A line of the call: whose, and when.
struct Line {
    bool user = false;
    double start = 0;
    double end = 0;
};

// Lines taken in turn that far apart: the user's, hers, a one-word answer of the user's, hers, a
// one-word answer of hers, the user's.
std::vector<Line> linesApart(double gap) {
    const std::pair<bool, double> said[] = {{true, 3}, {false, 3}, {true, 0.4}, {false, 3}, {false, 0.4}, {true, 3}};
    std::vector<Line> lines;
    double at = 1;
    for (const auto& [user, seconds] : said) {
        lines.push_back({user, at, at + seconds});
        at += seconds + gap;
    }
    return lines;
}

// Fault mended: a span the engine drew over a line of each side was judged whole by its mean
// levels, so lines 2 to 4 s apart went to one side. Each span is cut where the louder track
// changes: every line of the user's is the user's, every line of hers is hers (the label that
// holds most of her voice, also where the engine gave her line a label of the user's or no span),
// with lines 4 s to 0.5 s apart, one-word answers, and her voice's echo in the room 25 dB under
// the system track.
TEST_F(TrackLevelTest, TheSplitterCutsASpanWhereTheLouderTrackChanges) {
    const QString owner = Splitter::ownerSpeaker;
    for (const double gap : {4.0, 2.0, 1.0, 0.5}) {
        for (const bool echo : {false, true}) {
            SCOPED_TRACE(testing::Message() << gap << " s apart" << (echo ? ", her echo in the room" : ""));
            const std::vector<Line> lines = linesApart(gap);
            std::vector<Burst> microphone;
            std::vector<Burst> system;
            for (const Line& line : lines) {
                (line.user ? microphone : system).push_back({line.start, line.end, amplitudeAt(-20), 0});
                if (!line.user && echo) microphone.push_back({line.start, line.end, amplitudeAt(-45), 0});
            }
            sorvel::test::writeMicrophoneTrack(microphonePath, lines.back().end + 2, microphone);
            sorvel::test::writeMicrophoneTrack(systemPath, lines.back().end + 2, system);
            // The engine joins each line of the user's to the next of hers; her one-word answer
            // has no span; the last line has its own.
            const std::vector<Span> spans = {{"s1", lines[0].start, lines[1].end},
                                             {"s2", lines[2].start, lines[3].end},
                                             {"s1", lines[5].start, lines[5].end}};
            const auto result = Splitter::relabelled(spans, microphonePath, systemPath);
            ASSERT_TRUE(result);
            for (const Line& line : lines)
                EXPECT_EQ(holder(result->segments, line.start, line.end), line.user ? owner : QStringLiteral("s2"))
                    << line.start;
            for (const Span& span : result->segments)
                EXPECT_TRUE(span.speaker == owner || span.speaker == QLatin1String("s2")) << span.speaker.toStdString();
            // Where two pieces meet, a word on the words' 20 ms grid centred there is never split
            // in half: one of them holds more of it (a tie would leave it nobody's).
            for (std::size_t i = 1; i < result->segments.size(); ++i) {
                const Span& before = result->segments[i - 1];
                const Span& after = result->segments[i];
                if (before.speaker == after.speaker || before.end != after.start) continue;
                const double centre = std::round(before.end / 0.02) * 0.02;
                const double in = std::min(before.end, centre + 0.3) - (centre - 0.3);
                const double out = (centre + 0.3) - std::max(after.start, centre - 0.3);
                EXPECT_GT(std::abs(in - out), 1e-3) << before.end;
            }
        }
    }
}

// Fault mended: music from another application under her lines made the call one voice: the
// engine drew one span over the whole call and no span was louder on the microphone by 6 dB.
// The user's lines are the user's wherever the microphone rises; her lines, which the music
// hides (8 dB under it, 2 dB over it, 12 dB under it), keep the engine's label. Fault mended: the
// user's last word, which Whisper timed 0.2-0.56 s into the pause after its sound, went to her
// («Ты: …on Thursday at» / «Собеседник 1: 10. Right.»); the pause's first lateWords are the user's,
// the rest of it the engine's label's. Fault mended: the first word of the user's line after a
// long pause, timed 1.3 s before its sound as the music ended, went to her («Собеседник 1: Yes,» /
// «Ты: sorry, my neighbour…»); the pause's last earlyWords are the user's, but not the first
// lateWords after her line.
TEST_F(TrackLevelTest, MusicUnderTheOtherSideLeavesTheUsersLinesToTheUserAndHersToTheEngine) {
    const QString owner = Splitter::ownerSpeaker;
    for (const double music : {-24.0, -34.0, -20.0}) {
        SCOPED_TRACE(testing::Message() << "music at " << music << " dBFS under her voice at -32");
        const std::vector<Line> lines = linesApart(2.5);
        const double seconds = lines.back().end + 2;
        std::vector<Burst> microphone;
        std::vector<Burst> system{{1, seconds - 1, amplitudeAt(music), 0}};
        for (const Line& line : lines)
            (line.user ? microphone : system).push_back({line.start, line.end, amplitudeAt(line.user ? -20 : -32), 0});
        sorvel::test::writeMicrophoneTrack(microphonePath, seconds, microphone);
        sorvel::test::writeSystemTrack(file("system.m4a"), seconds, system);
        const auto result = Splitter::relabelled({{"s1", 0.5, seconds - 0.5}}, microphonePath, file("system.m4a"));
        ASSERT_TRUE(result);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const Line& line = lines[l];
            EXPECT_EQ(holder(result->segments, line.start, line.end), line.user ? owner : QStringLiteral("s1")) << line.start;
            if (!line.user) continue;
            EXPECT_EQ(holder(result->segments, line.end + 0.2, line.end + 0.5), owner) << "a late word after " << line.end;
            EXPECT_EQ(holder(result->segments, line.end + 0.9, line.end + 1.2), QStringLiteral("s1"))
                << "the pause after " << line.end;
            if (l == 0 || lines[l - 1].user) continue;
            EXPECT_EQ(holder(result->segments, line.start - 1.3, line.start - 0.5), owner) << "an early word before " << line.start;
            EXPECT_EQ(holder(result->segments, lines[l - 1].end + 0.1, lines[l - 1].end + 0.5), QStringLiteral("s1"))
                << "her late word after " << lines[l - 1].end;
        }
    }
}

TEST_F(TrackLevelTest, TheSplitterKeepsWhatItCannotJudgeAndDeclinesWithoutBothSides) {
    const QString owner = Splitter::ownerSpeaker;
    const struct {
        const char* name;
        std::vector<Voice> voices;
        // The relabelled speakers, or nothing when no result is given.
        std::optional<QStringList> expected;
    } cases[] = {
        {"the user's, hers, and both at once", {{"s1", 1, 2, -20, std::nullopt}, {"s2", 4, 5, std::nullopt, -20}, {"s2", 7, 8, -22, -20}},
         QStringList{owner, "s2", "s2"}},
        {"a zero-length span stays as it is",
         {{"s1", 1, 2, -10, std::nullopt}, {"s2", 4, 5, std::nullopt, -10}, {"s3", 7, 7, -10, std::nullopt}},
         QStringList{owner, "s2", "s3"}},
        {"both tracks silent over a span: not the user's",
         {{"s1", 1, 2, -10, std::nullopt}, {"s2", 4, 5, std::nullopt, -10}, {"s3", 7, 8, std::nullopt, std::nullopt}},
         QStringList{owner, "s2", "s3"}},
        {"a span beyond the audio stays as it is",
         {{"s1", 1, 2, -10, std::nullopt}, {"s2", 4, 5, std::nullopt, -10}, {"s1", 50, 51, {}, {}}},
         QStringList{owner, "s2", "s1"}},
        {"only the user", {{"s1", 1, 2, -20, std::nullopt}, {"s2", 4, 5, -27, std::nullopt}}, std::nullopt},
        {"only the other side", {{"s1", 1, 2, std::nullopt, -20}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTracks(c.voices);
        const auto spans = spansOf(c.voices);
        const auto result = Splitter::relabelled(spans, microphonePath, systemPath);
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (!result) continue;
        EXPECT_EQ(result->ownerSpeaker, owner);
        QStringList speakers;
        for (size_t i = 0; i < spans.size(); ++i) {
            if (spans[i].start < spans[i].end && spans[i].end < 12) {
                speakers << holder(result->segments, spans[i].start, spans[i].end);
                continue;
            }
            // A span of no length or beyond the audio is there as it was.
            const auto kept = std::find(result->segments.begin(), result->segments.end(), spans[i]);
            speakers << (kept == result->segments.end() ? QStringLiteral("<gone>") : kept->speaker);
        }
        EXPECT_EQ(speakers, *c.expected) << testing::PrintToString(result->segments);
    }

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
// echo in the room, with a notification over the other side, whose span stays hers, and with a
// fan's steady noise on the microphone. Fault mended: with the fan at -45 dBFS the ringtone's
// span was the user's, since the microphone's mean level over it passed a fixed -50 dB.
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
        std::optional<double> fan; // a steady noise on the microphone, dBFS
    } cases[] = {
        {"as heard", 3.0, 0.25, 0.5, 0.25, 0, false, std::nullopt},
        {"a longer ringtone", 3.5, 0.25, 0.5, 0.25, 0, false, std::nullopt},
        {"a shorter ringtone", 2.5, 0.25, 0.5, 0.25, 0, false, std::nullopt},
        {"louder tones", 3.0, 0.5, 0.5, 0.5, 0, false, std::nullopt},
        {"quieter tones", 3.0, 0.12, 0.5, 0.12, 0, false, std::nullopt},
        {"a longer notification", 3.0, 0.25, 0.8, 0.25, 0, false, std::nullopt},
        {"a shorter notification", 3.0, 0.25, 0.3, 0.25, 0, false, std::nullopt},
        {"the ringtone's echo in the room", 3.0, 0.25, 0.5, 0.25, 0.02, false, std::nullopt},
        {"the notification over the other side", 3.0, 0.25, 0.5, 0.25, 0, true, std::nullopt},
        {"a fan on the microphone", 3.0, 0.25, 0.5, 0.25, 0, false, -45.0},
        {"a louder fan", 3.0, 0.25, 0.5, 0.25, 0, false, -35.0},
        {"a fan and the ringtone's echo", 3.0, 0.25, 0.5, 0.25, 0.02, false, -45.0},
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
        if (c.fan) microphone.push_back({0, talk + 14, amplitudeAt(*c.fan), 0});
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
