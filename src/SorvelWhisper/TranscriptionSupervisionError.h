/*
 * Describes a supervision failure as one value: a case, plus a stall stage or a worker failure
 * code where the case has one. The constructor is private, so errors come from the named
 * factories, which keep case and detail matched. The SorvelError overrides derive the numeric code
 * and the user's text from that same state.
 */
#pragma once

#include "BatchTranscriptionFailureCode.h"
#include "SorvelStorage/SorvelError.h"

#include <optional>

namespace sorvel::whisper {

// Where a supervised worker stopped making progress.
enum class TranscriptionStallStage { provisioning, preparation, firstProgress, decoding, finalization };

QString toText(TranscriptionStallStage stage);
std::optional<TranscriptionStallStage> stallStageFromText(const QString& text);

// How the worker supervisor reports a stalled or failed worker.
class TranscriptionSupervisionError final : public SorvelError {
public:
    // The order fixes the numbers code() returns, from stalled as 0 to protocolViolation as 5;
    // inserting or moving a case changes them.
    enum class Case { stalled, workerFailed, interrupted, cancelled, workerUnavailable, protocolViolation };

    static TranscriptionSupervisionError stalled(TranscriptionStallStage stage);
    static TranscriptionSupervisionError workerFailed(BatchTranscriptionFailureCode code);
    static TranscriptionSupervisionError interrupted() {
        return TranscriptionSupervisionError(Case::interrupted);
    }
    static TranscriptionSupervisionError cancelled() {
        return TranscriptionSupervisionError(Case::cancelled);
    }
    static TranscriptionSupervisionError workerUnavailable() {
        return TranscriptionSupervisionError(Case::workerUnavailable);
    }
    static TranscriptionSupervisionError protocolViolation() {
        return TranscriptionSupervisionError(Case::protocolViolation);
    }

    [[nodiscard]] Case kind() const { return m_case; }
    // Meaningful only when kind() is stalled; otherwise it is the default, provisioning.
    [[nodiscard]] TranscriptionStallStage stage() const { return m_stage; }
    // Meaningful only when kind() is workerFailed; otherwise it is the default, invalidCommand.
    [[nodiscard]] BatchTranscriptionFailureCode failureCode() const { return m_code; }
    [[nodiscard]] QString errorDescription() const;

    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelWhisper.TranscriptionSupervisionError");
    }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }

    // A detail counts only for the case that owns it: stalled errors at decoding and at
    // preparation differ, while two interrupted errors are equal.
    friend bool operator==(const TranscriptionSupervisionError& a, const TranscriptionSupervisionError& b) {
        return a.m_case == b.m_case && (a.m_case != Case::stalled || a.m_stage == b.m_stage) &&
               (a.m_case != Case::workerFailed || a.m_code == b.m_code);
    }

private:
    explicit TranscriptionSupervisionError(Case kind)
        : m_case(kind) {}

    Case m_case;
    TranscriptionStallStage m_stage = TranscriptionStallStage::provisioning;
    BatchTranscriptionFailureCode m_code = BatchTranscriptionFailureCode::invalidCommand;
};

} // namespace sorvel::whisper
