/*
 * Plays back the outcomes a test has scripted, in place of a real speech runtime and a real input
 * stream. Preparation puts its whole script into a channel at once, while a transcription runs
 * through progress, waiting, error and result in that order. A hanging step ends only through its
 * stop token. ScriptedLines suspends the reader until a line is added or the input is ended.
 */
#include "ScriptedRuntime.h"

#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"

#include <QCoroTimer>

namespace sorvel::test {
namespace {

using Channel = whisper::WhisperRuntimePreparationStream::Channel;

// Stops when the token is triggered, polled on the event loop.
QCoro::Task<> waitForStop(std::stop_token stop) {
    // A token that has no stop source never reports a stop, so this would then wait forever.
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
    // A null error marks a normal end. When hanging, the channel stays open after its values until
    // the callback below closes it.
    if (!preparation.hang) {
        channel->finished = true;
        channel->error = preparation.error;
    }
    std::function<void()> cancelled = [channel] {
        channel->finished = true;
        channel->error = std::make_exception_ptr(whisper::CancellationError());
        channel->changed.set();
    };
    // A stop_callback unregisters itself when destroyed, so the runtime keeps it. It cannot be
    // moved, hence the pointer.
    m_callbacks.push_back(
        std::make_unique<std::stop_callback<std::function<void()>>>(channel->stop.get_token(), cancelled));
    return whisper::WhisperRuntimePreparationStream(channel);
}

QCoro::Task<bool> ScriptedRuntime::isReady() {
    co_return ready;
}

QCoro::Task<whisper::TranscriptionResult> ScriptedRuntime::transcribe(QString audioFilePath,
                                                                      std::optional<QString> language,
                                                                      std::function<void(double)> progress,
                                                                      std::stop_token stop) {
    transcribedPaths.append(audioFilePath);
    transcribedLanguages.append(language);
    // Copied because the test may change the script while this coroutine is suspended.
    const Transcription script = transcription;
    for (double value : script.progress)
        progress(value);
    if (script.hang) {
        auto waiting = waitForStop(stop);
        co_await waiting;
        // With ignoreCancel the stop only ends the wait, and the script goes on to its error or
        // result.
        if (!script.ignoreCancel) throw whisper::WhisperError::cancelled();
    }
    if (script.error) std::rethrow_exception(script.error);
    co_return script.result.value_or(whisper::TranscriptionResult{});
}

void ScriptedLines::add(const QByteArray& line, bool tooLong) {
    m_lines.push_back({line, tooLong});
    m_changed.set();
}

void ScriptedLines::end() {
    m_ended = true;
    m_changed.set();
}

QCoro::Task<std::optional<whisper::BatchSessionLine>> ScriptedLines::next() {
    while (m_lines.empty() && !m_ended) {
        m_changed.reset();
        co_await m_changed;
    }
    // Lines added before end() are still handed out; the empty value comes once they have run out.
    if (m_lines.empty()) co_return std::nullopt;
    auto line = std::move(m_lines.front());
    m_lines.pop_front();
    ++taken;
    co_return line;
}

} // namespace sorvel::test
