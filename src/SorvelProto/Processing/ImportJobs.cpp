// One import job from its file or link to a transcribed record.
#include "Dictation/DictationEngine.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/ProcessingAttemptError.h"
#include "Notices/NoticeCenter.h"
#include "Processing/Diarization.h"
#include "Processing/EmptyTranscriptCause.h"
#include "Processing/ImportQueue.h"
#include "Processing/NewSpeakers.h"
#include "Processing/ProcessingHooks.h"
#include "Processing/ProcessingSupport.h"
#include "Processing/VideoAudio.h"
#include "Processing/VideoLink.h"
#include "Services/ShellHooks.h"
#include "Transcription/BatchTranscriptionRuntime.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperHallucinationFilter.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QPointer>
#include <cmath>

namespace sorvel::proto {
namespace {

using ProcessingSupport::describe;

QString jobText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void conflict(const QString& title, const QString& detail) {
    NoticeCenter::shared().post(NoticeKind::conflict, title, detail);
}


// Half a second at a time while a call holds the worker or its transcription waits for it; a
// refusal of the speech runtime itself (live captions hold it) is asked again after five seconds.
QCoro::Task<> waitForFreeTranscriber(std::stop_token stop) {
    const BatchTranscriptionRuntime& runtime = BatchTranscriptionRuntime::shared();
    const auto taken = [&runtime] { return runtime.heldForOtherWork() || runtime.callWaits(); };
    const bool held = taken();
    for (int step = 0; !stop.stop_requested() && (held ? step == 0 || taken() : step < 10); ++step) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(500));
        co_await pause;
    }
}

} // namespace

ImportQueue::WaitForTranscriber ImportQueue::liveWaitForTranscriber() {
    return &waitForFreeTranscriber;
}

std::function<bool()> ImportQueue::liveCallGoesFirst() {
    return [] { return BatchTranscriptionRuntime::shared().callWaits(); };
}

void ImportQueue::noteFailure(const QUuid& id, const QString& message) {
    update(id, [&](Job& job) { job.state = {JobState::Kind::failed, 0, message, std::nullopt}; });
}

void ImportQueue::progress(int item, const QUuid& attemptID, double fraction) {
    const std::optional<RecordProcessingState> state = library().processingState(item);
    if (!state) return;
    const int oldTenth = state->progress ? int(*state->progress * 10) : -10;
    const double value = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 0.99);
    if (oldTenth == int(value * 10)) return;
    try {
        ProcessingSupport::writePhaseNow(library(), item, attemptID, ProcessingPhase::transcribing, value,
                                         QDateTime::currentDateTimeUtc());
    } catch (...) {
    }
}

QCoro::Task<> ImportQueue::process(QUuid id, std::stop_token stop) {
    QPointer<ImportQueue> self(this);
    const std::optional<Job> snapshot = job(id);
    if (!snapshot) co_return;
    update(id, [](Job& job) { job.startedAt = QDateTime::currentDateTimeUtc(); });
    const auto gone = [&] { return !self || stop.stop_requested() || !job(id); };
    QString working = snapshot->isLink() ? QString() : snapshot->url.toLocalFile();

    if (snapshot->isLink()) {
        update(id, [](Job& job) { job.state = {JobState::Kind::fetching, 0}; });
        try {
            auto fetching = videoLink().fetch(
                snapshot->url,
                [self, id](double fraction) {
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, id, fraction] {
                            if (self) self->update(id, [&](Job& job) { job.state = {JobState::Kind::fetching, fraction}; });
                        },
                        Qt::QueuedConnection);
                },
                stop);
            working = co_await fetching;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!self || stop.stop_requested()) co_return;
            const QString message = describe(error);
            noteFailure(id, message);
            conflict(QStringLiteral("Не скачалось по ссылке"), message);
            co_return;
        }
        if (!self) co_return;
        update(id, [&](Job& job) { job.title = linkTitle(working); });
        if (gone()) co_return;
    }

    // Only the working file, never the link's address, goes to the video step.
    if (VideoAudio::isVideo(working)) {
        if (VideoAudio::isEvicted(working)) {
            update(id, [](Job& job) { job.state = {JobState::Kind::downloading, 0, {}, QDateTime::currentDateTime()}; });
            Trace::write(Trace::Kind::state, QStringLiteral("queue.materialize job=") + jobText(id));
            try {
                auto bringing = VideoAudio::materialise(working, 20, stop);
                co_await bringing;
            } catch (...) {
                if (!self) co_return;
                const QString message = describe(std::current_exception());
                noteFailure(id, message);
                conflict(QStringLiteral("Не разобрал ") + snapshot->title, message);
                co_return;
            }
        }
        update(id, [](Job& job) { job.state = {JobState::Kind::extracting, 0}; });
        try {
            auto extracting = VideoAudio::extract(
                working,
                [self, id](double fraction) {
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, id, fraction] {
                            if (!self) return;
                            const std::optional<Job> now = self->job(id);
                            // A report that arrives after the step moved on is dropped.
                            if (!now || now->state.kind != JobState::Kind::extracting) return;
                            self->update(id, [&](Job& job) { job.state = {JobState::Kind::extracting, fraction}; });
                        },
                        Qt::QueuedConnection);
                },
                stop);
            working = co_await extracting;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!self || stop.stop_requested()) co_return;
            const QString message = describe(error);
            noteFailure(id, message);
            conflict(QStringLiteral("Не разобрал ") + snapshot->title, message);
            Trace::write(Trace::Kind::failure, QStringLiteral("queue.audio.extract_failed job=") + jobText(id));
            co_return;
        }
        if (!self) co_return;
        Trace::write(Trace::Kind::state, QStringLiteral("queue.audio.extracted job=") + jobText(id));
        if (gone()) co_return;
    }

    const std::optional<Job> current = job(id);
    const QString title = current ? current->title : snapshot->title;
    if (gone()) co_return;

    // A recording's mix the stop could not write (the unfinished strip hands it over) is made from
    // its tracks first.
    std::optional<QString> unmixed;
    try {
        auto mixing = ProcessingSupport::makeMixIfMissing(working);
        co_await mixing;
    } catch (const SorvelError& error) {
        unmixed = error.userText();
    }
    if (gone()) co_return;
    if (unmixed) {
        noteFailure(id, *unmixed);
        conflict(QStringLiteral("Не разобрал ") + title, *unmixed);
        co_return;
    }

    // A file the transcriber would refuse never becomes a record: the probe asks what it asks, by
    // name and by content. The row says why, since a retry cannot help.
    auto probing = async::offThread([working] {
        return whisper::AudioDecoder::isAudioFile(working) && whisper::AudioDecoder::holdsAudio(working);
    });
    const bool audible = co_await probing;
    if (gone()) co_return;
    if (!audible) {
        const QString message = whisper::WhisperError::unsupportedAudio(working).userText();
        Trace::write(Trace::Kind::failure, QStringLiteral("queue.audio.unreadable job=") + jobText(id));
        noteFailure(id, message);
        conflict(QStringLiteral("Не разобрал ") + title, message);
        co_return;
    }

    int item = 0;
    QUuid attempt;
    try {
        const std::optional<double> seconds = recorder::AudioFileDuration::seconds(working);
        const double duration = seconds && std::isfinite(*seconds) && *seconds > 0 ? *seconds : 0;
        const QDateTime date = snapshot->isLink() ? QDateTime::currentDateTime() : dateOf(snapshot->url.toLocalFile());
        const bool phone = snapshot->identity.kind == ProcessingIdentity::Kind::remoteRecord;
        auto beginning =
            library().beginProcessing(snapshot->identity, title, date, duration, working,
                                      phone ? QStringLiteral("phone") : QStringLiteral("linux"), {}, {});
        item = co_await beginning;
        // A cancel while the record was written has ended the job already.
        if (gone()) co_return;
        update(id, [&](Job& job) {
            job.producedItem = item;
            job.state = {JobState::Kind::transcribing};
        });
        const std::optional<RecordProcessingState> state = library().processingState(item);
        if (!state) {
            update(id, [](Job& job) { job.state = {JobState::Kind::done}; });
            co_return;
        }
        if (!state->attemptID) throw ProcessingAttemptError::stale();
        auto transcribingPhase =
            ProcessingSupport::writePhase(library(), item, *state->attemptID, ProcessingPhase::transcribing,
                                          0, QDateTime::currentDateTimeUtc());
        co_await transcribingPhase;
        if (gone()) co_return;
        const std::optional<RecordProcessingState> pinned = library().processingState(item);
        if (!pinned || !pinned->attemptID) {
            noteFailure(id, QStringLiteral("Не удалось закрепить попытку разбора"));
            co_return;
        }
        attempt = *pinned->attemptID;
    } catch (...) {
        // The path and the system's words stay in the journal; the window says what happened.
        Trace::write(Trace::Kind::failure, QStringLiteral("queue.begin_failed job=") + jobText(id) +
                                               QLatin1Char(' ') + sorvel::describe(std::current_exception()));
        const QString message = ProcessingSupport::notSavedMessage(std::current_exception());
        noteFailure(id, message);
        conflict(QStringLiteral("Не разобрал ") + title, message);
        co_return;
    }

    // A call takes precedence: while it holds the meeting model the job waits and then goes on.
    std::optional<whisper::TranscriptionResult> result;
    std::exception_ptr untranscribed;
    std::optional<QDateTime> waitingSince;
    for (;;) {
        untranscribed = nullptr;
        if (m_dependencies.callGoesFirst && m_dependencies.callGoesFirst()) {
            untranscribed = std::make_exception_ptr(whisper::WhisperError::runtimeBusy(whisper::WhisperRuntimeActivity::batchTranscription));
        } else try {
            auto transcribing = m_dependencies.transcribe(
                working, std::nullopt,
                [self, item, attempt](double fraction) {
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, item, attempt, fraction] {
                            if (self) self->progress(item, attempt, fraction);
                        },
                        Qt::QueuedConnection);
                },
                stop);
            result = co_await transcribing;
        } catch (...) {
            untranscribed = std::current_exception();
        }
        if (!untranscribed || !refusedForOthersWork(untranscribed) || !self || stop.stop_requested()) break;
        if (!waitingSince) {
            waitingSince = QDateTime::currentDateTimeUtc();
            Trace::write(Trace::Kind::state, QStringLiteral("queue.transcription.waits job=%1 %2").arg(jobText(id), describe(untranscribed)));
        }
        auto waiting = m_dependencies.waitForTranscriber(stop);
        co_await waiting;
        if (gone()) co_return;
    }
    if (self && waitingSince && !untranscribed)
        Trace::write(Trace::Kind::state, QStringLiteral("queue.transcription.went_on job=%1 waited=%2s")
                                             .arg(jobText(id))
                                             .arg(waitingSince->secsTo(QDateTime::currentDateTimeUtc())));
    if (untranscribed) {
        const std::exception_ptr error = untranscribed;
        if (!self || stop.stop_requested()) co_return;
        const ProcessingFailure kind = ProcessingFailures::classify(error);
        Trace::write(Trace::Kind::failure, QStringLiteral("queue.transcription.failed job=%1 code=%2")
                                               .arg(jobText(id), ProcessingFailures::journalCode(error).value_or(
                                                                     ProcessingFailures::rawValue(kind))));
        const QString message = DictationEngine::shortMessage(error);
        noteFailure(id, message);
        conflict(QStringLiteral("Не разобрал ") + snapshot->title, message);
        try {
            auto failing = library().failProcessing(kind, item, attempt);
            co_await failing;
        } catch (...) {
        }
        co_return;
    }
    if (!self) co_return;

    if (library().processingState(item)) {
        std::exception_ptr unsaved;
        try {
            auto finalizingPhase = ProcessingSupport::writePhase(
                library(), item, attempt, ProcessingPhase::finalizing, 1.0, QDateTime::currentDateTimeUtc());
            co_await finalizingPhase;
        } catch (...) {
            unsaved = std::current_exception();
        }
        if (!self) co_return;
        if (unsaved) {
            noteFailure(id, ProcessingSupport::unsavedMessage(QStringLiteral("Расшифровка получена, но состояние не сохранилось"),
                                                              unsaved));
            co_return;
        }
    }

    // The energy test reads the audio.
    auto filtering = async::offThread([transcript = *result, working] {
        return whisper::WhisperHallucinationFilter::filter(transcript, std::optional<QString>(working));
    });
    const whisper::WhisperFilteredTranscript filtered = co_await filtering;
    if (!self) co_return;
    const QList<whisper::WhisperDroppedSegment> dropped(filtered.dropped.begin(), filtered.dropped.end());
    if (filtered.isEmpty()) {
        const EmptyTranscriptCause cause = EmptyTranscriptCauses::of(std::nullopt, true, filtered.dropped);
        Trace::write(Trace::Kind::failure, QStringLiteral("queue.transcription.empty job=%1 code=no_speech_after_filter %2")
                                               .arg(jobText(id), journalCounts(filtered)));
        noteFailure(id, EmptyTranscriptCauses::failureText(cause));
        try {
            auto failing =
                library().failProcessing(ProcessingFailure::transcriptionFailed, item, attempt, dropped);
            co_await failing;
        } catch (...) {
        }
        co_return;
    }
    Trace::write(Trace::Kind::state, QStringLiteral("фильтр расшифровки: job=%1 %2").arg(jobText(id), journalCounts(filtered)));
    update(id, [](Job& job) { job.state = {JobState::Kind::voices}; });

    QList<Turn> turns;
    bool separated = true;
    try {
        auto separating = Diarization::turns(working, filtered.result, std::nullopt, [](std::optional<double>) {});
        turns = co_await separating;
    } catch (...) {
        turns = Diarization::plainTurns(filtered.result);
        separated = false;
    }
    if (!self) co_return;

    std::exception_ptr unsaved;
    try {
        auto completing = library().completeProcessing(item, attempt, turns, dropped);
        co_await completing;
    } catch (...) {
        unsaved = std::current_exception();
    }
    if (!self) co_return;
    if (unsaved) {
        noteFailure(id, ProcessingSupport::unsavedMessage(QStringLiteral("Расшифровка готова, но не сохранилась"), unsaved));
        co_return;
    }
    update(id, [&](Job& job) {
        job.producedItem = item;
        job.state = {JobState::Kind::done};
    });
    // Among others, the record waits for the batch's one notice.
    const bool alone = !inBatch(id);
    if (alone) {
        QString detail = QStringLiteral("%1 %2").arg(turns.size()).arg(ProcessingState::turnsWord(turns.size()));
        if (!separated) detail += QStringLiteral(" · без имён");
        NoticeCenter::shared().post(NoticeKind::ready, title + QStringLiteral(" разобран"), detail, item);
    } else {
        ++m_batch.held;
        m_batch.lastHeld = item;
    }
    if (const auto& naming = ProcessingHooks::shared().speakerAutoPass) {
        auto passing = naming(item, title, alone);
        co_await passing;
        if (!self) co_return;
    }
    if (alone) tellAboutNewSpeakers(library().turns(item), title);
    else m_batch.newSpeakers += newSpeakerCount(library().turns(item));
    callHook(ShellHooks::shared().playSound, QStringLiteral("balink"));
}

} // namespace sorvel::proto
