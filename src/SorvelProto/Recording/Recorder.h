#pragma once

#include "Recording/ProtoRecorderClient.h"
#include "SorvelRecorder/RecordingRescue.h"
#include "SorvelRecorder/RecordingSessionID.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <algorithm>
#include <any>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

namespace sorvel::proto {

class RecordingSetup;

// How a stop ended: with audio to transcribe (completed, recovered), with a capture that may still
// run (unconfirmed), or with nothing (failed).
struct RecorderStopOutcome {
    enum class Case { completed, recovered, unconfirmed, failed };
    using Metadata = recorder::RecordingSessionMetadata;

    Case kind = Case::failed;
    std::optional<QString> audio;
    std::optional<Metadata> session;

    static RecorderStopOutcome completed(std::optional<QString> audio, Metadata session) {
        return {Case::completed, std::move(audio), std::move(session)};
    }
    static RecorderStopOutcome recovered(QString audio, Metadata session) {
        return {Case::recovered, std::move(audio), std::move(session)};
    }
    static RecorderStopOutcome unconfirmed() { return {Case::unconfirmed, {}, {}}; }
    static RecorderStopOutcome failed() { return {Case::failed, {}, {}}; }

    bool operator==(const RecorderStopOutcome&) const = default;
};

// The speech of a call that the call watch collected during a recording: how many stretches, and
// the watch's own value, handed back to it to keep.
struct CallSpeech {
    int spans = 0;
    std::any talk;
};

// The call watch around every recording (CallWatch).
struct CallWatchHooks {
    std::function<QCoro::Task<>(QDateTime)> begin;
    std::function<QCoro::Task<std::optional<CallSpeech>>(QDateTime)> end;
    std::function<QCoro::Task<>(CallSpeech, QString session)> keep;

    static CallWatchHooks& shared();
};

// The application's one front of the native recorder: one session at a time, the user's text of
// the latest failure, whether the capture may still run, the capture journal, and the outcome of
// a stop, rescuing the track files when the native stop fails. Main thread only; every await on
// the recorder lets other work run, so each continuation checks again that its session is still
// the current one.
class Recorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY sessionChanged)
    // Said on the live page when the system's sound of the running session began late.
    Q_PROPERTY(QString startNotice READ startNotice NOTIFY startNoticeChanged)

public:
    using Metadata = recorder::RecordingSessionMetadata;
    using Rescue =
        std::function<QCoro::Task<recorder::RecordingRescue::Outcome>(recorder::RecordingSessionID)>;

    // How long a native start may take before it counts as failed.
    static constexpr std::chrono::milliseconds startDeadline{30000};

    static Recorder& shared();
    // The recordings folder the recorder's sessions live in.
    explicit Recorder(ProtoRecorderClient client, Rescue rescue, QString root, QObject* parent = nullptr);
    // The native recorder and the rescue over the recordings folder root.
    explicit Recorder(const QString& root, QObject* parent = nullptr);

    QCoro::Task<bool> start(recorder::RecordingAudioSources sources);
    QCoro::Task<bool> pause();
    QCoro::Task<bool> resume();
    QCoro::Task<RecorderStopOutcome> stop();
    // A capture failure of the running session: its text becomes the failure and the root state
    // ends the recording.
    void broke(const QString& reason);
    // The text a reported capture failure is told with: its own, and for a full disk how much of
    // the recording was kept.
    [[nodiscard]] QString brokenReason(const recorder::RecorderError& error) const;
    // "37 с", "2 мин 14 с", "1 ч 5 мин".
    static QString keptLength(int seconds);

    [[nodiscard]] bool isRunning() const { return m_session.has_value(); }
    [[nodiscard]] const QString& startNotice() const { return m_startNotice; }
    // The live page's words for a capture journal line that says the system's sound began late
    // ("Звук системы записан с 1,9 с: что звучало раньше, не попало в запись"); empty for any
    // other line.
    static QString lateStartNotice(const recorder::CaptureEvent& event);
    [[nodiscard]] const std::optional<Metadata>& session() const { return m_session; }
    [[nodiscard]] const std::optional<QDateTime>& captureStartedAt() const { return m_captureStartedAt; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] bool terminalFailure() const { return m_terminalFailure; }
    [[nodiscard]] bool stopUnconfirmed() const { return m_stopUnconfirmed; }
    [[nodiscard]] bool stopInProgress() const { return m_stopInProgress; }
    [[nodiscard]] const std::optional<Metadata>& finished() const { return m_finished; }
    [[nodiscard]] const QString& root() const { return m_root; }
    // The session folder of the running session, if any.
    [[nodiscard]] std::optional<QString> sessionFolder() const;

    // Recorded time without pauses at the date, rounded by the rule; none without a session. Once
    // the capture ended the recording by itself, the length it ended it at.
    template <typename Rounding>
    [[nodiscard]] std::optional<int> recordedSeconds(const QDateTime& date, Rounding rounding) const {
        const auto elapsed = recordedTime(date);
        if (!elapsed) return std::nullopt;
        return std::max(0, int(rounding(*elapsed)));
    }
    // Unrounded.
    [[nodiscard]] std::optional<double> recordedTime(const QDateTime& date) const;

    // What a recording set up so captures; none for an application source without an application.
    static std::optional<recorder::RecordingAudioSources> sources(const RecordingSetup& setup);
    // The track to transcribe of a session under the recordings root: its mixed, system, then
    // microphone file that exists. It reads the tracks through (a fragmented file says no length):
    // any thread.
    [[nodiscard]] static std::optional<QString> trackToTranscribe(const QString& root, const Metadata& session);

    // The root state's capture-broke command.
    std::function<void(const QString& reason)> onBroke;
    // Replaceable for tests of a start that never answers.
    std::chrono::milliseconds deadline = startDeadline;

Q_SIGNALS:
    void sessionChanged();
    void failureChanged();
    void terminalFailureChanged();
    void stopUnconfirmedChanged();
    void finishedChanged();
    void startNoticeChanged();

private:
    void setSession(std::optional<Metadata> session);
    void setFailure(std::optional<QString> failure);
    void setTerminalFailure(bool terminal);
    void setStopUnconfirmed(bool unconfirmed);
    void setFinished(std::optional<Metadata> finished);
    void setStartNotice(QString notice);
    QCoro::Task<> installHandlers();
    QCoro::Task<bool> step(bool resuming);

    ProtoRecorderClient m_client;
    Rescue m_rescue;
    QString m_root;
    std::optional<Metadata> m_session;
    QString m_startNotice;
    std::optional<QDateTime> m_captureStartedAt;
    // The length the capture ended the recording at by itself (a full disk): its recorded time
    // from then on.
    std::optional<double> m_recordedUntil;
    std::optional<QString> m_failure;
    bool m_terminalFailure = false;
    bool m_stopUnconfirmed = false;
    bool m_stopInProgress = false;
    std::optional<Metadata> m_finished;
};

} // namespace sorvel::proto
