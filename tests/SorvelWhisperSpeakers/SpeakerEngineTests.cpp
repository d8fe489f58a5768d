#include "SorvelModelMirror/ModelFileRecord.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/SpeakerDiarizer.h"
#include "SorvelWhisper/SpeakerEmbedder.h"
#include "SorvelWhisper/SpeakerEngineRefusal.h"
#include "SpeakerFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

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
