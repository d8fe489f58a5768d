#pragma once

#include "LocalTranscriber.h"
#include "SorvelStorage/Async/Event.h"

#include <QCoro/QCoroTask>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

namespace sorvel::whisper {

// The readiness values of one preparation, buffered without bound, ending with the preparation.
// Dropping the stream cancels the polling, which cancels the preparation.
class WhisperRuntimePreparationStream {
public:
    struct Channel {
        std::deque<WhisperRuntimeReadiness> values;
        bool finished = false;
        std::exception_ptr error;
        // Set on each value and at the end.
        async::Event changed;
        std::stop_source stop;
    };

    explicit WhisperRuntimePreparationStream(std::shared_ptr<Channel> channel)
        : m_channel(std::move(channel)) {}
    WhisperRuntimePreparationStream(WhisperRuntimePreparationStream&&) = default;
    WhisperRuntimePreparationStream& operator=(WhisperRuntimePreparationStream&&) = default;
    ~WhisperRuntimePreparationStream();

    // The next value; nothing once the stream ended normally; the preparation's error (or
    // CancellationError) when it ended with one.
    QCoro::Task<std::optional<WhisperRuntimeReadiness>> next();

private:
    std::shared_ptr<Channel> m_channel;
};

namespace WhisperRuntimePreparation {

// Starts the transcriber's preparation at once and polls its readiness every 200 ms, yielding
// each value that differs from the one before. The transcriber must outlive the stream.
WhisperRuntimePreparationStream events(LocalTranscriber& transcriber);

} // namespace WhisperRuntimePreparation
} // namespace sorvel::whisper
