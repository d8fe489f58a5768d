/*
 * Supplies readiness and preparation streams, either from a transcriber or from a one-shot
 * preparation. In the one-shot case a detached coroutine and the returned stream share one
 * channel: the coroutine puts in the value or the error, marks the end and wakes the consumer.
 */
#include "MeetingTranscriptionRuntimeClient.h"

#include "SorvelStorage/Async/Detach.h"

namespace sorvel::meetings {
namespace {

using whisper::WhisperRuntimePreparationStream;
using Channel = WhisperRuntimePreparationStream::Channel;

// The consumer resumes from the event loop (the channel's event), never inside the producer's frame.
void finish(Channel& channel, std::exception_ptr error) {
    // The end and its error are stored before the event is set, so a woken consumer finds the
    // final state.
    channel.finished = true;
    channel.error = std::move(error);
    channel.changed.set();
}

// Ends the stream itself, with the value or the error: nothing escapes.
QCoro::Task<> prepareInto(std::shared_ptr<Channel> channel,
                          MeetingTranscriptionRuntimeClient::PrepareOnce prepare) {
    try {
        // Called inside the try, so a prepare that throws before it returns a task also ends the
        // stream with that error.
        auto preparing = prepare(channel->stop.get_token());
        auto readiness = co_await std::move(preparing);
        channel->values.push_back(std::move(readiness));
        finish(*channel, nullptr);
    } catch (...) {
        finish(*channel, std::current_exception());
    }
}

// The shared pointer taken by value keeps the transcriber alive until the reading ends.
QCoro::Task<whisper::WhisperRuntimeReadiness>
readinessOf(std::shared_ptr<whisper::LocalTranscriber> transcriber) {
    auto reading = transcriber->readiness();
    co_return co_await std::move(reading);
}

} // namespace

MeetingTranscriptionRuntimeClient MeetingTranscriptionRuntimeClient::oneShot(Readiness readiness,
                                                                             PrepareOnce prepare) {
    return {std::move(readiness), [prepare = std::move(prepare)] {
                // A channel per call keeps streams apart. The task starts at once, so the channel
                // may already be finished when the stream is made.
                auto channel = std::make_shared<Channel>();
                async::detach(prepareInto(channel, prepare),
                              QStringLiteral("встреча: подготовка распознавания"));
                return WhisperRuntimePreparationStream(channel);
            }};
}

MeetingTranscriptionRuntimeClient::MeetingTranscriptionRuntimeClient(
    std::shared_ptr<whisper::LocalTranscriber> transcriber)
    : readiness([transcriber] { return readinessOf(transcriber); })
    , prepare([transcriber] { return whisper::WhisperRuntimePreparation::events(*transcriber); }) {}

} // namespace sorvel::meetings
