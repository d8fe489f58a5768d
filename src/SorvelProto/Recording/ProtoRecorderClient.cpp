/*
 * Runs every recorder operation on the recorder's own thread and brings its result or exception
 * back to the caller's. Each operation posts a job to the NativeHome queue; the job fills a shared
 * RecorderAnswer and posts a wake-up to its event, and awaitAnswer then returns the value or
 * rethrows. Operations that are coroutines themselves go through hopToRecorder, plain calls
 * through hopNowToRecorder. The design relies on the queue running jobs in the order posted, since
 * the first job creates the recorder that later ones use.
 */
#include "Recording/ProtoRecorderClient.h"

#include "Record/AudioLevels.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelRecorder/SessionRecorder.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>
#include <optional>

namespace sorvel::proto {

namespace {

// The native recorder and the thread it lives on; made, used and deleted there.
struct NativeHome {
    async::SerialQueue queue{QStringLiteral("recorder")};
    // Null until the constructor's job has run; the calls read it inside jobs posted later, on the
    // same thread, so they need no lock.
    recorder::SessionRecorder* native = nullptr;

    // Returns before the recorder exists. The job takes its own copy of root, because the caller's
    // string may be gone when it runs.
    NativeHome(const QString& root, AudioLevels::SampleSink systemAudio) {
        queue.post([this, root, systemAudio = std::move(systemAudio)] {
            native = new recorder::SessionRecorder(recorder::RecordingFileRegistry(root),
                                                   diagnostics::DiagnosticsClient::noop(), systemAudio);
        });
    }
    ~NativeHome() {
        queue.post([native = native] { delete native; });
    }
};

// One answer on its way from the recorder's thread to the caller's. The event lives on the
// caller's thread; the recorder's side hands its reference over with the posted wake-up, so the
// last reference always goes on the caller's thread.
template <typename T>
struct RecorderAnswer {
    // Filled on the recorder's thread before the wake-up is posted and read after it has arrived,
    // so the two threads never touch it at once. Either value or error is set.
    std::optional<T> value;
    std::exception_ptr error;
    async::Event done;
};

template <typename T>
void deliverAnswer(std::shared_ptr<RecorderAnswer<T>> answer) {
    // Taken before the call below: that call moves answer into its lambda, and the order in which
    // arguments are evaluated is not fixed, so answer could already be empty there.
    async::Event* event = &answer->done;
    QMetaObject::invokeMethod(
        event, [answer = std::move(answer)] { answer->done.set(); }, Qt::QueuedConnection);
}

// A coroutine that takes call by value, so the closure and its captures live in this frame for as
// long as the task it returned is running. Exceptions thrown by the call itself or by its task
// both end up in the answer, so the caller is woken either way.
template <typename T>
QCoro::Task<> runOnRecorder(std::shared_ptr<RecorderAnswer<T>> answer, recorder::SessionRecorder* native,
                            std::function<QCoro::Task<T>(recorder::SessionRecorder&)> call) {
    try {
        auto running = call(*native);
        answer->value.emplace(co_await running);
    } catch (...) {
        answer->error = std::current_exception();
    }
    deliverAnswer(std::move(answer));
}

template <typename T>
QCoro::Task<T> awaitAnswer(std::shared_ptr<RecorderAnswer<T>> answer) {
    co_await answer->done;
    if (answer->error) std::rethrow_exception(answer->error);
    // No error means the value was filled, so it is read unchecked. It is moved out, which makes
    // an answer good for one reader.
    co_return std::move(*answer->value);
}

template <typename T>
QCoro::Task<T> hopToRecorder(std::shared_ptr<NativeHome> home,
                             std::function<QCoro::Task<T>(recorder::SessionRecorder&)> call) {
    auto answer = std::make_shared<RecorderAnswer<T>>();
    // The job is mutable so that it can pass its reference to answer on; a copy left in the job
    // could be the last one and would then be dropped on the recorder's thread.
    home->queue.post([home, answer, call = std::move(call)]() mutable {
        async::detach(runOnRecorder<T>(std::move(answer), home->native, std::move(call)),
                      QStringLiteral("запись: вызов рекордера"));
    });
    auto waiting = awaitAnswer<T>(answer);
    answer.reset();
    co_return co_await waiting;
}

// For calls that finish within the job: the answer is ready when call returns, so no coroutine is
// detached on the recorder's thread.
template <typename T>
QCoro::Task<T> hopNowToRecorder(std::shared_ptr<NativeHome> home,
                                std::function<T(recorder::SessionRecorder&)> call) {
    auto answer = std::make_shared<RecorderAnswer<T>>();
    home->queue.post([home, answer, call = std::move(call)]() mutable {
        try {
            answer->value.emplace(call(*home->native));
        } catch (...) {
            answer->error = std::current_exception();
        }
        deliverAnswer(std::move(answer));
    });
    auto waiting = awaitAnswer<T>(answer);
    answer.reset();
    co_return co_await waiting;
}

// The result of calls that return nothing: RecorderAnswer holds an optional, which cannot hold
// void.
struct Installed {};

} // namespace

// Each closure holds the same home, so copies of the client drive one recorder, and it lives until
// the last closure and the last running call let go of it.
ProtoRecorderClient ProtoRecorderClient::live(const QString& root) {
    using recorder::SessionRecorder;
    // The call's level meter hears what the system-audio capture records.
    auto home = std::make_shared<NativeHome>(root, AudioLevels::shared().systemSink());
    ProtoRecorderClient client;
    client.start = [home](recorder::RecordingAudioSources sources) {
        return hopToRecorder<Metadata>(home,
                                       [sources](SessionRecorder& native) { return native.start(sources); });
    };
    client.pause = [home] {
        return hopToRecorder<Metadata>(home, [](SessionRecorder& native) { return native.pause(); });
    };
    client.resume = [home] {
        return hopToRecorder<Metadata>(home, [](SessionRecorder& native) { return native.resume(); });
    };
    client.stop = [home] {
        return hopToRecorder<Metadata>(home, [](SessionRecorder& native) { return native.stop(); });
    };
    // The state as it was when the job ran; it may have moved on by the time the caller reads it.
    client.currentState = [home] {
        return hopNowToRecorder<recorder::RecordingSessionState>(
            home, [](SessionRecorder& native) { return native.currentState(); });
    };
    client.isCapturingAudio = [home] {
        return hopNowToRecorder<bool>(home,
                                      [](SessionRecorder& native) { return native.isCapturingAudio(); });
    };
    // Completes once the handler is in place on the recorder's thread, so a start awaited
    // afterwards cannot fail unheard. The captured home belongs to the closure, not to the
    // coroutine's frame, so it is read before the first suspension only.
    client.observeFailures = [home](FailureHandler handler) -> QCoro::Task<> {
        auto installing =
            hopNowToRecorder<Installed>(home, [handler = std::move(handler)](SessionRecorder& native) {
                native.observeFailures(handler);
                return Installed{};
            });
        co_await installing;
    };
    client.observeCaptureEvents = [home](EventHandler handler) -> QCoro::Task<> {
        auto installing =
            hopNowToRecorder<Installed>(home, [handler = std::move(handler)](SessionRecorder& native) {
                native.observeCaptureEvents(handler);
                return Installed{};
            });
        co_await installing;
    };
    return client;
}

} // namespace sorvel::proto
