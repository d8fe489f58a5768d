// The transcription operations of WhisperLocalTranscriber: files in chunks, buffers in one piece.
#include "AudioDecoder.h"
#include "DictationSignal.h"
#include "SorvelStorage/Async/EngineCall.h"
#include "SorvelStorage/Async/OffThread.h"
#include "WhisperBatchTranscription.h"
#include "WhisperChunkRecognition.h"
#include "WhisperJournal.h"
#include "WhisperRuntimeVerifier.h"
#include "WhisperLocalTranscriber.h"
#include "WhisperTranscriptSanitizer.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace sorvel::whisper {
namespace {

const QString notLoaded = QStringLiteral("The Whisper recognizer is not loaded.");

using sorvel::describe;

WhisperError mapTranscriptionFailure(std::exception_ptr error, const std::stop_token& stop) {
    if (stop.stop_requested() || WhisperLocalTranscriber::isCancellation(error))
        return WhisperError::cancelled();
    try {
        std::rethrow_exception(error);
    } catch (const WhisperError& e) {
        return e;
    } catch (...) {
        return WhisperError::transcriptionFailed(describe(error));
    }
}

// The engine reports no no-speech probability; a buffer without a voiced run of 0.3 s at the
// dictation speech threshold counts as silence, anything else as speech.
float noSpeechProbability(const std::vector<float>& samples) {
    const double threshold = DictationSignal::speechThreshold(samples, DictationAutoStopPolicy{});
    return DictationSignal::longestVoicedRun(samples, threshold) >= 0.3 ? 0.0f : 1.0f;
}

std::vector<std::pair<QString, float>> recogniseBuffer(const std::vector<float>& samples,
                                                       const WhisperRecognizer& recognizer, int sampleLength,
                                                       std::atomic<bool>& dense) {
    const float noSpeech = noSpeechProbability(samples);
    std::vector<std::pair<QString, float>> segments;
    WhisperChunkRecognition recognition(recognizer);
    // No word is timed here, so our own loop's text may run on past the engine's cap.
    recognition.setSampleLength(sampleLength);
    // Without it, a voice that filled the cap once mostly does again: whisper-small on espeak-ng's
    // Russian spent a plain decode of each caption window before the padded one.
    recognition.setPaddedFirst(dense.load() && !recognizer.decodesPastTheCap());
    // Dictation may run for minutes; the engine would hear only its first window.
    for (const AudioChunk& chunk : WhisperBatchTranscription::chunk(samples))
        for (const auto& piece : recognition.recognise(samples, chunk)) {
            const auto result = WhisperChunkResult::from(
                piece.output, nullptr, double(piece.chunk.length) / AudioDecoder::sampleRate, false);
            for (const auto& segment : result.segments)
                segments.emplace_back(segment.text, noSpeech);
        }
    dense.store(recognition.paddedAnswersKept() > 0);
    recognition.journal();
    return segments;
}

// The reloaded engine is loaded beside the one in use, which stays held until the file ends: only
// where the machine has room for the second copy twice over.
bool roomForASecondEngine(const QString& folder) {
    const auto files = WhisperRuntimeVerifier::modelFiles(folder);
    const double model = double(QFileInfo(files.encoder).size() + QFileInfo(files.decoder).size());
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : meminfo.readAll().split('\n'))
        if (line.startsWith("MemAvailable:")) return line.mid(13).trimmed().split(' ').value(0).toDouble() * 1024 > 2 * model;
    return false;
}

// The machine's use is measured over each chunk's decoding, so the count follows a load that
// comes or goes (the diarizer beside it ending, a build starting) instead of one sample taken
// before the file.
WhisperBatchTranscription::Regauge regaugeBetweenChunks(const QString& folder) {
    if (SpeechThreadBudget::fixedCount(qgetenv("SORVEL_SPEECH_THREADS"), SpeechEngine::batchWhisper)) return {};
    struct Gauge {
        SpeechThreadBudget::Sample since = SpeechThreadBudget::sample();
        SpeechThreadBudget::Recount recount;
    };
    auto gauge = std::make_shared<Gauge>();
    return [folder, gauge](const WhisperRecognizer& current,
                           std::size_t chunksLeft) -> std::shared_ptr<const WhisperRecognizer> {
        const SpeechThreadBudget::Machine machine = SpeechThreadBudget::since(gauge->since);
        gauge->since = SpeechThreadBudget::sample();
        const std::optional<int> count =
            gauge->recount.reloadTo(current.threadCount(), SpeechThreadBudget::recount(machine), chunksLeft);
        if (!count || !roomForASecondEngine(folder)) return nullptr;
        WhisperJournal::write(QStringLiteral("потоки: ") +
                              SpeechThreadBudget::describe(machine, SpeechEngine::batchWhisper, *count) +
                              QStringLiteral(", recounted between chunks"));
        try {
            auto reloaded = WhisperRecognizer::create(folder, current.language(), *count, current.tailPadding(),
                                                      WhisperLocalTranscriber::lanesFor(SpeechEngine::batchWhisper, *count));
            gauge->since = SpeechThreadBudget::sample();
            return reloaded;
        } catch (...) {
            // The loaded model serves as it is.
            return nullptr;
        }
    };
}

} // namespace

void WhisperLocalTranscriber::validateAudioFile(const QString& audioFilePath) {
    const QFileInfo info(audioFilePath);
    if (audioFilePath.isEmpty() || !info.isAbsolute() || !info.exists() ||
        !AudioDecoder::isAudioFile(audioFilePath))
        throw WhisperError::unsupportedAudio(audioFilePath);
}

QString WhisperLocalTranscriber::spokenText(const std::vector<std::pair<QString, float>>& segments,
                                            float noSpeechThreshold) {
    QStringList kept;
    for (const auto& [text, noSpeech] : segments)
        if (noSpeech <= noSpeechThreshold) // NaN is never kept
            kept.append(text);
    return WhisperTranscriptSanitizer::sanitize(kept.join(QLatin1Char(' ')));
}

QCoro::Task<std::shared_ptr<const LocalWhisperTokenizer>> WhisperLocalTranscriber::tokenizer() {
    if (!m_tokenizer) {
        const QString folder = m_configuration.tokenizerDirectoryPath;
        auto loading = async::offThread([folder] {
            return std::make_shared<const LocalWhisperTokenizer>(WhisperTokenizerFile::load(folder));
        });
        auto loaded = co_await loading;
        m_tokenizer = loaded;
    }
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return, which would empty the cache.
    co_return std::shared_ptr<const LocalWhisperTokenizer>(m_tokenizer);
}

QCoro::Task<TranscriptionResult> WhisperLocalTranscriber::transcribe(QString audioFilePath,
                                                                     std::function<void(double)> progress,
                                                                     std::stop_token stop,
                                                                     std::optional<QString> wantedLanguage) {
    const QString language = wantedLanguage.value_or(m_configuration.engineLanguage());
    validateAudioFile(audioFilePath);
    if (m_batchLease) throw WhisperError::runtimeBusy(m_batchLease->activity);
    ++m_inProcessUsers;
    QPointer<WhisperLocalTranscriber> self(this);
    std::exception_ptr failure;
    TranscriptionResult result;
    try {
        auto checking = readiness();
        if (!(co_await checking).isReady()) {
            auto loading = loadReserved(stop);
            co_await loading;
        }
        if (!self) throw WhisperError::cancelled();
        auto again = readiness();
        (co_await again).requireReady();
        if (!m_pipeline) throw WhisperError::runtimeUnavailable(notLoaded);
        if (m_pipeline->language() != language) {
            // The engine takes its language when loaded. One the model does not know fails here,
            // before any decoding.
            auto reloading = async::offThread([folder = m_pipelineFolder, language, share = threadShare] {
                const int threads = SpeechThreadBudget::threads(share);
                return std::shared_ptr<WhisperRecognizer>(WhisperRecognizer::create(
                    folder, language, threads, tailPaddingFor(share), lanesFor(share, threads)));
            });
            std::shared_ptr<WhisperRecognizer> reloaded;
            try {
                reloaded = co_await reloading;
            } catch (...) {
                throw mapTranscriptionFailure(std::current_exception(), stop);
            }
            if (!self) throw WhisperError::cancelled();
            m_pipeline = std::move(reloaded);
            m_configuration.languageCode = language;
        }
        if (threadShare == SpeechEngine::batchWhisper) {
            auto resizing = async::offThread([current = m_pipeline, folder = m_pipelineFolder] {
                const int wanted = SpeechThreadBudget::threads(SpeechEngine::batchWhisper);
                std::shared_ptr<WhisperRecognizer> resized;
                try {
                    // Loading costs seconds: only a count half or twice the loaded one pays.
                    if (wanted * 2 <= current->threadCount() || wanted >= 2 * current->threadCount())
                        resized = WhisperRecognizer::create(folder, current->language(), wanted,
                                                            current->tailPadding(),
                                                            lanesFor(SpeechEngine::batchWhisper, wanted));
                } catch (...) {
                    // The loaded model serves as it is.
                }
                return resized;
            });
            std::shared_ptr<WhisperRecognizer> resized = co_await resizing;
            if (!self) throw WhisperError::cancelled();
            if (resized) m_pipeline = std::move(resized);
        }
        const std::shared_ptr<const WhisperRecognizer> recognizer = m_pipeline;
        try {
            if (stop.stop_requested()) throw CancellationError();
            WhisperDecodingOptions options = WhisperDecodingOptions::make(m_configuration);
            options.concurrentWorkerCount = 1;
            auto words = tokenizer();
            const auto wordTokenizer = co_await words;
            WhisperBatchTranscription::Regauge regauge;
            if (threadShare == SpeechEngine::batchWhisper) regauge = regaugeBetweenChunks(m_pipelineFolder);
            auto running = async::offThread(
                [audioFilePath, recognizer, wordTokenizer, options, progress, stop, regauge]() mutable {
                    // The engine's last holder here goes inside the counted call.
                    const async::EngineCall call;
                    const auto engine = std::move(recognizer);
                    return WhisperBatchTranscription::run(audioFilePath, *engine, wordTokenizer.get(), options,
                                                          progress, stop, regauge);
                });
            result = co_await running;
        } catch (...) {
            throw mapTranscriptionFailure(std::current_exception(), stop);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) m_inProcessUsers = std::max(0, m_inProcessUsers - 1);
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<QString> WhisperLocalTranscriber::transcribe(std::vector<float> samples, std::stop_token stop) {
    if (m_batchLease) throw WhisperError::runtimeBusy(m_batchLease->activity);
    ++m_inProcessUsers;
    QPointer<WhisperLocalTranscriber> self(this);
    std::exception_ptr failure;
    QString text;
    try {
        auto loading = loadReserved(stop);
        co_await loading;
        if (!self) throw WhisperError::cancelled();
        const std::shared_ptr<const WhisperRecognizer> recognizer = m_pipeline;
        if (!recognizer) throw WhisperError::runtimeUnavailable(notLoaded);
        try {
            if (stop.stop_requested()) throw CancellationError();
            WhisperDecodingOptions options = WhisperDecodingOptions::make(m_configuration);
            options.wordTimestamps = false;
            auto running = async::offThread([samples = std::move(samples), recognizer, dense = m_denseBuffers,
                                             sampleLength = options.sampleLength]() mutable {
                const async::EngineCall call;
                const auto engine = std::move(recognizer);
                return recogniseBuffer(samples, *engine, sampleLength, *dense);
            });
            const auto segments = co_await running;
            if (stop.stop_requested()) throw CancellationError();
            text = spokenText(segments, float(options.noSpeechThreshold.value_or(0.6)));
        } catch (...) {
            throw mapTranscriptionFailure(std::current_exception(), stop);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) m_inProcessUsers = std::max(0, m_inProcessUsers - 1);
    if (failure) std::rethrow_exception(failure);
    co_return text;
}

} // namespace sorvel::whisper
