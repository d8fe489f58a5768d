#pragma once

#include "AudioProcessor.h"
#include "DictationSessionID.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace sorvel::whisper {

// What a capture calls in place of the audio processor (for tests and other engines).
struct DictationAudioCaptureHooks {
    // Whether the microphone may be used.
    std::function<QCoro::Task<bool>()> requestPermission;
    // Starts capture; may throw.
    std::function<void()> startPhysical;
    // Stops capture and hands over what it captured.
    std::function<std::vector<float>()> stopAndTakeSamples;
    std::function<double()> currentLevel;
};

// Owns the microphone while one numbered dictation session runs: asks for access, starts the
// capture, reports the level, and hands over every sample at finish (drops them at cancel).
// It answers only to the session it serves; a cancelled number never starts again. Confined to
// the thread that made it.
class DictationAudioCapture : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { idle, starting, recording };
        Kind kind = Kind::idle;
        DictationSessionID session;

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // The default microphone.
    explicit DictationAudioCapture(QObject* parent = nullptr);
    explicit DictationAudioCapture(DictationAudioCaptureHooks hooks, QObject* parent = nullptr);
    // An audio processor of the caller's (a test's feed).
    explicit DictationAudioCapture(std::unique_ptr<AudioProcessor> processor, QObject* parent = nullptr);
    ~DictationAudioCapture() override;

    // Throws CancellationError for a dead session, a cancel meanwhile or a stop; then
    // DictationError (alreadyRunning, microphoneDenied, failed).
    QCoro::Task<> start(DictationSessionID session, std::stop_token stop = {});
    // Marks every session up to this one dead; stops (and drops) the capture when it serves this
    // session. Whether the capture is now free of it.
    bool cancel(DictationSessionID session);
    // Throws DictationError::notRecording unless this session records.
    std::vector<float> finish(DictationSessionID session);
    // In [0, 1]; 0 unless this session records.
    [[nodiscard]] double level(DictationSessionID session) const;

    [[nodiscard]] const Phase& phase() const { return m_phase; }
    [[nodiscard]] DictationSessionID invalidatedThrough() const { return m_invalidatedThrough; }

private:
    [[nodiscard]] bool isPhase(Phase::Kind kind, DictationSessionID session) const {
        return m_phase == Phase{kind, session};
    }
    // What a start that went no further prepared, unless another session uses the capture now.
    void releaseUnlessInUse();

    std::optional<DictationAudioCaptureHooks> m_hooks;
    std::unique_ptr<AudioProcessor> m_processor;
    Phase m_phase;
    DictationSessionID m_invalidatedThrough;
};

} // namespace sorvel::whisper
