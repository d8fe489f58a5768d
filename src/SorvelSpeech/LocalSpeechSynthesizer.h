#pragma once

#include "SpeechModelDelivery.h"
#include "SpeechPreparationNotice.h"
#include "SpeechRuntimeState.h"
#include "SpeechVoice.h"
#include "TTSMirror.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace sorvel::async {
class SerialQueue;
}

namespace sorvel::speech {

class SpeechAudioOutput;

// Reads texts aloud with the local voice: prepares it once for every caller (installing it from
// the mirror when it is not on disk, then loading it), cuts a text into pieces, generates them one
// by one on its own thread, trims long pauses, shifts the pitch and streams the audio out while
// later audio is still being made; stop() ends a reading within one chunk. Its state lives on the
// thread that made it (the main thread); callbacks come from the threads of the work that calls
// them and only ever hand values on.
class LocalSpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(std::optional<double>)>;
    using NoticeHandler = std::function<void(const SpeechPreparationNotice&)>;
    // Loads the voice on the synthesizer's thread; throws SpeechEngineError.
    using VoiceLoader = std::function<std::unique_ptr<SpeechVoice>(const PiperVoiceConfig&)>;

    explicit LocalSpeechSynthesizer(SpeechRuntimeConfiguration configuration,
                                    SpeechModelDelivery delivery = SpeechModelDelivery::live(),
                                    VoiceLoader loader = {}, QObject* parent = nullptr);
    ~LocalSpeechSynthesizer() override;

    [[nodiscard]] const SpeechRuntimeConfiguration& configuration() const { return m_configuration; }
    [[nodiscard]] SpeechRuntimeReadiness readiness() const;
    // The folder the voice is expected in.
    [[nodiscard]] QString modelDirectory() const;

    // Makes the voice ready; joins a preparation under way. Throws SpeechError.
    QCoro::Task<> prepare(Progress onProgress = {}, NoticeHandler onNotice = {});
    // Returns when the text has been heard to its end, or when it was stopped (wasCancelled).
    // Throws SpeechError.
    QCoro::Task<SpeechPlaybackResult> play(QString text, std::function<void()> onPlaybackStarted = {});
    QCoro::Task<> stop();

    // An error as a journal line's detail, the home folder written as "~".
    static QString journalDetail(std::exception_ptr error);
    static SpeechPreparationNotice::PreparationFailureKind loadFailureKind(std::exception_ptr error);
    // The seconds of audio held before playback starts, from the first chunk's generation speed:
    // as long as making that much audio again takes, within 0.1 to 3 s.
    static double requiredBuffer(double generationSeconds, double audioSeconds);

    [[nodiscard]] SpeechAudioOutput& output() { return *m_output; }

private:
    struct Preparation;
    struct PlaybackRun;
    struct ProgressCell;

    QCoro::Task<> runPreparation(std::shared_ptr<Preparation> flight, Progress onProgress, NoticeHandler onNotice);
    QCoro::Task<std::shared_ptr<SpeechVoice>> loadVoice(Progress onProgress, NoticeHandler onNotice);
    QCoro::Task<> deliver(Progress onProgress, NoticeHandler onNotice);
    QCoro::Task<> runPlayback(std::shared_ptr<PlaybackRun> run, QStringList pieces, std::shared_ptr<SpeechVoice> voice,
                              std::function<void()> onPlaybackStarted);
    QCoro::Task<SpeechPlaybackResult> stream(std::shared_ptr<PlaybackRun> run, QStringList pieces,
                                             std::shared_ptr<SpeechVoice> voice,
                                             std::function<void()> onPlaybackStarted);

    SpeechRuntimeConfiguration m_configuration;
    std::shared_ptr<SpeechVoice> m_kit;
    bool m_isDownloading = false;
    bool m_isLoading = false;
    std::shared_ptr<ProgressCell> m_downloadProgress;
    std::optional<SpeechError> m_activeFailure;
    std::shared_ptr<PlaybackRun> m_playback;
    std::shared_ptr<Preparation> m_preparation;
    SpeechModelDelivery m_delivery;
    VoiceLoader m_loader;
    // Declared before the thread that feeds it, so it outlives what runs there.
    std::unique_ptr<SpeechAudioOutput> m_output;
    std::unique_ptr<async::SerialQueue> m_thread;
};

} // namespace sorvel::speech
