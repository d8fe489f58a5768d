#pragma once

#include "LocalTranscriber.h"
#include "LocalWhisperTokenizer.h"
#include "SpeechThreadBudget.h"
#include "TranscriptionResult.h"
#include "WhisperModelDownloader.h"
#include "WhisperPreparationFlight.h"
#include "WhisperRecognizer.h"
#include "WhisperRuntimeLease.h"

#include <QObject>
#include <atomic>
#include <functional>

namespace sorvel::whisper {

// Owns the process's Whisper model: reports readiness, prepares the model once for all concurrent
// callers (finding or downloading it, then loading it into the engine) and arbitrates between its
// users with leases. Confined to the thread that created it; engine calls run on worker threads.
class WhisperLocalTranscriber : public QObject, public LocalTranscriber {
    Q_OBJECT
public:
    WhisperLocalTranscriber(WhisperRuntimeConfiguration configuration, WhisperModelDownloader downloader,
                            QObject* parent = nullptr);
    ~WhisperLocalTranscriber() override;

    [[nodiscard]] const WhisperRuntimeConfiguration& configuration() const override {
        return m_configuration;
    }
    QCoro::Task<WhisperRuntimeReadiness> readiness() override;
    [[nodiscard]] WhisperRuntimeReadiness currentReadiness() const;
    QCoro::Task<> prepare(std::stop_token stop = {}) override;
    QCoro::Task<> load(std::stop_token stop = {}) override;

    WhisperRuntimeLease reserveLiveRuntime();
    void releaseLiveRuntime(const WhisperRuntimeLease& lease);
    WhisperRuntimeLease reserveBatchRuntime();
    void releaseBatchRuntime(const WhisperRuntimeLease& lease);
    QCoro::Task<> unloadForBatch(WhisperRuntimeLease lease);

    // A file's transcript on the file's time line; progress (0...1, any thread) after each chunk.
    // In the language (a Whisper code; empty: detected, piece by piece; none: the configuration's);
    // a model loaded for another language is loaded again for this one first.
    QCoro::Task<TranscriptionResult> transcribe(QString audioFilePath,
                                                std::function<void(double)> progress = {},
                                                std::stop_token stop = {},
                                                std::optional<QString> language = std::nullopt);
    // The spoken text of a short in-memory buffer (16 kHz mono), for dictation and live captions.
    QCoro::Task<QString> transcribe(std::vector<float> samples, std::stop_token stop = {});
    // By its name: an existing file of one of the decoder's sound extensions; unsupportedAudio else.
    static void validateAudioFile(const QString& audioFilePath);
    static QString spokenText(const std::vector<std::pair<QString, float>>& segments,
                              float noSpeechThreshold);

    // The loaded recognizer, for the transcription operations; nothing until a load succeeded.
    [[nodiscard]] std::shared_ptr<const WhisperRecognizer> recognizer() const { return m_pipeline; }

    // Whose share of the speech thread budget the recognizer takes when it is loaded: the
    // worker's is the batch transcription's, counted again at each file, since the machine may
    // have become busier or quieter since the model was loaded; a count half or twice the
    // loaded one loads the model again, and between its chunks as the use of the machine
    // measured over the last one changes the count by a quarter. The share also sets the padding:
    // the application's recognizer (captions, dictation) pads its short windows little, the
    // worker's keeps the engine's own.
    SpeechEngine threadShare = SpeechEngine::liveWhisper;
    static int tailPaddingFor(SpeechEngine share);
    // A file's chunks decode side by side; captions and dictation decode one window at a time.
    static int lanesFor(SpeechEngine share, int threads);

    // Awaited just before a model is loaded (an injection point for tests).
    std::function<QCoro::Task<>(QString)> beforeModelLoad;

    static std::optional<WhisperError>
    validateApprovedModel(const WhisperRuntimeConfiguration& configuration);
    static std::optional<QString>
    resolveLocalModelDirectory(const WhisperRuntimeConfiguration& configuration);
    static bool isCancellation(std::exception_ptr error);

private:
    QCoro::Task<> loadReserved(std::stop_token stop);
    QCoro::Task<> performLoad(std::stop_token stop);
    QCoro::Task<QString> ensureLocalModelDirectory(QUuid generation, std::stop_token stop);
    QCoro::Task<> loadModel(QString folder, QUuid generation, std::stop_token stop);
    [[nodiscard]] WhisperError mapFailure(std::exception_ptr error, const std::stop_token& stop,
                                          bool loading) const;

    void setDownloadProgress(std::optional<double> progress, const QUuid& generation);
    void setFailure(const WhisperError& error, const QUuid& generation);
    void finishPreparation(const QUuid& generation);
    void ensureCurrentGeneration(const QUuid& generation) const;
    [[nodiscard]] bool isCurrent(const QUuid& generation) const;

    WhisperRuntimeConfiguration m_configuration;
    WhisperModelDownloader m_downloader;
    WhisperPreparationFlight* m_preparationFlight;
    std::shared_ptr<WhisperRecognizer> m_pipeline;
    // The folder the recognizer was loaded from, for loading it again with another thread count.
    QString m_pipelineFolder;
    std::optional<WhisperError> m_activeFailure;
    bool m_isDownloading = false;
    bool m_isLoading = false;
    std::optional<double> m_downloadProgress;
    std::optional<QUuid> m_preparationGeneration;
    std::optional<WhisperRuntimeLease> m_batchLease;
    std::optional<WhisperRuntimeLease> m_liveLease;
    int m_inProcessUsers = 0;
    // Whether the last buffer's speech filled the engine's cap: the next is decoded padded first
    // (a caption window follows the one before it by 1.5 s).
    std::shared_ptr<std::atomic<bool>> m_denseBuffers = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<const LocalWhisperTokenizer> m_tokenizer;

    QCoro::Task<std::shared_ptr<const LocalWhisperTokenizer>> tokenizer();
};

} // namespace sorvel::whisper
