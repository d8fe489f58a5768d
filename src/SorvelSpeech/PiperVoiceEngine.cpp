/*
 * Wraps one sherpa-onnx text-to-speech engine as a SpeechVoice. load() vets the files, fills the C
 * configuration and gives the created engine to an object that destroys it in its destructor.
 * generate() passes text in and forwards samples to the caller's chunk function through onChunk,
 * then returns the length of the audio in seconds. Engine failures come out as SpeechEngineError,
 * while an exception from the chunk function reaches the caller unchanged.
 */
#include "PiperVoiceEngine.h"

#include "PiperVoiceCheck.h"
#include "SherpaOnnxTtsApi.h"
#include "SorvelWhisper/OnnxSessionTuning.h"

#include <cstring>
#include <exception>

namespace sorvel::speech {
namespace {

using EngineKind = SpeechEngineError::Kind;

// Lives on the stack of generate() for one engine call and borrows the caller's chunk function;
// failure stays null unless that function throws.
struct ChunkCall {
    const SpeechVoice::Chunk* chunk;
    std::exception_ptr failure;
};

// No exception may cross the engine's C frames: one is kept and generation stopped.
int32_t onChunk(const float* samples, int32_t count, float, void* arg) {
    auto* call = static_cast<ChunkCall*>(arg);
    try {
        // A false result from the chunk function asks the engine to stop, just as a caught
        // exception does.
        return (*call->chunk)(samples, count) ? 1 : 0;
    } catch (...) {
        call->failure = std::current_exception();
        return 0;
    }
}

} // namespace

std::unique_ptr<PiperVoiceEngine> PiperVoiceEngine::load(const PiperVoiceConfig& config) {
    if (auto refused = PiperVoiceCheck::check(config)) throw *refused;
    // These byte arrays must outlive the create call, since raw holds only pointers into them.
    const QByteArray model = QFile::encodeName(config.model);
    const QByteArray tokens = QFile::encodeName(config.tokens);
    const QByteArray data = QFile::encodeName(config.dataDirectory);
    SherpaOnnxOfflineTtsConfig raw;
    // Fields not set below stay null or zero, so the paths of the other model families are null.
    std::memset(&raw, 0, sizeof raw);
    raw.model.vits.model = model.constData();
    raw.model.vits.tokens = tokens.constData();
    raw.model.vits.data_dir = data.constData();
    raw.model.vits.noise_scale = config.noiseScale;
    raw.model.vits.noise_scale_w = config.noiseScaleW;
    raw.model.vits.length_scale = config.lengthScale;
    raw.model.num_threads = config.threads;
    raw.model.provider = "cpu";
    raw.max_num_sentences = config.sentencesPerChunk;
    raw.silence_scale = config.silenceScale;
    whisper::OnnxSessionTuning::install();
    const SherpaOnnxOfflineTts* engine = nullptr;
    try {
        engine = SherpaOnnxCreateOfflineTts(&raw);
    } catch (const std::exception& error) {
        throw SpeechEngineError(EngineKind::modelLoadingFailed,
                                QStringLiteral("Движок речи не загрузил голос: %1").arg(QString::fromUtf8(error.what())));
    }
    // A null engine is reported as a bad configuration, apart from the loading failure used for an
    // exception.
    if (!engine)
        throw SpeechEngineError(EngineKind::invalidConfiguration, QStringLiteral("Движок речи не принял файлы голоса."));
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<PiperVoiceEngine>(new PiperVoiceEngine(engine, config));
}

PiperVoiceEngine::PiperVoiceEngine(const SherpaOnnxOfflineTts* engine, PiperVoiceConfig config)
    : m_engine(engine)
    , m_config(std::move(config))
    , m_sampleRate(SherpaOnnxOfflineTtsSampleRate(engine)) {}

PiperVoiceEngine::~PiperVoiceEngine() {
    SherpaOnnxDestroyOfflineTts(m_engine);
}

double PiperVoiceEngine::generate(const QString& text, int speaker, const Chunk& chunk) {
    // Text made of whitespace alone counts as empty as well.
    if (text.trimmed().isEmpty()) throw SpeechEngineError(EngineKind::emptyText, QStringLiteral("Текста нет."));
    const QByteArray utf8 = text.toUtf8();
    SherpaOnnxGenerationConfig options;
    std::memset(&options, 0, sizeof options);
    options.silence_scale = m_config.silenceScale;
    options.speed = 1.0f;
    options.sid = speaker;
    ChunkCall call{&chunk, nullptr};
    const SherpaOnnxGeneratedAudio* audio = nullptr;
    try {
        audio = SherpaOnnxOfflineTtsGenerateWithConfig(m_engine, utf8.constData(), &options, onChunk, &call);
    } catch (const std::exception& error) {
        throw SpeechEngineError(EngineKind::generationFailed,
                                QStringLiteral("Движок речи не озвучил текст: %1").arg(QString::fromUtf8(error.what())));
    }
    // Read before the audio is released; 44100 samples at 22050 Hz make 2.0 seconds. A null result
    // or a zero rate gives 0.
    const double seconds = audio && audio->sample_rate > 0 ? double(audio->n) / audio->sample_rate : 0.0;
    SherpaOnnxDestroyOfflineTtsGeneratedAudio(audio);
    // Rethrown only after the engine has returned and the audio is released, so the exception
    // neither crosses C frames nor leaks the result.
    if (call.failure) std::rethrow_exception(call.failure);
    // Nothing comes back for a text the phonemizer finds nothing to say in (punctuation alone):
    // a piece without sound, not a failure of the reading.
    return seconds;
}

} // namespace sorvel::speech
