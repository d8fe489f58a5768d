// The loudness measures, the signal profile, the audio processor's buffers and the texts of the
// dictation errors.

#include "FedAudioSource.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/DictationError.h"
#include "SorvelWhisper/DictationNoSpeechError.h"
#include "SorvelWhisper/DictationSignalError.h"
#include "SorvelWhisper/WhisperDictationRecorder.h"
#include "SpeechFiles.h"
#include "support/RunTask.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace sorvel::test {
namespace {

using whisper::AudioProcessor;
using whisper::DictationAutoStopPolicy;
using whisper::DictationError;
using whisper::DictationNoSpeechError;
using whisper::DictationSignalError;
using whisper::DictationSignalProfile;
using Recorder = whisper::WhisperDictationRecorder;

// Frames of 1,600 samples, each at the given constant level.
std::vector<float> frames(const std::vector<float>& levels, std::size_t length = 1600) {
    // A frame of constant samples has the size of its level as its RMS, so the expected energies
    // can be read off the list: {0, 0.1} gives 3,200 samples with energies 0 and 0.1.
    std::vector<float> samples;
    for (const float level : levels)
        samples.insert(samples.end(), length, level);
    return samples;
}

std::vector<float> sine(double seconds, double frequency, float amplitude) {
    // The RMS over whole periods is the amplitude divided by √2, which the profile tests rely on.
    std::vector<float> samples(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * M_PI * frequency * double(i) / 16000));
    return samples;
}

// The last 100 samples form a frame of their own, and its mean is taken over those 100. Dividing
// by 1,600 would give 0.0625 instead of 0.25. The negative level shows that the sign does not
// matter.
TEST(DictationMeasuresTest, FrameEnergiesAreTheRMSOfEach100MillisecondFrame) {
    std::vector<float> samples(1700, 0.5f);
    std::fill(samples.begin() + 1600, samples.end(), -0.25f);
    EXPECT_EQ(Recorder::frameEnergies(samples), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_TRUE(Recorder::frameEnergies({}).empty());
}

TEST(DictationMeasuresTest, SpeechThresholdFollowsTheNoiseFloorWithinItsBounds) {
    const DictationAutoStopPolicy policy;
    struct Case {
        const char* name;
        std::vector<float> samples;
        double threshold;
    };
    // The threshold is three times the frame energy a fifth of the way up the sorted list, held
    // between 0.008 and 0.02. In the three-frame case 3 × 0.003 gives 0.009, and the loud frame of
    // 0.5 has no influence. A floor of 0.1 would give 0.3 and is capped.
    const std::vector<Case> cases{
        {"empty: the upper bound", {}, 0.02},
        {"digital silence: the lower bound", frames({0, 0, 0, 0}), 0.008},
        // Index trunc(0.2 × 10) = 2: the third-smallest frame, three times.
        {"ten frames",
         frames({0.0060f, 0.0010f, 0.0050f, 0.0030f, 0.0040f, 0.0065f, 0.0020f, 0.0068f, 0.0070f, 0.0066f}),
         3 * 0.0030},
        // Index trunc(0.2 × 3) = 0.
        {"three frames", frames({0.0040f, 0.0030f, 0.5f}), 3 * 0.0030},
        {"a loud floor is capped", frames({0.1f, 0.1f, 0.1f}), 0.02},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Recorder::speechThreshold(c.samples, policy), c.threshold, 1e-7) << c.name;
}

TEST(DictationMeasuresTest, LongestVoicedRunCountsFramesStrictlyAboveTheThreshold) {
    struct Case {
        const char* name;
        std::vector<float> levels;
        double seconds;
    };
    // Each level stands for 0.1 s. Runs are not added together: in the second case a run of three
    // and a later single frame give 0.3, not 0.4.
    const std::vector<Case> cases{
        {"nothing", {}, 0},
        {"three frames: short of the default 0.4 s", {0, 0.1f, 0.1f, 0.1f, 0, 0.1f}, 0.3},
        {"the longest of two runs", {0.1f, 0, 0.1f, 0.1f, 0.1f, 0.1f, 0}, 0.4},
        {"at the threshold is not voice", {0.05f, 0.05f}, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Recorder::longestVoicedRun(frames(c.levels), 0.05), c.seconds, 1e-9) << c.name;
    EXPECT_LT(Recorder::longestVoicedRun(frames({0, 0.1f, 0.1f, 0.1f, 0}), 0.05),
              DictationAutoStopPolicy{}.minimumSpeechDuration);
    // A short last frame counts as a frame of its own.
    EXPECT_NEAR(Recorder::longestVoicedRun(std::vector<float>(1700, 0.1f), 0.05), 0.2, 1e-9);
}

TEST(DictationMeasuresTest, TheHeldKeyPolicyNeverStopsOnSilenceOrAtTheStart) {
    const DictationAutoStopPolicy held = DictationAutoStopPolicy::heldKey();
    // The timeouts are the largest finite double rather than infinity, so no elapsed time reaches
    // them and they still pass a finiteness check.
    EXPECT_EQ(held.silenceTimeout, std::numeric_limits<double>::max());
    EXPECT_EQ(held.startTimeout, std::numeric_limits<double>::max());
    EXPECT_TRUE(std::isfinite(held.silenceTimeout));
    EXPECT_EQ(held.maxDuration, 180.0);
    // Starting from a default policy and changing three fields shows that the held key differs
    // from the default in nothing else.
    DictationAutoStopPolicy expected;
    expected.silenceTimeout = expected.startTimeout = std::numeric_limits<double>::max();
    expected.maxDuration = 180;
    EXPECT_EQ(held, expected);
    EXPECT_EQ(DictationAutoStopPolicy{}.maxDuration, 120.0);
}

TEST(DictationSignalProfileTest, PercentilesRoundTheirIndexHalfAwayFromZero) {
    // The index is the fraction times the last index, here 5. Rounding halves to even would pick
    // indexes 0 and 4, and so the values 1 and 5. An empty list gives 0 instead of reading out of
    // range.
    const std::vector<double> sorted{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(DictationSignalProfile::percentile(0.1, sorted), 2); // index 0.5 → 1
    EXPECT_EQ(DictationSignalProfile::percentile(0.9, sorted), 6); // index 4.5 → 5
    EXPECT_EQ(DictationSignalProfile::percentile(0.5, std::vector<double>{}), 0);
}

TEST(DictationSignalProfileTest, ASteadyToneIsNotMeasuredForVoiceStructure) {
    // Two seconds make 20 frames of 44 whole periods each, so all frames are equally loud and the
    // dynamic ratio stays under 1.8.
    const DictationSignalProfile profile = DictationSignalProfile::of(sine(2, 440, 0.3f));
    EXPECT_NEAR(profile.maximumFrameRMS, 0.3 / std::sqrt(2.0), 1e-3);
    EXPECT_EQ(profile.activeFrameCount, 20);
    EXPECT_LT(profile.dynamicRangeRatio, 1.8);
    EXPECT_NEAR(profile.crestFactor, std::sqrt(2.0), 0.01);
    // A pure tone is strongly periodic, so a measured autocorrelation would be high. The values 0
    // and 1 are the neutral ones left in place when the structure is not measured.
    EXPECT_EQ(profile.maximumAutocorrelation, 0);
    EXPECT_EQ(profile.minimumSpectralFlatness, 1);
}

TEST(DictationSignalProfileTest, EmptyShortAndBrokenRecordings) {
    EXPECT_EQ(DictationSignalProfile::of({}), DictationSignalProfile{});
    // A piece this short yields the same neutral pair, no periodicity and full flatness, instead
    // of an error.
    EXPECT_EQ(DictationSignalProfile::speechStructure(std::vector<float>(639, 0.2f)),
              std::make_pair(0.0, 1.0));

    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::vector<float> samples = sine(1, 200, 0.5f);
        // One bad sample in the middle of an otherwise good tone is enough. It must raise an
        // error, because a NaN carried into the measures would make their comparisons with limits
        // meaningless.
        samples[7000] = bad;
        try {
            (void)DictationSignalProfile::of(samples);
            ADD_FAILURE() << "a non-finite sample was measured";
        } catch (const DictationSignalError& error) {
            EXPECT_EQ(error.kind(), DictationSignalError::Case::nonFiniteSample);
            EXPECT_EQ(error.diagnosticDescription(), QStringLiteral("invalid_signal non_finite_sample"));
        }
    }
}

// What the external-recognizer gate asks of a recording before it is heard.
bool passesVoiceGate(const DictationSignalProfile& p) {
    // All five conditions must hold, and a value exactly at its limit passes. The limits are
    // written out here rather than taken from the recorder, so a change to its gate has to be
    // repeated here. Spectral flatness is not part of this check.
    return p.maximumFrameRMS >= 1e-4 && p.activeFrameCount >= 2 && p.dynamicRangeRatio >= 1.8 &&
           p.crestFactor >= 2.5 && p.maximumAutocorrelation >= 0.25;
}

TEST(DictationSignalProfileTest, SpeechPassesTheVoiceGateAndSteadyNoiseDoesNot) {
    std::vector<float> speech = whisper::AudioDecoder::decode(SpeechFiles::meeting().path);
    // Four seconds at 16 kHz are kept. A shorter recording would be filled up with zeros by the
    // resize.
    speech.resize(16000 * 4);
    const DictationSignalProfile spoken = DictationSignalProfile::of(speech);
    EXPECT_TRUE(passesVoiceGate(spoken))
        << spoken.dynamicRangeRatio << " " << spoken.crestFactor << " " << spoken.maximumAutocorrelation;
    EXPECT_LE(spoken.minimumSpectralFlatness, 0.4);

    // The fixed seed gives the same noise on every run with the same standard library. At a
    // deviation of 0.05 the noise is far louder than the 1e-4 limit, so loudness cannot be what
    // refuses it; its frames are all about equally loud.
    std::mt19937 random(7);
    std::normal_distribution<float> hiss(0, 0.05f);
    std::vector<float> noise(16000 * 2);
    for (float& sample : noise)
        sample = hiss(random);
    EXPECT_FALSE(passesVoiceGate(DictationSignalProfile::of(noise)));
}

TEST(DictationErrorsTest, TextsAndDiagnosticDescriptions) {
    // The failed case puts its own detail after a fixed sentence; the others have a complete text
    // each.
    const std::vector<std::pair<DictationError, QString>> errors{
        {DictationError::failed(QStringLiteral("Нет звука.")),
         QStringLiteral("Диктовка не сработала. Нет звука.")},
        {DictationError::microphoneDenied(),
         QStringLiteral("Нет доступа к микрофону. Разреши его в «Настройках» → «Звук».")},
        {DictationError::microphoneBusy(), QStringLiteral("Идёт запись встречи — микрофон занят.")},
        {DictationError::alreadyRunning(), QStringLiteral("Диктовка уже идёт.")},
        {DictationError::notRecording(), QStringLiteral("Диктовка не запущена.")},
        {DictationError::noSpeech(), QStringLiteral("Ничего не расслышал — попробуй ещё раз.")},
    };
    for (const auto& [error, text] : errors)
        EXPECT_EQ(error.userText(), text) << error.caseName().toStdString();

    // Fractions are printed with four decimals and counts as whole numbers, so 0.00002 shows as
    // 0.0000. The stationary case takes its arguments in the order in which the text names them.
    const std::vector<std::pair<DictationNoSpeechError, QString>> noSpeech{
        {DictationNoSpeechError::tooShort(3200, 4800), QStringLiteral("too_short samples=3200 minimum=4800")},
        {DictationNoSpeechError::digitalSilence(0.00002),
         QStringLiteral("digital_silence max_frame_rms=0.0000")},
        {DictationNoSpeechError::stationarySignal(1.25, std::sqrt(2.0), 12, 0, 1),
         QStringLiteral("stationary_signal dynamic_ratio=1.2500 crest=1.4142 active_frames=12 "
                        "autocorrelation=0.0000 spectral_flatness=1.0000")},
        {DictationNoSpeechError::lowConfidence(0.59, 0.6),
         QStringLiteral("low_confidence confidence=0.5900 minimum=0.6000")},
        {DictationNoSpeechError::automaticStop(), QStringLiteral("automatic_stop")},
        {DictationNoSpeechError::whisperEnergyPreflight(), QStringLiteral("whisper_energy_preflight")},
        {DictationNoSpeechError::recognizerEmpty(), QStringLiteral("recognizer_empty")},
    };
    for (const auto& [error, description] : noSpeech) {
        EXPECT_EQ(error.diagnosticDescription(), description);
        // The user gets one text for every reason; only the diagnostic description tells the
        // reasons apart.
        EXPECT_EQ(error.userText(), QStringLiteral("Ничего не расслышал — попробуй ещё раз."));
    }
    // The signal errors follow the same pattern: a shared text for the user and a separate
    // diagnostic for each kind.
    for (const auto kind :
         {DictationSignalError::Case::nonFiniteSample, DictationSignalError::Case::nonFiniteConfidence,
          DictationSignalError::Case::analysisUnavailable})
        EXPECT_EQ(DictationSignalError(kind).userText(),
                  QStringLiteral("Диктовка не сработала. Получен некорректный звуковой сигнал."));
    EXPECT_EQ(DictationSignalError::nonFiniteConfidence().diagnosticDescription(),
              QStringLiteral("invalid_signal non_finite_confidence"));
    EXPECT_EQ(DictationSignalError::analysisUnavailable().diagnosticDescription(),
              QStringLiteral("invalid_signal analysis_unavailable"));
}

TEST(AudioProcessorTest, RelativeEnergyIsPlacedBetweenTheQuietestRecentBufferAndFullScale) {
    struct Case {
        const char* name;
        float rms;
        std::vector<float> previous;
        float relative;
    };
    // The scale is in decibels, from the quietest previous buffer at 0 to full scale at 1. In the
    // halfway case the floor 0.01 is -40 dB and 0.1 is -20 dB, so (-20 + 40) / 40 = 0.5. A silent
    // floor is taken as 1e-8, or -160 dB, which puts 0.01 at 120 / 160 = 0.75. Results below the
    // floor become 0, and so does a first buffer with nothing to compare with.
    const std::vector<Case> cases{
        {"the first buffer", 0.5f, {}, 0},
        {"halfway in decibels", 0.1f, {0.01f, 0.2f}, 0.5f},
        {"full scale", 1.0f, {0.01f}, 1},
        {"quieter than the floor", 0.001f, {0.01f}, 0},
        {"a silent floor counts as 1e-8", 0.01f, {0.0f}, 0.75f},
        {"digital silence", 0.0f, {0.01f}, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AudioProcessor::relativeEnergy(c.rms, c.previous), c.relative, 1e-5) << c.name;
}

TEST(AudioProcessorTest, SamplesArriveInWholeBuffersWhateverTheServersPieces) {
    auto [processor, source] = fedProcessor();
    EXPECT_TRUE(runTask(processor->requestRecordPermission()));
    processor->startRecordingLive();
    EXPECT_TRUE(processor->isRecording());
    // Samples count only once a buffer of 1,600 is full. The first 1,000 are held back; with the
    // next 700 one buffer is complete and 100 samples wait.
    source->feed(std::vector<float>(1000, 0.01f));
    EXPECT_EQ(processor->sampleCount(), 0u);
    source->feed(std::vector<float>(700, 0.01f));
    EXPECT_EQ(processor->sampleCount(), 1600u);
    // One piece spanning three buffers ends inside a fourth.
    source->feed(std::vector<float>(4500, 0.1f));
    // The 100 waiting samples and these 4,500 make 4,600: two more buffers, with 1,400 left over.
    EXPECT_EQ(processor->sampleCount(), 4800u);
    const std::vector<float> relative = processor->relativeEnergies();
    ASSERT_EQ(relative.size(), 3u);
    EXPECT_EQ(relative[0], 0);
    // The second buffer mixes 100 quiet samples with 1,500 louder ones, for an RMS near 0.097.
    // Against the first buffer's 0.01 that is about 0.49 on the scale, well above this bound.
    EXPECT_GT(relative[1], 0.2f);
    EXPECT_NEAR(processor->lastRelativeEnergy(), relative.back(), 1e-6);

    // Of the 3,800 samples after position 1,000 at most 2,000 are returned, while the count is the
    // total held. Asking from the end of the recording gives an empty piece.
    const auto [newest, count] = processor->newestSamples(1000, 2000);
    EXPECT_EQ(count, 4800u);
    EXPECT_EQ(newest.size(), 2000u);
    EXPECT_TRUE(processor->newestSamples(4800, 2000).first.empty());

    processor->stopRecording();
    EXPECT_FALSE(source->deliver);
    // Taking the samples hands over the whole buffers, without the unfinished 1,400, and clears
    // the energies along with them.
    const std::vector<float> taken = processor->takeAudioSamples();
    EXPECT_EQ(taken.size(), 4800u);
    EXPECT_EQ(processor->sampleCount(), 0u);
    EXPECT_TRUE(processor->relativeEnergies().empty());
    EXPECT_EQ(processor->lastRelativeEnergy(), 0);

    // A new recording starts from nothing, without the old partial buffer.
    processor->startRecordingLive();
    source->feed(std::vector<float>(1599, 0.2f));
    // The purge must drop the unfinished buffer too. If the 1,599 samples survived it, the single
    // one fed next would complete a buffer and the count would be 1,600.
    processor->purgeAudioSamples();
    source->feed(std::vector<float>(1, 0.2f));
    EXPECT_EQ(processor->sampleCount(), 0u);
}

} // namespace
} // namespace sorvel::test
