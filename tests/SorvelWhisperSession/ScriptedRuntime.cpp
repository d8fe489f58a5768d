#include "ScriptedRuntime.h"

#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"

#include <QCoreApplication>
#include <QCoroTimer>

namespace sorvel::test {
namespace {

using Channel = whisper::WhisperRuntimePreparationStream::Channel;

void wake(const std::shared_ptr<Channel>& channel) {
    if (auto handle = std::exchange(channel->waiting, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

// Stops when the token is triggered, polled on the event loop.
QCoro::Task<> waitForStop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await pause;
    }
}

} // namespace

whisper::WhisperRuntimePreparationStream ScriptedRuntime::preparationEvents() {
    ++preparationsStarted;
    auto channel = std::make_shared<Channel>();
    const auto configuration = whisper::WhisperRuntimeConfiguration::approvedBatch(false);
    for (const auto& state : preparation.states)
        channel->values.push_back({configuration, state});
    if (!preparation.hang) {
        channel->finished = true;
        channel->error = preparation.error;
    }
    std::function<void()> cancelled = [channel] {
        channel->finished = true;
        channel->error = std::make_exception_ptr(whisper::CancellationError());
        wake(channel);
    };
    m_callbacks.push_back(
        std::make_unique<std::stop_callback<std::function<void()>>>(channel->stop.get_token(), cancelled));
    return whisper::WhisperRuntimePreparationStream(channel);
}

QCoro::Task<bool> ScriptedRuntime::isReady() {
    co_return ready;
}

QCoro::Task<whisper::TranscriptionResult> ScriptedRuntime::transcribe(QString audioFilePath,
                                                                      std::function<void(double)> progress,
                                                                      std::stop_token stop) {
    transcribedPaths.append(audioFilePath);
    const Transcription script = transcription;
    for (double value : script.progress)
        progress(value);
    if (script.hang) {
        auto waiting = waitForStop(stop);
        co_await waiting;
        if (!script.ignoreCancel) throw whisper::WhisperError::cancelled();
    }
    if (script.error) std::rethrow_exception(script.error);
    co_return script.result.value_or(whisper::TranscriptionResult{});
}

void ScriptedLines::add(const QByteArray& line, bool tooLong) {
    m_lines.push_back({line, tooLong});
    wake();
}

void ScriptedLines::end() {
    m_ended = true;
    wake();
}

void ScriptedLines::wake() {
    if (auto handle = std::exchange(m_waiting, {})) handle.resume();
}

QCoro::Task<std::optional<whisper::BatchSessionLine>> ScriptedLines::next() {
    struct Waiting {
        ScriptedLines& lines;
        bool await_ready() const noexcept { return !lines.m_lines.empty() || lines.m_ended; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { lines.m_waiting = handle; }
        void await_resume() const noexcept {}
    } waiting{*this};
    co_await waiting;
    if (m_lines.empty()) co_return std::nullopt;
    auto line = std::move(m_lines.front());
    m_lines.pop_front();
    ++taken;
    co_return line;
}

} // namespace sorvel::test
