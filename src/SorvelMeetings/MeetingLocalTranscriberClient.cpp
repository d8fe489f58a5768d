/*
 * Binds the client's function to a shared transcriber and passes its result or exception on
 * unchanged.
 */
#include "MeetingLocalTranscriberClient.h"

#include "SorvelWhisper/WhisperLocalTranscriber.h"

namespace sorvel::meetings {
namespace {

// The pointer is a parameter, not just a lambda capture: the frame then keeps the transcriber
// alive until the transcript is returned, even if the client is destroyed meanwhile.
QCoro::Task<whisper::TranscriptionResult>
transcribeWith(std::shared_ptr<whisper::WhisperLocalTranscriber> transcriber, QString audioFilePath) {
    auto transcribing = transcriber->transcribe(std::move(audioFilePath));
    co_return co_await std::move(transcribing);
}

} // namespace

MeetingLocalTranscriberClient::MeetingLocalTranscriberClient(
    std::shared_ptr<whisper::WhisperLocalTranscriber> transcriber)
    : transcribe([transcriber](QString audioFilePath) {
        return transcribeWith(transcriber, std::move(audioFilePath));
    }) {}

} // namespace sorvel::meetings
