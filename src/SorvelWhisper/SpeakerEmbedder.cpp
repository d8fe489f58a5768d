/*
 * Turns a piece of recorded speech into a voice vector of length one with a sherpa-onnx extractor.
 * create() checks the model in a folder, loads it and returns an embedder that owns the extractor;
 * embed() feeds samples through a fresh stream and normalises what comes out. Both report failure
 * by throwing, so a returned embedder or vector is always usable.
 */
#include "SpeakerEmbedder.h"

#include "OnnxSessionTuning.h"
#include "SherpaOnnxApi.h"
#include "SpeakerModelCheck.h"

#include <QDir>
#include <QFile>
#include <cmath>

namespace sorvel::whisper {
namespace {

struct StreamDestroy {
    void operator()(const SherpaOnnxOnlineStream* stream) const { SherpaOnnxDestroyOnlineStream(stream); }
};
struct EmbeddingDestroy {
    void operator()(const float* values) const {
        SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding(values);
    }
};

ForeignError notEmbeddable(const QString& text) {
    return speakerEngineError(SpeakerEngineRefusal::notEmbeddable, text);
}

} // namespace

void SpeakerEmbedder::Destroy::operator()(const SherpaOnnxSpeakerEmbeddingExtractor* extractor) const {
    SherpaOnnxDestroySpeakerEmbeddingExtractor(extractor);
}

SpeakerEmbedder::SpeakerEmbedder(const SherpaOnnxSpeakerEmbeddingExtractor* extractor, int dimension)
    : m_extractor(extractor)
    , m_dimension(dimension) {}

SpeakerEmbedder::~SpeakerEmbedder() = default;

std::unique_ptr<SpeakerEmbedder> SpeakerEmbedder::create(const QString& folder, std::optional<int> dimension,
                                                         int threads) {
    const QString name = QLatin1String(modelFileName);
    if (auto refusal = SpeakerModelCheck::embedding(folder, name, dimension)) throw std::move(*refusal);
    // A named variable, because config.model only points into it and it must live until the
    // extractor has been created.
    const QByteArray model = QFile::encodeName(QDir(folder).filePath(name));
    SherpaOnnxSpeakerEmbeddingExtractorConfig config{};
    config.model = model.constData();
    // Zero or a negative count becomes one thread.
    config.num_threads = std::max(1, threads);
    config.provider = "cpu";
    OnnxSessionTuning::install();
    const SherpaOnnxSpeakerEmbeddingExtractor* extractor = SherpaOnnxCreateSpeakerEmbeddingExtractor(&config);
    if (!extractor)
        throw speakerEngineError(SpeakerEngineRefusal::engineRefused,
                                 QStringLiteral("sherpa-onnx не принял модель голосов."));
    return std::unique_ptr<SpeakerEmbedder>(
        new SpeakerEmbedder(extractor, SherpaOnnxSpeakerEmbeddingExtractorDim(extractor)));
}

std::vector<float> SpeakerEmbedder::embed(const std::vector<float>& samples) const {
    // The length is passed on as int32_t, so a longer piece would be cut or turn negative in the
    // cast.
    if (samples.empty() || samples.size() > std::size_t(INT32_MAX))
        throw notEmbeddable(QStringLiteral("Кусок записи пуст или слишком длинный."));
    // One piece at a time goes through the extractor, from the stream's creation to the copied
    // result.
    std::lock_guard lock(m_mutex);
    const std::unique_ptr<const SherpaOnnxOnlineStream, StreamDestroy> stream(
        SherpaOnnxSpeakerEmbeddingExtractorCreateStream(m_extractor.get()));
    SherpaOnnxOnlineStreamAcceptWaveform(stream.get(), sampleRate, samples.data(), int32_t(samples.size()));
    SherpaOnnxOnlineStreamInputFinished(stream.get());
    if (!SherpaOnnxSpeakerEmbeddingExtractorIsReady(m_extractor.get(), stream.get()))
        throw notEmbeddable(QStringLiteral("Кусок записи слишком короткий для отпечатка голоса."));
    const std::unique_ptr<const float, EmbeddingDestroy> values(
        SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding(m_extractor.get(), stream.get()));
    double squares = 0;
    for (int i = 0; i < m_dimension; ++i)
        squares += double(values.get()[i]) * double(values.get()[i]);
    const double length = std::sqrt(squares);
    // One NaN or infinite value makes the whole sum non-finite, so this catches bad output as well
    // as the zero length that cannot be divided by.
    if (!std::isfinite(length) || length == 0)
        throw notEmbeddable(QStringLiteral("Отпечаток голоса вышел без длины."));
    std::vector<float> vector(static_cast<std::size_t>(m_dimension));
    // Dividing by the length leaves only the direction: (3, 4) has length 5 and becomes (0.6,
    // 0.8), so a dot product of two results is their cosine similarity.
    for (int i = 0; i < m_dimension; ++i)
        vector[std::size_t(i)] = float(double(values.get()[i]) / length);
    return vector;
}

} // namespace sorvel::whisper
