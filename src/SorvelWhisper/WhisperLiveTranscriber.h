#pragma once

#include "AudioProcessor.h"
#include "SampleTranscriber.h"
#include "SorvelStorage/Async/Stream.h"
#include "SorvelStorage/Clock.h"
#include "WhisperRuntimeLease.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace sorvel::whisper {

class WhisperLocalTranscriber;

// One caption round: text that will not change, the draft of the newest audio after it, the
// input level and the seconds since the refresh loop began.
struct LiveTranscriptUpdate {
    QString settled;
    QString draft;
    double level = 0;
    double elapsed = 0;

    // settled and draft joined by one space, leaving out an empty one.
    [[nodiscard]] QString text() const;

    friend bool operator==(const LiveTranscriptUpdate&, const LiveTranscriptUpdate&) = default;
};

// Running captions of the default microphone: while it runs it holds the transcriber's live
// lease and transcribes the audio after the settled text every 1.5 s as a draft; once that is
// more than ten seconds, the oldest ten, cut at a quiet place in their second half, settle. One
// round at a time: a round that takes longer is followed by the next as soon as it ends (the journal
// gives its time once), and the refreshes it outlasted are skipped, never queued; finish
// transcribes the whole capture once more. Confined to the thread that made it; every wait runs
// on its clock.
class WhisperLiveTranscriber : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t windowSamples = 160000;
    // A settling round's cut keeps at least this much of the window's second half on each side.
    static constexpr std::size_t settleMargin = 16000;
    // A window shorter than this is not transcribed; finish needs the second.
    static constexpr std::size_t minimumWindowSamples = 9600;
    static constexpr std::size_t minimumFinishSamples = 6400;
    static constexpr std::chrono::milliseconds refresh{1500};
    // Quiet kept before the first voice after the settled point (WhisperRecognizer's); the rest
    // of it settles as nothing.
    static constexpr std::size_t quietBeforeVoice = 4800;
    // A phrase of up to this many words said this often in a row ends a draft in a loop.
    static constexpr int loopUnitWords = 8;
    static constexpr int loopCopies = 3;

    // A draft without the loop it ends in. A draft's audio ends where the capture is, mostly
    // inside a word, and on the half word a model may loop to its token cap (large-v3-turbo on a
    // real meeting: «My name is Daniel. I'm Daniel. I'm Daniel. I'm Daniel.», «My name is- - - -»,
    // in four of nine windows). Words are compared by their letters and digits; the last copy
    // may stop short. A settled round ends at a quiet place and keeps what it says.
    static QString withoutTrailingLoop(const QString& draft);
    // How much of a window's start is quiet beyond quietBeforeVoice, when a voice follows it.
    static std::size_t leadingQuiet(std::span<const float> window);

    // The default microphone, over the process's transcriber.
    explicit WhisperLiveTranscriber(WhisperLocalTranscriber& transcriber, QObject* parent = nullptr);
    WhisperLiveTranscriber(SampleTranscriber transcriber, std::unique_ptr<AudioProcessor> processor,
                           Clock clock = Clock::monotonic(), QObject* parent = nullptr);
    ~WhisperLiveTranscriber() override;

    [[nodiscard]] bool isActive() const { return m_running; }
    [[nodiscard]] const QString& settled() const { return m_settled; }
    [[nodiscard]] std::size_t settledUpTo() const { return m_settledUpTo; }
    [[nodiscard]] AudioProcessor& audioProcessor() { return *m_processor; }

    // Updates until finish or cancel. Throws DictationError (alreadyRunning, also while another
    // start is under way; microphoneDenied; failed), the lease's and the preparation's errors,
    // and CancellationError when cancel came first. A failed start holds no lease and no capture.
    QCoro::Task<async::Stream<LiveTranscriptUpdate>> start();
    // The text of the whole capture, as the transcriber gave it. Throws DictationError
    // (notRecording, noSpeech) and the transcriber's errors; the lease is given back on every path.
    QCoro::Task<QString> finish();
    // Stops and releases everything; never fails.
    void cancel();

private:
    QCoro::Task<> refreshLoop(std::shared_ptr<std::stop_source> stop);
    // One round's update, with the level and time as they are now.
    void publish(const QString& draft);
    std::vector<float> stopCapture();
    void releaseRuntime();
    void failStart(const std::optional<WhisperRuntimeLease>& lease);

    SampleTranscriber m_transcriber;
    std::unique_ptr<AudioProcessor> m_processor;
    Clock m_clock;
    bool m_running = false;
    bool m_starting = false;
    // Moves at every cancel, so a start that was waiting sees it.
    quint64 m_generation = 0;
    std::shared_ptr<std::stop_source> m_loopStop;
    std::optional<async::Stream<LiveTranscriptUpdate>::Producer> m_updates;
    QString m_settled;
    std::size_t m_settledUpTo = 0;
    QDateTime m_loopStarted;
    std::optional<WhisperRuntimeLease> m_runtimeLease;
};

} // namespace sorvel::whisper
