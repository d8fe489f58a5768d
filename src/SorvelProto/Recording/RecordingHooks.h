#pragma once

#include "Transcription/BatchTranscriptionReservation.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

namespace sorvel::proto {

// What a stopped recording hands to processing.
struct ProcessingHandOver {
    QString title;
    std::optional<QString> audio;
    std::optional<QString> session;
    QDateTime startedAt;
    double duration = 0;
    QList<int> marks;
    std::map<int, QString> markNotes;
    std::map<int, QString> shots;
    std::optional<BatchTranscriptionReservation> reservation;
};

// What the recording commands call of parts that other work builds. Each is empty until its
// owner fills it and then does nothing (or answers no); main thread only.
struct RecordingHooks {
    // ProcessingState.shared.start(…): owns the reservation from then on. While empty, the
    // reservation is released and the session stays on disk for the unfinished-sessions look.
    std::function<void(ProcessingHandOver)> startProcessing;
    // ProcessingState.shared.expect(title): the processing page shows the stopping recording
    // while its files are closed, before startProcessing.
    std::function<void(const QString& title)> expectProcessing;
    // The session folders processing works on now, which the unfinished look leaves alone.
    std::function<QStringList()> processingSessionFolders;
    // KeepAwake.hold(reason:) and release().
    std::function<void(const QString& reason)> keepAwakeHold;
    std::function<void()> keepAwakeRelease;
    // The assistant: Agent.recordingStarted, recordingStopped, liveSessionChanged, noteMark, and
    // AgentLiveConsent.begin / end of the source `recording` with a session id.
    std::function<void()> agentRecordingStarted;
    std::function<void()> agentRecordingStopped;
    std::function<void()> agentLiveSessionChanged;
    std::function<void(const QString& session)> liveConsentBegin;
    std::function<void(const QString& session)> liveConsentEnd;
    std::function<void(int second)> noteMark;
    // AudioProcesses.busy(bundleIdentifier).
    std::function<bool(const QString& bundleIdentifier)> audioProcessBusy;
    // WidgetController.recordStopped(reason) (the reason of a recording that stopped by itself),
    // stopHandedOver() once the stop's hand-over to processing is over, show(form, remember:
    // true) with the form's title (empty for none), and startClock(): the one clock that ticks
    // RecordingState.seconds.
    std::function<void(const std::optional<QString>& reason)> widgetRecordStopped;
    std::function<void()> widgetStopHandedOver;
    std::function<void(const QString& form)> showWidget;
    std::function<void()> startWidgetClock;
    // BatchTranscriptionRuntime.startRecording(using:); empty: the shared runtime.
    std::function<QCoro::Task<BatchRecordingStartOutcome>(std::function<QCoro::Task<bool>()>)> startWorker;
    // RecordingState.shoot(into:): a screenshot into the session folder.
    std::function<void(const QString& folder)> shoot;

    static RecordingHooks& shared();
};

} // namespace sorvel::proto
