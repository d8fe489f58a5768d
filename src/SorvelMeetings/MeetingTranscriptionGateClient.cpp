/*
 * Adapts a transcription gate to the callable that the client holds.
 */
#include "MeetingTranscriptionGateClient.h"

namespace sorvel::meetings {
namespace {

// Takes the gate by value: the coroutine's frame keeps its own copy, so a check under way doesn't
// depend on the client.
QCoro::Task<whisper::WhisperRuntimeReadiness>
requireReadyAt(whisper::MeetingRecordingTranscriptionGate gate) {
    auto checking = gate.requireReadyToStartMeetingRecording();
    co_return co_await std::move(checking);
}

} // namespace

MeetingTranscriptionGateClient::MeetingTranscriptionGateClient(
    whisper::MeetingRecordingTranscriptionGate gate)
    : requireReady([gate] { return requireReadyAt(gate); }) {}

} // namespace sorvel::meetings
