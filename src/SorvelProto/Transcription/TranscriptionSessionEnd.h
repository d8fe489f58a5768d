#pragma once

#include "SorvelProto/Transcription/TranscriptionWorkerExit.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"

namespace sorvel::proto {

// Why a worker session ended.
struct TranscriptionSessionEnd {
    enum class Case { stalled, exited, shutdown, protocolViolation };

    Case kind = Case::shutdown;
    // For stalled.
    whisper::TranscriptionStallStage stage = whisper::TranscriptionStallStage::provisioning;
    // For exited.
    TranscriptionWorkerExit exit;

    static TranscriptionSessionEnd stalled(whisper::TranscriptionStallStage stage) {
        return {Case::stalled, stage, {}};
    }
    static TranscriptionSessionEnd exited(TranscriptionWorkerExit exit) { return {Case::exited, {}, exit}; }
    static TranscriptionSessionEnd shutdown() { return {Case::shutdown, {}, {}}; }
    static TranscriptionSessionEnd protocolViolation() { return {Case::protocolViolation, {}, {}}; }

    friend bool operator==(const TranscriptionSessionEnd& a, const TranscriptionSessionEnd& b) {
        return a.kind == b.kind && (a.kind != Case::stalled || a.stage == b.stage) &&
               (a.kind != Case::exited || a.exit == b.exit);
    }
};

} // namespace sorvel::proto
