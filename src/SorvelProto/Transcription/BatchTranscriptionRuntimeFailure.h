#pragma once

#include "SorvelStorage/SorvelError.h"
#include "SorvelWhisper/BatchTranscriptionFailureCode.h"
#include "SorvelWhisper/ModelPreparationProblem.h"
#include "SorvelWhisper/WhisperRuntimeLease.h"

namespace sorvel::proto {

// Whether the meeting model refused a job for another's work: a call holds its worker or has its
// transcription in it, another caller holds the speech runtime.
[[nodiscard]] bool refusedForOthersWork(std::exception_ptr error);

// Why the meeting model could not be prepared, verified or reached: the batch runtime's and its
// supervisor's failure for preparation and verification requests.
class BatchTranscriptionRuntimeFailure final : public SorvelError {
public:
    enum class Case {
        runtimeBusy,
        workerFailed,
        notReady,
        workerUnavailable,
        interrupted,
        protocolViolation,
        cancelled,
        sessionEnded,
    };

    static BatchTranscriptionRuntimeFailure runtimeBusy(whisper::WhisperRuntimeActivity activity) {
        BatchTranscriptionRuntimeFailure failure(Case::runtimeBusy);
        failure.m_activity = activity;
        return failure;
    }
    // problem: what the worker says kept the model from being prepared, when the user can mend it.
    static BatchTranscriptionRuntimeFailure
    workerFailed(whisper::BatchTranscriptionFailureCode code,
                 std::optional<whisper::ModelPreparationProblem> problem = std::nullopt) {
        BatchTranscriptionRuntimeFailure failure(Case::workerFailed);
        failure.m_code = code;
        failure.m_problem = problem;
        return failure;
    }
    static BatchTranscriptionRuntimeFailure notReady() {
        return BatchTranscriptionRuntimeFailure(Case::notReady);
    }
    static BatchTranscriptionRuntimeFailure workerUnavailable() {
        return BatchTranscriptionRuntimeFailure(Case::workerUnavailable);
    }
    static BatchTranscriptionRuntimeFailure interrupted() {
        return BatchTranscriptionRuntimeFailure(Case::interrupted);
    }
    static BatchTranscriptionRuntimeFailure protocolViolation() {
        return BatchTranscriptionRuntimeFailure(Case::protocolViolation);
    }
    static BatchTranscriptionRuntimeFailure cancelled() {
        return BatchTranscriptionRuntimeFailure(Case::cancelled);
    }
    static BatchTranscriptionRuntimeFailure sessionEnded() {
        return BatchTranscriptionRuntimeFailure(Case::sessionEnded);
    }

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] whisper::WhisperRuntimeActivity activity() const { return m_activity; }
    [[nodiscard]] whisper::BatchTranscriptionFailureCode failureCode() const { return m_code; }
    [[nodiscard]] std::optional<whisper::ModelPreparationProblem> problem() const { return m_problem; }
    [[nodiscard]] QString errorDescription() const;
    // The name journal lines use: "busy_batchTranscription", "worker_chunkLost", "not_ready" …
    [[nodiscard]] QString failureName() const;

    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelProto.BatchTranscriptionRuntimeFailure");
    }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }

    friend bool operator==(const BatchTranscriptionRuntimeFailure& a,
                           const BatchTranscriptionRuntimeFailure& b) {
        return a.m_case == b.m_case && (a.m_case != Case::runtimeBusy || a.m_activity == b.m_activity) &&
               (a.m_case != Case::workerFailed || (a.m_code == b.m_code && a.m_problem == b.m_problem));
    }

private:
    explicit BatchTranscriptionRuntimeFailure(Case kind)
        : m_case(kind) {}

    Case m_case;
    whisper::WhisperRuntimeActivity m_activity = whisper::WhisperRuntimeActivity::batchTranscription;
    whisper::BatchTranscriptionFailureCode m_code = whisper::BatchTranscriptionFailureCode::invalidCommand;
    std::optional<whisper::ModelPreparationProblem> m_problem;
};

} // namespace sorvel::proto
