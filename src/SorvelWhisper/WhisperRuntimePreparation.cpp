#include "WhisperRuntimePreparation.h"

#include "Detached.h"
#include "WhisperError.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QTimer>
#include <variant>

namespace sorvel::whisper {
namespace {

using Channel = WhisperRuntimePreparationStream::Channel;

// The preparation's outcome; only the first one stored counts.
struct Completion {
    std::optional<std::variant<WhisperRuntimeReadiness, std::exception_ptr>> stored;
};

void wake(Channel& channel) {
    if (auto handle = std::exchange(channel.waiting, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void yieldValue(Channel& channel, const WhisperRuntimeReadiness& value,
                std::optional<WhisperRuntimeReadiness>& last) {
    if (last && *last == value) return;
    last = value;
    channel.values.push_back(value);
    wake(channel);
}

void finish(Channel& channel, std::exception_ptr error) {
    channel.finished = true;
    channel.error = error;
    wake(channel);
}

Detached runPreparation(LocalTranscriber* transcriber, std::shared_ptr<Completion> completion,
                        std::stop_token stop) {
    try {
        auto preparing = transcriber->prepare(stop);
        co_await preparing;
        auto reading = transcriber->readiness();
        auto readiness = co_await reading;
        if (!completion->stored) completion->stored = std::move(readiness);
    } catch (...) {
        if (!completion->stored) completion->stored = std::current_exception();
    }
}

Detached poll(LocalTranscriber* transcriber, std::shared_ptr<Channel> channel) {
    auto completion = std::make_shared<Completion>();
    std::stop_source preparation;
    const std::stop_token stop = channel->stop.get_token();
    runPreparation(transcriber, completion, preparation.get_token());
    std::optional<WhisperRuntimeReadiness> last;
    for (;;) {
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

struct NextValue {
    Channel& channel;
    bool await_ready() const noexcept { return !channel.values.empty() || channel.finished; }
    void await_suspend(std::coroutine_handle<> handle) { channel.waiting = handle; }
    void await_resume() const noexcept {}
};

} // namespace

WhisperRuntimePreparationStream::~WhisperRuntimePreparationStream() {
    if (m_channel) m_channel->stop.request_stop();
}

QCoro::Task<std::optional<WhisperRuntimeReadiness>> WhisperRuntimePreparationStream::next() {
    auto channel = m_channel;
    NextValue waiting{*channel};
    co_await waiting;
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
    poll(&transcriber, channel);
    return WhisperRuntimePreparationStream(channel);
}

} // namespace sorvel::whisper
