#pragma once

#include "DictationAudioCapture.h"
#include "DictationAutoStopPolicy.h"
#include "DictationSignal.h"
#include "DictationSignalProfile.h"
#include "SampleTranscriber.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelStorage/Async/Stream.h"
#include "SorvelStorage/Clock.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace sorvel::whisper {

class WhisperLocalTranscriber;

// One polled input level, and the seconds since polling began.
struct DictationTick {
    double level = 0;
    double elapsed = 0;

    friend bool operator==(const DictationTick&, const DictationTick&) = default;
};

// Why the poll loop ended a session by itself.
enum class DictationStopReason { silence, limitReached, noSpeech };

// What an external recognizer returns.
struct DictationSpeechResult {
    QString text;
    double confidence = 0;

    friend bool operator==(const DictationSpeechResult&, const DictationSpeechResult&) = default;
};

// Runs one dictation at a time from microphone to text: opens the microphone through its capture,
// polls the level and ends the session by itself on silence, a time limit or no speech, and at
// finish rejects recordings without real speech and recognises the rest, with the owner's
// recognizer or else the local Whisper transcriber. Confined to the thread that made it; every
// wait runs on its clock.
class WhisperDictationRecorder : public QObject {
    Q_OBJECT
public:
    // Samples (16 kHz mono) to text and confidence.
    using Speech = std::function<QCoro::Task<DictationSpeechResult>(std::vector<float>)>;
    using SignalProfileFactory = std::function<DictationSignalProfile(std::span<const float>)>;

    struct Phase {
        enum class Kind { idle, starting, recording, finishing };
        Kind kind = Kind::idle;
        DictationSessionID session;

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // 0.3 s.
    static constexpr int minimumSampleCount = 4800;
    static constexpr std::chrono::milliseconds defaultPollInterval{100};

    // The default microphone.
    WhisperDictationRecorder(WhisperLocalTranscriber& transcriber, Speech speech = {},
                             DictationAutoStopPolicy policy = {},
                             std::chrono::milliseconds pollInterval = defaultPollInterval,
                             QObject* parent = nullptr);
    // Everything from the caller; the capture becomes the recorder's.
    WhisperDictationRecorder(SampleTranscriber transcriber, Speech speech, DictationAutoStopPolicy policy,
                             std::chrono::milliseconds pollInterval, DictationAudioCapture* capture,
                             SignalProfileFactory signalProfileFactory, Clock clock = Clock::monotonic(),
                             QObject* parent = nullptr);
    ~WhisperDictationRecorder() override;

    [[nodiscard]] bool isActive() const { return m_phase.kind != Phase::Kind::idle; }
    [[nodiscard]] bool usesOwnSpeechModel() const { return bool(m_speech); }
    [[nodiscard]] const Phase& phase() const { return m_phase; }
    [[nodiscard]] std::optional<DictationStopReason> stopReason() const { return m_stopReason; }
    [[nodiscard]] DictationAudioCapture& capture() { return *m_capture; }

    // Ticks until the session stops, by itself or not. Throws CancellationError for a dead
    // session, a cancel meanwhile or a stop; DictationError (alreadyRunning) and the capture's.
    QCoro::Task<async::Stream<DictationTick>>
    start(DictationSessionID session, std::optional<DictationAutoStopPolicy> policy = std::nullopt,
          std::stop_token stop = {});
    // The recognised text. Throws DictationError::notRecording, DictationNoSpeechError,
    // DictationSignalError and the recognizer's or transcriber's own errors.
    QCoro::Task<QString> finish(DictationSessionID session);
    // The capture's answer: whether it is now free of the session.
    bool cancel(DictationSessionID session);

    static std::vector<float> frameEnergies(std::span<const float> samples) {
        return DictationSignal::frameEnergies(samples);
    }
    static double speechThreshold(std::span<const float> samples, const DictationAutoStopPolicy& policy) {
        return DictationSignal::speechThreshold(samples, policy);
    }
    static double longestVoicedRun(std::span<const float> samples, double threshold) {
        return DictationSignal::longestVoicedRun(samples, threshold);
    }

private:
    // A model warm-up that finish waits for.
    struct Warmup {
        async::Event done;
    };

    [[nodiscard]] bool isPhase(Phase::Kind kind, DictationSessionID session) const {
        return m_phase == Phase{kind, session};
    }
    [[nodiscard]] bool isSessionPhase(DictationSessionID session) const;
    [[nodiscard]] const DictationAutoStopPolicy& policy() const {
        return m_sessionPolicy ? *m_sessionPolicy : m_basePolicy;
    }
    void endPolling();
    void startWarmup();
    QCoro::Task<> poll(DictationSessionID session, std::shared_ptr<std::stop_source> stop);
    QCoro::Task<QString> recognise(std::vector<float> samples);
    QCoro::Task<QString> recogniseWithWhisper(std::vector<float> samples);
    static QCoro::Task<> warmUp(SampleTranscriber transcriber, std::shared_ptr<Warmup> warmup);

    SampleTranscriber m_transcriber;
    Speech m_speech;
    DictationAutoStopPolicy m_basePolicy;
    std::optional<DictationAutoStopPolicy> m_sessionPolicy;
    DictationAudioCapture* m_capture;
    std::chrono::milliseconds m_pollInterval;
    SignalProfileFactory m_signalProfileFactory;
    Clock m_clock;
    // The running poll loop's; requested when it is cancelled.
    std::shared_ptr<std::stop_source> m_pollStop;
    std::shared_ptr<Warmup> m_warmup;
    std::optional<async::Stream<DictationTick>::Producer> m_ticks;
    Phase m_phase;
    DictationSessionID m_invalidatedThrough;
    std::optional<DictationStopReason> m_stopReason;
};

} // namespace sorvel::whisper
