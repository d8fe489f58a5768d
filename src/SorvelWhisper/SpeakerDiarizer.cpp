/*
 * Splits a recording into speakers' spans with sherpa-onnx and, when the number of speakers is not
 * fixed, joins close voices afterwards. create checks the model files, then builds the engine, the
 * embedder and the helpers' extractor while one shared-session scope is alive. process runs the
 * engine inside SpeakerDiarizerAhead::run, copies the spans out of the engine's result and passes
 * them to SpeakerCentroids::merge with a callback that embeds stretches of the same samples. One
 * mutex covers a whole run, including the joining. Refused models, overlong input and a failed run
 * are thrown as errors.
 */
#include "SpeakerDiarizer.h"

#include "OnnxSessionTuning.h"
#include "SherpaOnnxApi.h"
#include "SpeakerCentroids.h"
#include "SpeakerEmbedder.h"
#include "SpeakerModelCheck.h"
#include "SpeechThreadBudget.h"
#include "WhisperJournal.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace sorvel::whisper {
namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a run without a result needs no
// check here.
struct DiarizationResultDestroy {
    void operator()(const SherpaOnnxOfflineSpeakerDiarizationResult* result) const {
        SherpaOnnxOfflineSpeakerDiarizationDestroyResult(result);
    }
};
struct DiarizationSegmentsDestroy {
    void operator()(const SherpaOnnxOfflineSpeakerDiarizationSegment* segments) const {
        SherpaOnnxOfflineSpeakerDiarizationDestroySegment(segments);
    }
};

// The engine's C interface carries only a plain function and a void pointer, so the caller's
// Progress travels by address and has to outlive the run. An empty function or a total of 0
// reports nothing; 30 of 120 gives 0.25.
int32_t reportDiarizationProgress(int32_t processed, int32_t total, void* argument) {
    const auto& progress = *static_cast<const SpeakerDiarizer::Progress*>(argument);
    if (progress && total > 0) progress(std::clamp(double(processed) / double(total), 0.0, 1.0));
    return 0;
}

} // namespace

void SpeakerDiarizer::Destroy::operator()(const SherpaOnnxOfflineSpeakerDiarization* diarizer) const {
    SherpaOnnxDestroyOfflineSpeakerDiarization(diarizer);
}

void SpeakerDiarizer::DestroyExtractor::operator()(const SherpaOnnxSpeakerEmbeddingExtractor* extractor) const {
    SherpaOnnxDestroySpeakerEmbeddingExtractor(extractor);
}

// Takes ownership of both raw handles. The threshold and gap are resolved from 0 to the constants
// here because merge compares against the plain numbers, while the engine's config is given the 0
// itself.
SpeakerDiarizer::SpeakerDiarizer(const SherpaOnnxOfflineSpeakerDiarization* diarizer,
                                 std::unique_ptr<SpeakerEmbedder> embedder,
                                 const SherpaOnnxSpeakerEmbeddingExtractor* helpersExtractor,
                                 SpeakerDiarizerAhead::Models models, const SpeakerDiarizerOptions& options)
    : m_diarizer(diarizer)
    , m_embedder(std::move(embedder))
    , m_helpersExtractor(helpersExtractor)
    , m_models(models)
    , m_helpers{std::max(options.helpers, 0), options.fixedHelpers, [] { return SpeechThreadBudget::transcribing(); },
                options.engineWaitsForHelpers}
    , m_threshold(options.clusterThreshold > 0 ? options.clusterThreshold : engineClusterThreshold)
    , m_minimumGap(options.minimumGap > 0 ? options.minimumGap : engineMinimumGap) {}

// Defined here, where SpeakerEmbedder is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
SpeakerDiarizer::~SpeakerDiarizer() = default;

std::unique_ptr<SpeakerDiarizer> SpeakerDiarizer::create(const QString& folder,
                                                         const SpeakerDiarizerOptions& options) {
    const QString segmentationName = QLatin1String(segmentationFileName);
    const QString embeddingName = QLatin1String(embeddingFileName);
    if (auto refusal = SpeakerModelCheck::segmentation(folder, segmentationName)) throw std::move(*refusal);
    if (auto refusal = SpeakerModelCheck::embedding(folder, embeddingName, std::nullopt))
        throw std::move(*refusal);
    // The config keeps bare pointers into these two arrays, so they must live until the last
    // create call below has returned.
    const QByteArray segmentation = QFile::encodeName(QDir(folder).filePath(segmentationName));
    const QByteArray embedding = QFile::encodeName(QDir(folder).filePath(embeddingName));
    SherpaOnnxOfflineSpeakerDiarizationConfig config{};
    config.segmentation.pyannote.model = segmentation.constData();
    config.segmentation.num_threads = std::max(1, options.segmentationThreads);
    config.segmentation.provider = "cpu";
    config.embedding.model = embedding.constData();
    config.embedding.num_threads = std::max(1, options.embeddingThreads);
    config.embedding.provider = "cpu";
    // 0 leaves the number of speakers to the threshold; a negative option counts as 0.
    config.clustering.num_clusters = std::max(0, options.numberOfSpeakers);
    config.clustering.threshold = std::max(0.0f, options.clusterThreshold);
    config.min_duration_off = std::max(0.0f, options.minimumGap);
    OnnxSessionTuning::install();
    // One session a model file: the helpers' extractor and the centroids' embedder run on the
    // engine's own embedding session, so a helper's result is the engine's and the weights load once.
    const OnnxSessionTuning::SharedSessions shared;
    // Stays null for a fixed number of speakers. process then skips the joining, which could leave
    // fewer speakers than were asked for.
    std::unique_ptr<SpeakerEmbedder> embedder;
    if (options.numberOfSpeakers <= 0)
        embedder = SpeakerEmbedder::create(folder, std::nullopt, std::max(1, options.embeddingThreads));
    const SherpaOnnxOfflineSpeakerDiarization* diarizer = SherpaOnnxCreateOfflineSpeakerDiarization(&config);
    if (!diarizer)
        throw speakerEngineError(SpeakerEngineRefusal::engineRefused,
                                 QStringLiteral("sherpa-onnx не принял модели разделения голосов."));
    const SherpaOnnxSpeakerEmbeddingExtractor* helpersExtractor = nullptr;
    SpeakerDiarizerAhead::Models models;
    // The sessions are looked up by the same path bytes the config holds, after the engine has
    // been created and while shared is still in scope. Without helpers, the models stay default
    // and the extractor null.
    if (options.helpers > 0) {
        helpersExtractor = SherpaOnnxCreateSpeakerEmbeddingExtractor(&config.embedding);
        models = {shared.sessionOf(segmentation.constData()), shared.sessionOf(embedding.constData()),
                  helpersExtractor, SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(diarizer)};
    }
    // The constructor is private, out of reach for make_unique.
    return std::unique_ptr<SpeakerDiarizer>(
        new SpeakerDiarizer(diarizer, std::move(embedder), helpersExtractor, models, options));
}

SpeakerDiarizerAhead::Tally SpeakerDiarizer::lastAhead() const {
    // process holds this mutex throughout, so a call made during a run waits until that run ends.
    std::lock_guard lock(m_mutex);
    return m_lastAhead;
}

std::vector<SpeakerDiarizerSegment> SpeakerDiarizer::process(const std::vector<float>& samples,
                                                             const Progress& progress) const {
    // The engine takes the sample count as int32_t; at 16 kHz the limit is about 37 hours.
    if (samples.size() > std::size_t(INT32_MAX))
        throw speakerEngineError(SpeakerEngineRefusal::inputTooLong,
                                 QStringLiteral("Запись длиннее, чем берёт разделение голосов."));
    std::vector<SpeakerDiarizerSegment> segments;
    if (samples.empty()) return segments;
    std::lock_guard lock(m_mutex);
    const SherpaOnnxOfflineSpeakerDiarizationResult* separated = nullptr;
    // run returns the helpers' tally, so the engine's own result leaves the lambda through
    // separated.
    m_lastAhead = SpeakerDiarizerAhead::run(m_models, samples, m_helpers, m_outstanding, [&] {
        separated = SherpaOnnxOfflineSpeakerDiarizationProcessWithCallback(
            m_diarizer.get(), samples.data(), int32_t(samples.size()), reportDiarizationProgress,
            const_cast<Progress*>(&progress));
    });
    if (m_lastAhead.helpers > 0)
        WhisperJournal::write(QStringLiteral("потоки: diarizer, %1 helpers answered %2 of %3 model calls%4")
                                  .arg(m_lastAhead.helpers)
                                  .arg(m_lastAhead.answered)
                                  .arg(m_lastAhead.calls)
                                  .arg(m_lastAhead.mismatched > 0
                                           ? QStringLiteral(", %1 for other input").arg(m_lastAhead.mismatched)
                                           : QString()));
    // Owned before the checks that follow, so each return or throw from here on releases it.
    const std::unique_ptr<const SherpaOnnxOfflineSpeakerDiarizationResult, DiarizationResultDestroy> result(
        separated);
    if (!result)
        throw speakerEngineError(SpeakerEngineRefusal::engineRefused,
                                 QStringLiteral("sherpa-onnx не разделил запись по голосам."));
    const int32_t count = SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(result.get());
    if (count <= 0) return segments;
    const std::unique_ptr<const SherpaOnnxOfflineSpeakerDiarizationSegment, DiarizationSegmentsDestroy>
        sorted(SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(result.get()));
    // Copied into our own structs, since the engine's array goes when this function ends.
    for (int32_t i = 0; i < count; ++i)
        segments.push_back(
            {double(sorted.get()[i].start), double(sorted.get()[i].end), sorted.get()[i].speaker});
    if (!m_embedder) return segments;
    const auto embed = [&](double start, double end) -> std::optional<std::vector<float>> {
        // Seconds become sample indexes, 1.5 s being index 24000. Both ends are held within the
        // recording, and a stretch left without samples yields no vector.
        const auto from = std::min(samples.size(), std::size_t(std::max(0.0, start) * sampleRate));
        const auto to = std::min(samples.size(), std::size_t(std::max(0.0, end) * sampleRate));
        if (to <= from) return std::nullopt;
        // A piece the embedder refuses counts as having no vector, and centroids leaves it out of
        // the mean; letting the error through would lose the whole separation over one piece.
        try {
            return m_embedder->embed({samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(to)});
        } catch (const ForeignError&) {
            return std::nullopt;
        }
    };
    return SpeakerCentroids::merge(std::move(segments), m_threshold, m_minimumGap, embed);
}

} // namespace sorvel::whisper
