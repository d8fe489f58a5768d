/*
 * Runs a transcriber's preparation in one detached coroutine while a second one polls its
 * readiness. The two share a Completion, and the poller passes changed values through a Channel to
 * the stream's next(). Destroying the stream requests a stop on the channel; the poller notices it
 * on its next round, stops the preparation and ends the channel with a CancellationError.
 */
#include "WhisperRuntimePreparation.h"

#include "SorvelStorage/Async/Detach.h"
#include "WhisperError.h"

#include <QCoroTimer>
#include <QTimer>
#include <variant>

namespace sorvel::whisper {
namespace {

using Channel = WhisperRuntimePreparationStream::Channel;

// The preparation's outcome; only the first one stored counts.
struct Completion {
    // Empty while the preparation runs, then either the final readiness or the exception that
    // ended it.
    std::optional<std::variant<WhisperRuntimeReadiness, std::exception_ptr>> stored;
};

void yieldValue(Channel& channel, const WhisperRuntimeReadiness& value,
                std::optional<WhisperRuntimeReadiness>& last) {
    // Readings A, A, B are delivered as A, B.
    if (last && *last == value) return;
    last = value;
    channel.values.push_back(value);
    channel.changed.set();
}

void finish(Channel& channel, std::exception_ptr error) {
    // A null error marks a normal end. The flags are set before the event so that a woken reader
    // finds them.
    channel.finished = true;
    channel.error = error;
    channel.changed.set();
}

QCoro::Task<> runPreparation(LocalTranscriber* transcriber, std::shared_ptr<Completion> completion,
                             std::stop_token stop) {
    try {
        auto preparing = transcriber->prepare(stop);
        co_await preparing;
        // Read after prepare has finished, so the stored value describes the finished preparation.
        // An exception from either call becomes the outcome.
        auto reading = transcriber->readiness();
        auto readiness = co_await reading;
        if (!completion->stored) completion->stored = std::move(readiness);
    } catch (...) {
        if (!completion->stored) completion->stored = std::current_exception();
    }
}

QCoro::Task<> poll(LocalTranscriber* transcriber, std::shared_ptr<Channel> channel) {
    auto completion = std::make_shared<Completion>();
    std::stop_source preparation;
    const std::stop_token stop = channel->stop.get_token();
    async::detach(runPreparation(transcriber, completion, preparation.get_token()),
                  QStringLiteral("подготовка расшифровки: запуск"));
    std::optional<WhisperRuntimeReadiness> last;
    for (;;) {
        // Tested before the outcome, so a cancelled stream ends as cancelled even if the
        // preparation has just finished. A stop is noticed only here, after any pending reading
        // and pause.
        if (stop.stop_requested()) {
            preparation.request_stop();
            finish(*channel, std::make_exception_ptr(CancellationError()));
            co_return;
        }
        if (completion->stored) {
            preparation.request_stop();
            if (auto* error = std::get_if<std::exception_ptr>(&*completion->stored)) {
                finish(*channel, *error);
            } else {
                // The final readiness is queued only if it differs from the last polled one, so
                // the stream may end without a further value.
                yieldValue(*channel, std::get<WhisperRuntimeReadiness>(*completion->stored), last);
                finish(*channel, nullptr);
            }
            co_return;
        }
        auto reading = transcriber->readiness();
        const WhisperRuntimeReadiness current = co_await reading;
        yieldValue(*channel, current, last);
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(200));
        co_await pause;
    }
}

} // namespace

WhisperRuntimePreparationStream::~WhisperRuntimePreparationStream() {
    // The channel is null after the stream has been moved from.
    if (m_channel) m_channel->stop.request_stop();
}

QCoro::Task<std::optional<WhisperRuntimeReadiness>> WhisperRuntimePreparationStream::next() {
    // This copy keeps the channel alive while the coroutine is suspended, even if the stream is
    // destroyed meanwhile.
    auto channel = m_channel;
    while (channel->values.empty() && !channel->finished) {
        channel->changed.reset();
        co_await channel->changed;
    }
    // Buffered values are handed out before the end or the error is reported. The error is not
    // cleared, so later calls throw it again.
    if (!channel->values.empty()) {
        auto value = std::move(channel->values.front());
        channel->values.pop_front();
        co_return value;
    }
    if (channel->error) std::rethrow_exception(channel->error);
    co_return std::nullopt;
}

WhisperRuntimePreparationStream WhisperRuntimePreparation::events(LocalTranscriber& transcriber) {
    auto channel = std::make_shared<Channel>();
    async::detach(poll(&transcriber, channel), QStringLiteral("подготовка расшифровки: опрос готовности"));
    return WhisperRuntimePreparationStream(channel);
}

} // namespace sorvel::whisper
