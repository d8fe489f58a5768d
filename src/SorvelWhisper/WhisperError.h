/*
 * Represents failures of the speech runtime as values. The constructor is private, so errors are
 * made by the static factories, which sort their arguments into the shared model, reason and
 * detail fields; the case tells which of them are filled. The overrides of SorvelError answer from
 * those fields. CancellationError is a separate type, so a handler for WhisperError does not catch
 * it, while one for SorvelError catches both.
 */
#pragma once

#include "ModelPreparationProblem.h"
#include "SorvelStorage/SorvelError.h"
#include "WhisperRuntimeLease.h"

namespace sorvel::whisper {

// The one error of the local speech runtime. Payloads hold English technical detail; the user
// text never shows them (except the device name of modelUnsupportedOnDevice).
class WhisperError final : public SorvelError {
public:
    // The numeric values matter: code() returns them and caseName() uses them as an index. They
    // run from 0 for runtimeUnavailable to 14 for cancelled, and reordering them changes both
    // results.
    enum class Case {
        runtimeUnavailable,
        modelMissing,
        modelInvalid,
        modelUnsupportedOnDevice,
        modelDownloadFailed,
        modelVerificationFailed,
        modelManifestInvalid,
        modelMirrorPlatformUnavailable,
        modelArchiveVerificationFailed,
        modelLoadFailed,
        transcriptionFailed,
        unsupportedAudio,
        runtimeBusy,
        chunkLost,
        cancelled,
    };

    static WhisperError runtimeUnavailable(QString reason) {
        return {Case::runtimeUnavailable, {}, std::move(reason)};
    }
    // Factory arguments reach the constructor by position, as model, reason, detail. The empty
    // braces hold the reason's place so that the path lands in detail.
    static WhisperError modelMissing(QString model, QString expectedPath) {
        return {Case::modelMissing, std::move(model), {}, std::move(expectedPath)};
    }
    static WhisperError modelInvalid(QString model, QString reason) {
        return {Case::modelInvalid, std::move(model), std::move(reason)};
    }
    // The device belongs in detail, because errorDescription inserts that field into the user's
    // message.
    static WhisperError modelUnsupportedOnDevice(QString model, QString device) {
        return {Case::modelUnsupportedOnDevice, std::move(model), {}, std::move(device)};
    }
    static WhisperError modelDownloadFailed(QString model, QString reason) {
        return {Case::modelDownloadFailed, std::move(model), std::move(reason)};
    }
    static WhisperError modelVerificationFailed(QString model, QString reason) {
        return {Case::modelVerificationFailed, std::move(model), std::move(reason)};
    }
    static WhisperError modelManifestInvalid(QString reason) {
        return {Case::modelManifestInvalid, {}, std::move(reason)};
    }
    // The status takes the reason's place and the platform goes to detail. As the trace puts
    // detail first, it reads platform, then status.
    static WhisperError modelMirrorPlatformUnavailable(QString platform, QString status) {
        return {Case::modelMirrorPlatformUnavailable, {}, std::move(status), std::move(platform)};
    }
    // The file goes to detail and the model stays empty, so model() cannot tell which model the
    // archive was for.
    static WhisperError modelArchiveVerificationFailed(QString file, QString reason) {
        return {Case::modelArchiveVerificationFailed, {}, std::move(reason), std::move(file)};
    }
    static WhisperError modelLoadFailed(QString model, QString reason) {
        return {Case::modelLoadFailed, std::move(model), std::move(reason)};
    }
    static WhisperError transcriptionFailed(QString reason) {
        return {Case::transcriptionFailed, {}, std::move(reason)};
    }
    static WhisperError unsupportedAudio(QString path) {
        return {Case::unsupportedAudio, {}, {}, std::move(path)};
    }
    // The constructor takes no activity, so it is set on the finished object. The three strings
    // stay empty.
    static WhisperError runtimeBusy(WhisperRuntimeActivity activity) {
        WhisperError error{Case::runtimeBusy};
        error.m_activity = activity;
        return error;
    }
    static WhisperError chunkLost() { return {Case::chunkLost}; }
    // A case of this class, distinct from the CancellationError type below; code that handles
    // cancellation by type has to consider both.
    static WhisperError cancelled() { return {Case::cancelled}; }

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] const QString& model() const { return m_model; }
    // reason, or status for modelMirrorPlatformUnavailable.
    [[nodiscard]] const QString& reason() const { return m_reason; }
    // expectedPath, device, platform, file or path, by case.
    [[nodiscard]] const QString& detail() const { return m_detail; }
    // Meaningful only for runtimeBusy; the other cases report the default, inProcess.
    [[nodiscard]] WhisperRuntimeActivity activity() const { return m_activity; }
    // What kept the model from being prepared, when the user can mend it (a model error only).
    [[nodiscard]] std::optional<ModelPreparationProblem> problem() const { return m_problem; }
    // Leaves this error unchanged and returns a copy; calling it again on the copy replaces the
    // problem. The copy still compares equal to the original.
    [[nodiscard]] WhisperError withProblem(ModelPreparationProblem problem) const {
        WhisperError copy = *this;
        copy.m_problem = problem;
        return copy;
    }

    // The Russian text shown to the user.
    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString caseName() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelWhisper.WhisperError"); }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    // English detail for logs and exceptions' what().
    [[nodiscard]] QString traceText() const override;

    // The activity counts only for runtimeBusy: two such errors with liveCaptions and
    // batchTranscription differ, although all their strings are empty and equal.
    friend bool operator==(const WhisperError& a, const WhisperError& b) {
        return a.m_case == b.m_case && a.m_model == b.m_model && a.m_reason == b.m_reason &&
               a.m_detail == b.m_detail && (a.m_case != Case::runtimeBusy || a.m_activity == b.m_activity);
    }

private:
    // Not explicit, because the factories return braced lists, which need an implicit conversion.
    // Fields left out default to empty strings, which traceText skips.
    WhisperError(Case kind, QString model = {}, QString reason = {}, QString detail = {})
        : m_case(kind)
        , m_model(std::move(model))
        , m_reason(std::move(reason))
        , m_detail(std::move(detail)) {}

    Case m_case;
    QString m_model;
    QString m_reason;
    QString m_detail;
    WhisperRuntimeActivity m_activity = WhisperRuntimeActivity::inProcess;
    // Not part of equality: a description of the cause, like the trace text.
    std::optional<ModelPreparationProblem> m_problem;
};

// The task system's cancellation: an awaiting caller or a superseded run stopped.
class CancellationError final : public SorvelError {
public:
    // code and userText are not overridden here, so SorvelError's own answers apply to a
    // cancellation.
    [[nodiscard]] QString typeName() const override { return QStringLiteral("CancellationError"); }
    [[nodiscard]] QString traceText() const override { return QStringLiteral("cancelled"); }
};

} // namespace sorvel::whisper
