#pragma once

#include "SorvelStorage/Async/Stream.h"
#include "SorvelWhisper/DictationAutoStopPolicy.h"
#include "SorvelWhisper/DictationSessionID.h"
#include "SorvelWhisper/WhisperDictationRecorder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace sorvel::whisper {
class WhisperLocalTranscriber;
}

namespace sorvel::proto {

// The dictation recorder's three operations, by session.
struct DictationRecorderLifecycleClient {
    std::function<QCoro::Task<async::Stream<whisper::DictationTick>>(
        whisper::DictationSessionID, std::optional<whisper::DictationAutoStopPolicy>)>
        start;
    std::function<QCoro::Task<QString>(whisper::DictationSessionID)> finish;
    std::function<QCoro::Task<bool>(whisper::DictationSessionID)> cancel;

    // Forwards to the recorder, which must outlive the client.
    static DictationRecorderLifecycleClient live(whisper::WhisperDictationRecorder& recorder);
};

// The application's one front to dictation: drives the recorder by session, republishes the
// owning session's input level for the pill and says when its level stream ended by itself. It
// also owns the application's one in-process recognizer, which dictation, live captions and the
// batch worker's lease share. Main thread.
class DictationEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(double level READ level NOTIFY levelChanged)

public:
    using Session = whisper::DictationSessionID;
    // Runs after the recorder started and before the level stream is taken over.
    using BeforeInstallingTicks = std::function<QCoro::Task<>(Session)>;

    // Made on first use, on the main thread; dictated speech goes to the dictation model.
    static DictationEngine& shared();
    // Without a recorder, one is made on the first start over the transcriber, recognising with
    // the dictation model.
    explicit DictationEngine(std::unique_ptr<whisper::WhisperLocalTranscriber> transcriber,
                             std::optional<DictationRecorderLifecycleClient> recorder = std::nullopt,
                             BeforeInstallingTicks beforeInstallingTicks = {}, QObject* parent = nullptr);
    // Over a transcriber that outlives the engine: the application's shared one.
    explicit DictationEngine(whisper::WhisperLocalTranscriber& transcriber, QObject* parent = nullptr);
    ~DictationEngine() override;

    [[nodiscard]] whisper::WhisperLocalTranscriber& transcriber() { return *m_transcriber; }
    [[nodiscard]] double level() const { return m_level; }

    // The recorder's errors pass on; CancellationError when stopped meanwhile or when another
    // session owns the level stream (the new session is then cancelled in the recorder).
    QCoro::Task<> start(Session session, bool held, std::stop_token stop = {});
    QCoro::Task<QString> finish(Session session);
    // Whether the recorder confirmed.
    QCoro::Task<bool> cancel(Session session);

    // Called when the owning session's level stream ends, whoever ended it.
    std::function<void(Session)> autoStopped;

    // The policy the recorder starts with when the key is not held.
    static whisper::DictationAutoStopPolicy basePolicy() { return {}; }

    // The application's short Russian wording of any recognition or dictation error.
    static QString shortMessage(std::exception_ptr error);
    // Its journal form: the short text with the reason where one is known.
    static QString traceMessage(std::exception_ptr error);

signals:
    void levelChanged();

private:
    void setLevel(double level);
    DictationRecorderLifecycleClient& recorder();
    QCoro::Task<> readTicks(Session session, quint64 generation, async::Stream<whisper::DictationTick> ticks);
    void releaseTicks();

    std::unique_ptr<whisper::WhisperLocalTranscriber> m_ownTranscriber;
    whisper::WhisperLocalTranscriber* m_transcriber = nullptr;
    std::optional<DictationRecorderLifecycleClient> m_recorder;
    std::unique_ptr<whisper::WhisperDictationRecorder> m_ownRecorder;
    BeforeInstallingTicks m_beforeInstallingTicks;
    double m_level = 0;
    std::optional<Session> m_ticksSession;
    // Moves whenever the level stream changes hands, so a superseded reader stops.
    quint64 m_ticksGeneration = 0;
};

} // namespace sorvel::proto
