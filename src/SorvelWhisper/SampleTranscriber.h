#pragma once

#include "WhisperRuntimeLease.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <stop_token>
#include <vector>

namespace sorvel::whisper {

class WhisperLocalTranscriber;

// What dictation and live captions use of the process's transcriber, as functions, so that a
// test can watch or script them.
struct SampleTranscriber {
    std::function<WhisperRuntimeLease()> reserveLiveRuntime;
    std::function<void(const WhisperRuntimeLease&)> releaseLiveRuntime;
    std::function<QCoro::Task<>()> prepare;
    // The spoken text of 16 kHz mono samples.
    std::function<QCoro::Task<QString>(std::vector<float>, std::stop_token)> transcribe;

    // Over the transcriber; once it is gone, calls fail with WhisperError::cancelled.
    static SampleTranscriber over(WhisperLocalTranscriber& transcriber);
};

} // namespace sorvel::whisper
