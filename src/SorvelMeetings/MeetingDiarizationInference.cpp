/*
 * Runs one blocking inference on its own thread while a coroutine waits for the first of three
 * outcomes: finished, timed out or stopped. All three are decided on the calling thread, so the
 * shared race state needs no lock. The coroutine owns that state and everyone else holds weak
 * references, so whatever arrives after the call has ended finds nothing to change.
 */
#include "MeetingDiarizationInference.h"

#include "MeetingDiarizationError.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/EngineCall.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelWhisper/WhisperError.h"

#include <QMetaObject>
#include <QObject>
#include <optional>
#include <thread>

namespace sorvel::meetings {
namespace {

using Segments = std::vector<whisper::SpeakerDiarizerSegment>;

// The caller's side of one inference; touched on the calling thread only.
struct InferenceRace {
    enum class Outcome { running, finished, timedOut, stopped };

    async::Event decided;
    Outcome outcome = Outcome::running;
    Segments segments;
    std::exception_ptr error;
    std::function<void(double)> progress;

    // The first decision wins and later ones are ignored. The outcome is written before the event
    // is set, so the woken coroutine reads a final value.
    void decide(Outcome how) {
        if (outcome != Outcome::running) return;
        outcome = how;
        decided.set();
    }
};

// Holds the race weakly, so a sleep still pending after the inference has finished does not
// prolong its life.
QCoro::Task<> timeOut(std::weak_ptr<InferenceRace> weak, Clock clock, std::chrono::milliseconds timeout) {
    auto sleeping = clock.sleep(timeout);
    co_await sleeping;
    if (auto race = weak.lock()) race->decide(InferenceRace::Outcome::timedOut);
}

// The inference thread posts to the calling thread through an anchor object made there, which
// only the last post (the outcome) deletes: every post finds it alive.
void runInference(std::shared_ptr<MeetingDiarizationInstance> instance,
                  std::shared_ptr<const std::vector<float>> samples, std::weak_ptr<InferenceRace> weak,
                  QObject* anchor) {
    Segments segments;
    std::exception_ptr error;
    // Counted until the instance is let go below: the engine's last use is inside the count.
    std::optional<async::EngineCall> call(std::in_place);
    try {
        // Held for the whole engine call: an abandoned inference makes the next one on this
        // instance wait here.
        std::lock_guard turn(instance->turn);
        segments = instance->engine.process(*samples, [anchor, weak](double fraction) {
            QMetaObject::invokeMethod(
                anchor,
                [weak, fraction] {
                    // Checked again at delivery, since the fraction was queued earlier and the
                    // race may have been decided or destroyed since.
                    const auto race = weak.lock();
                    if (race && race->outcome == InferenceRace::Outcome::running && race->progress)
                        race->progress(fraction);
                },
                Qt::QueuedConnection);
        });
    } catch (...) {
        error = std::current_exception();
    }
    // Dropped here, on the inference thread, before the outcome is posted: the runtime may be
    // gone by now and the instance's last holder this thread.
    instance.reset();
    samples.reset();
    call.reset();
    QMetaObject::invokeMethod(
        anchor,
        [anchor, weak, segments = std::move(segments), error]() mutable {
            // Comes before the early return so that the anchor is deleted for abandoned inferences
            // too.
            anchor->deleteLater();
            const auto race = weak.lock();
            if (!race || race->outcome != InferenceRace::Outcome::running) return;
            // Result and error are stored before the decision, because deciding wakes the reader.
            race->segments = std::move(segments);
            race->error = error;
            race->decide(InferenceRace::Outcome::finished);
        },
        Qt::QueuedConnection);
}

} // namespace

QString diarizationTimeoutReason() {
    return QStringLiteral(
        "Разделение по спикерам заняло слишком много времени. Расшифровка сохранится без имён.");
}

QCoro::Task<Segments> withDiarizationInferenceTimeout(std::chrono::milliseconds timeout, Clock clock,
                                                      std::shared_ptr<MeetingDiarizationInstance> instance,
                                                      std::shared_ptr<const std::vector<float>> samples,
                                                      std::function<void(double)> progress,
                                                      std::stop_token stop) {
    // Checked before the thread starts, so a call already stopped costs no inference.
    if (stop.stop_requested()) throw whisper::CancellationError();
    const auto race = std::make_shared<InferenceRace>();
    race->progress = std::move(progress);
    const std::weak_ptr<InferenceRace> weak = race;
    // Created here so that it belongs to the calling thread; posts queued to it run there.
    auto* anchor = new QObject;
    std::thread(runInference, std::move(instance), std::move(samples), weak, anchor).detach();
    // The time starts with the call, so waiting for the instance's turn counts toward the deadline
    // as well.
    async::detach(timeOut(weak, clock, timeout), QStringLiteral("разделение голосов: время ожидания"));
    // The callback runs on whichever thread requests the stop, so it only posts the decision.
    // Declared after the race, it is destroyed first, and its destructor waits for a callback
    // running on another thread; the event pointer therefore stays valid inside it.
    const std::stop_callback onStop(stop, [weak, event = &race->decided] {
        QMetaObject::invokeMethod(
            event,
            [weak] {
                if (auto race = weak.lock()) race->decide(InferenceRace::Outcome::stopped);
            },
            Qt::QueuedConnection);
    });
    co_await race->decided;
    switch (race->outcome) {
    case InferenceRace::Outcome::timedOut:
        throw MeetingDiarizationError::unavailable(diarizationTimeoutReason());
    case InferenceRace::Outcome::stopped:
        throw whisper::CancellationError();
    case InferenceRace::Outcome::finished:
    case InferenceRace::Outcome::running:
        break;
    }
    // An exception of the engine, caught on the inference thread, continues here in the caller's
    // coroutine.
    if (race->error) std::rethrow_exception(race->error);
    co_return std::move(race->segments);
}

} // namespace sorvel::meetings
