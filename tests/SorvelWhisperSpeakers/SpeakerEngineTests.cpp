#include "SorvelModelMirror/ModelFileRecord.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/OnnxSessionTuning.h"
#include "SorvelWhisper/SpeakerCentroids.h"
#include "SorvelWhisper/SpeakerDiarizer.h"
#include "SorvelWhisper/SpeakerEmbedder.h"
#include "SorvelWhisper/SpeakerEngineRefusal.h"
#include "SorvelWhisper/SpeechThreadBudget.h"
#include "SpeakerFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <random>
#include <mutex>
#include <set>
#include <thread>
#include <gtest/gtest.h>
#include <iostream>

namespace sorvel::test {
namespace {

using whisper::SpeakerDiarizer;
using whisper::SpeakerEmbedder;
using whisper::SpeakerEngineRefusal;
using Metadata = std::vector<std::pair<QString, QString>>;

const QStringList bothModels{QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")};

double length(const std::vector<float>& vector) {
    double squares = 0;
    for (float value : vector)
        squares += double(value) * double(value);
    return std::sqrt(squares);
}

std::vector<float> piece(const std::vector<float>& samples, double start, double end) {
    const auto from = std::size_t(start * 16000);
    const auto to = std::min(samples.size(), std::size_t(end * 16000));
    return {samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(to)};
}

TEST(SpeakerEngines, DiarizerGivesOrderedSpansAndRisingProgress) {
    QTemporaryDir folder;
    installSpeakerModels(folder.path(), bothModels);
    const auto diarizer = SpeakerDiarizer::create(folder.path(), {});
    const auto& recording = TwoVoiceRecording::get();
    const auto samples = whisper::AudioDecoder::decode(recording.path);
    std::vector<double> progress;
    const auto segments = diarizer->process(samples, [&](double fraction) { progress.push_back(fraction); });

    ASSERT_FALSE(segments.empty());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_LT(segments[i].start, segments[i].end);
        EXPECT_GE(segments[i].start, 0.0);
        EXPECT_LE(segments[i].end, recording.duration + 0.1);
        EXPECT_GE(segments[i].speaker, 0);
        if (i > 0) {
            EXPECT_LE(segments[i - 1].start, segments[i].start);
        }
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // Nothing to separate is no speech, not a crash.
    EXPECT_TRUE(diarizer->process({}).empty());
    EXPECT_TRUE(diarizer->process(std::vector<float>(40, 0.0f)).empty());
}

// Two engines share one session and embed at once. Each call waits inside the session (where an
// Answering sees it) until the other call is inside too, or for a bound when none comes: a session
// that takes turns lets the second in only after the first has left.
TEST(SpeakerEngines, ASessionThatTakesTurnsRunsOneCallAtATime) {
    ASSERT_TRUE(whisper::OnnxSessionTuning::install());
    QTemporaryDir folder;
    installSpeakerModels(folder.path(), {QStringLiteral("embedding.onnx")});
    const QByteArray model = QFile::encodeName(QDir(folder.path()).filePath(QStringLiteral("embedding.onnx")));
    const auto& recording = TwoVoiceRecording::get();
    const auto samples = whisper::AudioDecoder::decode(recording.path);
    const auto& turn = recording.turns.front();
    const std::vector<float> voice = piece(samples, turn.start, turn.end);

    for (const bool turns : {false, true}) {
        std::optional<whisper::OnnxSessionTuning::OneCallAtATime> oneAtATime;
        if (turns) oneAtATime.emplace(model);
        const whisper::OnnxSessionTuning::SharedSessions shared;
        const auto first = SpeakerEmbedder::create(folder.path(), 192);
        const auto second = SpeakerEmbedder::create(folder.path(), 192);
        OrtSession* session = shared.sessionOf(model.constData());
        ASSERT_NE(session, nullptr);

        std::mutex lock;
        std::condition_variable changed;
        int inside = 0;
        int most = 0;
        const whisper::OnnxSessionTuning::Answering watching(
            {session}, [&](const whisper::OnnxSessionTuning::Call&) -> std::optional<whisper::OnnxSessionTuning::FloatTensor> {
                std::unique_lock held(lock);
                most = std::max(most, ++inside);
                changed.notify_all();
                changed.wait_for(held, std::chrono::seconds(2), [&] { return inside >= 2; });
                --inside;
                return std::nullopt;
            });
        std::vector<float> a;
        std::vector<float> b;
        std::thread other([&] { b = second->embed(voice); });
        a = first->embed(voice);
        other.join();
        EXPECT_EQ(most, turns ? 1 : 2) << (turns ? "taking turns" : "side by side");
        // Waiting changes nothing of the answer.
        EXPECT_EQ(a, b);
    }
}

TEST(SpeakerEngines, EmbedderGivesUnitVectorsAndRefusesWhatItCannotEmbed) {
    QTemporaryDir folder;
    installSpeakerModels(folder.path(), {QStringLiteral("embedding.onnx")});
    const auto embedder = SpeakerEmbedder::create(folder.path(), 192);
    EXPECT_EQ(embedder->dimension(), 192);
    const auto& recording = TwoVoiceRecording::get();
    const auto samples = whisper::AudioDecoder::decode(recording.path);
    const auto& turn = recording.turns.front();
    const auto vector = embedder->embed(piece(samples, turn.start, turn.end));
    ASSERT_EQ(vector.size(), 192u);
    EXPECT_NEAR(length(vector), 1.0, 1e-6);
    EXPECT_EQ(embedder->embed(piece(samples, turn.start, turn.end)), vector);

    try {
        embedder->embed({});
        FAIL() << "an empty piece was embedded";
    } catch (const ForeignError& error) {
        EXPECT_EQ(error.code(), int(SpeakerEngineRefusal::notEmbeddable));
    }
}

struct Refusal {
    const char* name;
    QString file;
    // What the installed file becomes; nothing: removed from the metadata map given.
    std::function<void(const QString& folder)> damage;
    SpeakerEngineRefusal expected;
    // Only voice prints ask for a dimension.
    bool voicePrintsOnly = false;
};

Metadata without(Metadata entries, const QString& key) {
    std::erase_if(entries, [&](const auto& entry) { return entry.first == key; });
    return entries;
}

Metadata replacing(Metadata entries, const QString& key, const QString& value) {
    entries = without(std::move(entries), key);
    entries.emplace_back(key, value);
    return entries;
}

// Installs the fixture with one file's bytes replaced, recorded as verified.
std::function<void(const QString&)> installed(const QString& file, QByteArray bytes) {
    return [file, bytes](const QString& folder) {
        installSpeakerModels(folder, bothModels, {{file, bytes}});
    };
}

std::function<void(const QString&)> withMetadata(const QString& file, Metadata entries) {
    return installed(file, withOnnxMetadata(speakerFixtureFile(file), entries));
}

std::vector<Refusal> refusals() {
    const QString segmentation = QStringLiteral("segmentation.onnx");
    const QString embedding = QStringLiteral("embedding.onnx");
    const Metadata segmentationKeys = fixtureMetadata(segmentation);
    const Metadata embeddingKeys = fixtureMetadata(embedding);
    std::vector<Refusal> table;
    for (const char* key : {"sample_rate", "window_size", "receptive_field_size", "receptive_field_shift",
                            "num_speakers", "powerset_max_classes", "num_classes"})
        table.push_back({key, segmentation,
                         withMetadata(segmentation, without(segmentationKeys, QLatin1String(key))),
                         SpeakerEngineRefusal::missingKey});
    for (const char* key : {"output_dim", "sample_rate", "normalize_samples", "language", "framework"})
        table.push_back({key, embedding, withMetadata(embedding, without(embeddingKeys, QLatin1String(key))),
                         SpeakerEngineRefusal::missingKey});
    const auto segmentationValue = [&](const char* key, const char* value) {
        return withMetadata(segmentation,
                            replacing(segmentationKeys, QLatin1String(key), QLatin1String(value)));
    };
    const auto embeddingValue = [&](const char* key, const char* value) {
        return withMetadata(embedding, replacing(embeddingKeys, QLatin1String(key), QLatin1String(value)));
    };
    table.push_back({"powerset of three", segmentation, segmentationValue("powerset_max_classes", "3"),
                     SpeakerEngineRefusal::badValue});
    table.push_back({"classes beyond the powerset", segmentation, segmentationValue("num_classes", "8"),
                     SpeakerEngineRefusal::badValue});
    table.push_back(
        {"8 kHz", segmentation, segmentationValue("sample_rate", "8000"), SpeakerEngineRefusal::badValue});
    table.push_back({"window of a few samples", segmentation, segmentationValue("window_size", "9"),
                     SpeakerEngineRefusal::badValue});
    table.push_back({"no step", segmentation, segmentationValue("receptive_field_shift", "0"),
                     SpeakerEngineRefusal::badValue});
    table.push_back({"text for a number", segmentation, segmentationValue("num_speakers", "three"),
                     SpeakerEngineRefusal::badValue});
    table.push_back(
        {"nemo", embedding, embeddingValue("framework", "nemo"), SpeakerEngineRefusal::wrongFramework});
    table.push_back({"unknown normalisation", embedding, embeddingValue("feature_normalize_type", "max"),
                     SpeakerEngineRefusal::badValue});
    table.push_back({"256 values", embedding, embeddingValue("output_dim", "256"),
                     SpeakerEngineRefusal::wrongDimension, true});
    table.push_back({"not ONNX", embedding, installed(embedding, QByteArrayLiteral("{\"model\": true}\n")),
                     SpeakerEngineRefusal::notOnnx});
    table.push_back({"truncated, then recorded", segmentation,
                     installed(segmentation, speakerFixtureFile(segmentation).left(700)),
                     SpeakerEngineRefusal::notOnnx});
    table.push_back(
        {"missing", embedding,
         [](const QString& folder) { installSpeakerModels(folder, {QStringLiteral("segmentation.onnx")}); },
         SpeakerEngineRefusal::missingFile});
    table.push_back({"never verified", segmentation,
                     [](const QString& folder) {
                         installSpeakerModels(folder, bothModels);
                         QFile::remove(folder + QLatin1Char('/') +
                                       QLatin1String(mirror::ModelFileRecord::fileName));
                     },
                     SpeakerEngineRefusal::notVerified});
    table.push_back({"truncated after the install", embedding,
                     [](const QString& folder) {
                         installSpeakerModels(folder, bothModels);
                         QFile::resize(folder + QStringLiteral("/embedding.onnx"), 9000);
                     },
                     SpeakerEngineRefusal::changed});
    return table;
}

// Each refusal is our own error before the engine runs: this process would not outlive the
// engine's own reaction to any of them.
double cosine(const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        dot += double(a[i]) * double(b[i]);
    return dot / (length(a) * length(b));
}

// Above it the voice library names a voice after a person's print.
constexpr double namingThreshold = 0.85;

// The development models make run serves tell the two test voices apart and know each again in
// another recording of other phrases, through the real engines: each turn's vector is far from
// the other voice's and close to the same voice's in the other recording, and the diarizer finds
// exactly the two voices of a recording, the same voice for its turns, and one voice where one
// speaks. So too in a minute of turns far shorter than the engine's ten-second window, where
// every window holds both voices, and one voice comes back after long pauses.
TEST(SpeakerFeatureModels, TwoVoicesSeparateAndOneVoiceMatchesItselfAcrossRecordings) {
    QTemporaryDir folder;
    installSpeakerModels(folder.path(), bothModels, {}, speakerFeaturesDirectory());
    const auto embedder = SpeakerEmbedder::create(folder.path(), 192);
    const TwoVoiceRecording* recordings[] = {&TwoVoiceRecording::get(), &TwoVoiceRecording::another()};
    struct Heard {
        int recording;
        int voice;
        std::vector<float> vector;
    };
    std::vector<Heard> turns;
    for (int r = 0; r < 2; ++r) {
        const auto samples = whisper::AudioDecoder::decode(recordings[r]->path);
        for (const auto& turn : recordings[r]->turns)
            turns.push_back({r, turn.voice, embedder->embed(piece(samples, turn.start, turn.end))});
    }
    for (std::size_t i = 0; i < turns.size(); ++i)
        for (std::size_t j = i + 1; j < turns.size(); ++j) {
            const double similarity = cosine(turns[i].vector, turns[j].vector);
            SCOPED_TRACE(testing::Message() << "turns " << i << " and " << j << ": " << similarity);
            if (turns[i].voice != turns[j].voice) EXPECT_LT(similarity, 0.3);
            else if (turns[i].recording != turns[j].recording) EXPECT_GT(similarity, namingThreshold);
        }

    const auto diarizer = SpeakerDiarizer::create(folder.path(), {});
    for (const TwoVoiceRecording* recording : {recordings[0], recordings[1], &TwoVoiceRecording::conversation(60)}) {
        SCOPED_TRACE(recording->path.toStdString());
        const auto samples = whisper::AudioDecoder::decode(recording->path);
        const auto segments = diarizer->process(samples);
        // The speaker heard most within each turn.
        std::map<int, int> speakerOfVoice;
        std::set<int> speakers;
        for (const auto& turn : recording->turns) {
            std::map<int, double> heard;
            for (const auto& segment : segments) {
                speakers.insert(segment.speaker);
                heard[segment.speaker] += std::max(0.0, std::min(segment.end, turn.end) - std::max(segment.start, turn.start));
            }
            const int speaker = std::max_element(heard.begin(), heard.end(), [](const auto& a, const auto& b) {
                                    return a.second < b.second;
                                })->first;
            const auto [known, added] = speakerOfVoice.emplace(turn.voice, speaker);
            EXPECT_EQ(known->second, speaker) << "voice " << turn.voice << " kept its speaker";
        }
        EXPECT_EQ(speakers.size(), 2u);
        ASSERT_EQ(speakerOfVoice.size(), 2u);
        EXPECT_NE(speakerOfVoice[0], speakerOfVoice[1]);
    }

    // One voice alone, its turns apart (the other voice's muted): one speaker.
    QStringList muted;
    for (const auto& turn : TwoVoiceRecording::get().turns)
        if (turn.voice == 1) muted.append(QStringLiteral("between(t,%1,%2)").arg(turn.start - 0.05).arg(turn.end + 0.05));
    const QString alone = TwoVoiceRecording::converted(
        QStringLiteral("features-one-voice.wav"),
        {QStringLiteral("-af"), QStringLiteral("volume=enable='%1':volume=0").arg(muted.join(QLatin1Char('+')))});
    std::set<int> speakers;
    for (const auto& segment : diarizer->process(whisper::AudioDecoder::decode(alone))) speakers.insert(segment.speaker);
    EXPECT_EQ(speakers.size(), 1u);
}

// A ten-minute conversation is about a thousand window embeddings a voice, more than the
// engine's complete-linkage clustering holds in one speaker: it splits a voice, and the centroids
// join it again. The decision is two speakers, each voice its own, with the centroids clear of the
// clustering threshold by a stated margin on both sides, and it stays so when the input is nudged:
// a few samples later, a -60 dB dither, the same file as 48 kHz stereo.
TEST(SpeakerFeatureModels, ATenMinuteConversationIsTwoSpeakersClearOfTheThresholdWhateverTheNudge) {
    constexpr double margin = 0.3;
    const double threshold = SpeakerDiarizer::engineClusterThreshold;
    QTemporaryDir folder;
    installSpeakerModels(folder.path(), bothModels, {}, speakerFeaturesDirectory());
    const auto diarizer = SpeakerDiarizer::create(folder.path(), {});
    const auto embedder = SpeakerEmbedder::create(folder.path(), 192);
    const auto& recording = TwoVoiceRecording::conversation(600);
    const auto samples = whisper::AudioDecoder::decode(recording.path);

    const unsigned seed = qEnvironmentVariableIsSet("SORVEL_TEST_SEED")
                              ? qEnvironmentVariable("SORVEL_TEST_SEED").toUInt()
                              : std::random_device{}();
    std::cout << "dither seed " << seed << " (SORVEL_TEST_SEED reruns it)" << std::endl;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dither(-0.001f, 0.001f);
    std::vector<float> dithered = samples;
    for (float& sample : dithered)
        sample += dither(random);
    std::vector<float> later(3, 0.0f);
    later.insert(later.end(), samples.begin(), samples.end());
    const QString stereo = TwoVoiceRecording::converted(
        QStringLiteral("conversation-600-stereo.wav"),
        {QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("2")}, recording.path);
    const std::pair<const char*, std::vector<float>> inputs[] = {
        {"as made", samples},
        {"3 samples later", later},
        {"with a -60 dB dither", dithered},
        {"as 48 kHz stereo", whisper::AudioDecoder::decode(stereo)},
    };

    for (const auto& [nudge, heard] : inputs) {
        SCOPED_TRACE(nudge);
        const auto embed = [&](double start, double end) -> std::optional<std::vector<float>> {
            return embedder->embed(piece(heard, start, end));
        };
        const auto segments = diarizer->process(heard);
        std::map<int, std::set<int>> speakersOfVoice;
        for (const auto& turn : recording.turns) {
            std::map<int, double> overlap;
            for (const auto& segment : segments)
                overlap[segment.speaker] +=
                    std::max(0.0, std::min(segment.end, turn.end) - std::max(segment.start, turn.start));
            const auto most = std::max_element(overlap.begin(), overlap.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            ASSERT_NE(most, overlap.end());
            speakersOfVoice[turn.voice].insert(most->first);
        }
        ASSERT_EQ(speakersOfVoice[0].size(), 1u) << "the first voice is one speaker";
        ASSERT_EQ(speakersOfVoice[1].size(), 1u) << "the second voice is one speaker";
        EXPECT_NE(*speakersOfVoice[0].begin(), *speakersOfVoice[1].begin());

        // The two speakers' centroids lie far beyond the threshold.
        const auto centroids = whisper::SpeakerCentroids::centroids(segments, embed);
        ASSERT_EQ(centroids.size(), 2u);
        ASSERT_TRUE(centroids[0] && centroids[1]);
        const double apart = whisper::SpeakerCentroids::distance(*centroids[0], *centroids[1]);
        std::cout << nudge << ": the speakers' centroids " << apart << " apart" << std::endl;
        EXPECT_GT(apart, threshold + margin);

        // Either half of one voice's phrases (every other one) has a centroid well within the
        // threshold of the other half's: however the engine splits a voice, it is joined again.
        for (int voice = 0; voice < 2; ++voice) {
            std::vector<whisper::SpeakerDiarizerSegment> halves;
            int index = 0;
            for (const auto& turn : recording.turns)
                if (turn.voice == voice) halves.push_back({turn.start, turn.end, index++ % 2});
            const auto halfCentroids = whisper::SpeakerCentroids::centroids(halves, embed);
            ASSERT_EQ(halfCentroids.size(), 2u);
            ASSERT_TRUE(halfCentroids[0] && halfCentroids[1]);
            const double within = whisper::SpeakerCentroids::distance(*halfCentroids[0], *halfCentroids[1]);
            std::cout << nudge << ": voice " << voice << "'s halves " << within << " apart" << std::endl;
            EXPECT_LT(within, threshold - margin);
        }
    }
}

std::ostream& operator<<(std::ostream& out, const whisper::SpeakerDiarizerSegment& segment) {
    return out << segment.speaker << " " << segment.start << "-" << segment.end;
}

// The diarizer with helpers as asked, the rest of the options as the engine's defaults.
std::unique_ptr<SpeakerDiarizer> diarizerWith(const QString& folder, int helpers, bool fixed, bool engineWaits) {
    whisper::SpeakerDiarizerOptions options;
    options.helpers = helpers;
    options.fixedHelpers = fixed;
    options.engineWaitsForHelpers = engineWaits;
    return SpeakerDiarizer::create(folder, options);
}

// The helpers compute the engine's model calls ahead of it, and their work fits every call the
// engine makes: with the engine waiting for them, each of its calls is answered and none with the
// result of another input. Whoever ran the models, the spans are those of the engine alone, to
// the sample: with the engine waiting, with helpers at the lowest priority beside a transcription
// and at the engine's own once none runs; on the development models over two minutes of
// conversation, and on the random ones, whose segmentation marks speech in other places, over a
// recording that ends in a part window.
TEST(SpeakerEngines, HelpersAnswerTheEnginesCallsAndTheSpansStayTheEnginesOwn) {
    struct Models {
        const char* name;
        QString source;
        const TwoVoiceRecording* recording;
    };
    const Models cases[] = {
        {"development models", speakerFeaturesDirectory(), &TwoVoiceRecording::conversation(120)},
        {"random models", speakerFixtureDirectory(), &TwoVoiceRecording::conversation(70)},
    };
    for (const Models& models : cases) {
        SCOPED_TRACE(models.name);
        QTemporaryDir folder;
        installSpeakerModels(folder.path(), bothModels, {}, models.source);
        auto samples = whisper::AudioDecoder::decode(models.recording->path);
        // The last window a part one, padded by the engine.
        samples.resize(samples.size() - 5011);
        const auto alone = diarizerWith(folder.path(), 0, false, false)->process(samples);
        ASSERT_FALSE(alone.empty());

        const auto waited = diarizerWith(folder.path(), 3, true, true);
        EXPECT_EQ(waited->process(samples), alone);
        const whisper::SpeakerDiarizerAhead::Tally tally = waited->lastAhead();
        EXPECT_EQ(tally.helpers, 3);
        EXPECT_GT(tally.calls, int(samples.size() / 16000)) << "every window and its speakers' pieces";
        EXPECT_EQ(tally.answered, tally.calls);
        EXPECT_EQ(tally.mismatched, 0);

        const auto following = diarizerWith(folder.path(), 3, false, false);
        {
            const whisper::SpeechThreadBudget::Transcribing beside;
            EXPECT_EQ(following->process(samples), alone) << "beside a transcription";
            EXPECT_EQ(following->lastAhead().mismatched, 0);
        }
        EXPECT_EQ(following->process(samples), alone) << "with no transcription";
        EXPECT_EQ(following->lastAhead().mismatched, 0);
        EXPECT_EQ(following->lastAhead().helpers, 3);
    }
}

// A recording within one window, and none at all, gives the engine's answer with helpers too.
TEST(SpeakerEngines, HelpersLeaveAShortRecordingToTheEngine) {
    QTemporaryDir folder;
    installSpeakerModels(folder.path(), bothModels, {}, speakerFeaturesDirectory());
    const auto samples = whisper::AudioDecoder::decode(TwoVoiceRecording::get().path);
    const std::vector<float> short_(samples.begin(), samples.begin() + std::ptrdiff_t(std::min<std::size_t>(samples.size(), 8 * 16000)));
    const auto alone = diarizerWith(folder.path(), 0, false, false);
    const auto helped = diarizerWith(folder.path(), 2, true, true);
    EXPECT_EQ(helped->process(short_), alone->process(short_));
    EXPECT_EQ(helped->lastAhead().answered, 0);
    EXPECT_TRUE(helped->process({}).empty());
    EXPECT_TRUE(helped->process(std::vector<float>(40, 0.0f)).empty());
}

TEST(SpeakerEngines, RefusesEveryModelTheEngineWouldDieOn) {
    for (const auto& refusal : refusals()) {
        SCOPED_TRACE(refusal.name);
        QTemporaryDir folder;
        refusal.damage(folder.path());
        if (!refusal.voicePrintsOnly) try {
                SpeakerDiarizer::create(folder.path(), {});
                ADD_FAILURE() << "the diarizer loaded";
            } catch (const ForeignError& error) {
                EXPECT_EQ(error.domain(), QStringLiteral("sherpa-onnx"));
                EXPECT_EQ(error.code(), int(refusal.expected)) << error.userText().toStdString();
                EXPECT_TRUE(error.userText().contains(refusal.file)) << error.userText().toStdString();
            }
        if (refusal.file != QLatin1String("embedding.onnx") &&
            refusal.expected != SpeakerEngineRefusal::notVerified)
            continue;
        try {
            SpeakerEmbedder::create(folder.path(), 192);
            ADD_FAILURE() << "the embedder loaded";
        } catch (const ForeignError& error) {
            EXPECT_EQ(error.code(), int(refusal.expected));
        }
    }
}

} // namespace
} // namespace sorvel::test
