/*
 * Models the runtime's state as a variant in which each alternative carries just the data that
 * makes sense for it. Only the Ready alternative counts as usable; for the others blockingError
 * supplies a reason.
 */
#pragma once

#include "WhisperError.h"

#include <QString>
#include <optional>
#include <variant>

namespace sorvel::whisper {

// The runtime's state, as the transcriber reports it.
struct WhisperRuntimeState {
    struct Unavailable {
        QString reason;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct ModelMissing {
        QString model;
        QString expectedPath;
        friend bool operator==(const ModelMissing&, const ModelMissing&) = default;
    };
    struct ModelInvalid {
        QString model;
        QString reason;
        friend bool operator==(const ModelInvalid&, const ModelInvalid&) = default;
    };
    // Reported as "is not loaded", whereas Downloaded below says that the files have arrived but
    // are not loaded.
    struct Unloaded {
        QString model;
        friend bool operator==(const Unloaded&, const Unloaded&) = default;
    };
    struct Downloading {
        QString model;
        // Empty when the progress is not known, which is different from 0.
        std::optional<double> progress;
        friend bool operator==(const Downloading&, const Downloading&) = default;
    };
    struct Downloaded {
        QString model;
        friend bool operator==(const Downloaded&, const Downloaded&) = default;
    };
    struct Loading {
        QString model;
        std::optional<double> progress;
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    struct Ready {
        QString model;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    // Holds the complete error, so nothing is lost when blockingError hands it back.
    struct Failed {
        WhisperError error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    using Value = std::variant<Unavailable, ModelMissing, ModelInvalid, Unloaded, Downloading, Downloaded,
                               Loading, Ready, Failed>;
    // A default-constructed value holds the first alternative, Unavailable, with an empty reason.
    // Moving Ready to the front would make fresh states count as ready.
    Value value;

    [[nodiscard]] bool isReady() const { return std::holds_alternative<Ready>(value); }
    // The same test as isReady, so a model that is downloaded or still loading does not count as
    // prepared.
    [[nodiscard]] bool isPreparedForRecordingStart() const { return isReady(); }
    // What stands between the runtime and use; nothing when ready.
    [[nodiscard]] std::optional<WhisperError> blockingError() const;
    // From a check result: runtimeUnavailable, modelMissing and modelInvalid keep their payloads,
    // anything else becomes failed.
    static WhisperRuntimeState fromCheck(const WhisperError& error);
    [[nodiscard]] QString describe() const;

    // States are equal only if the alternative and its fields match: Loading at 0.1 and at 0.2
    // differ, so a polled readiness counts as changed on each step of progress.
    friend bool operator==(const WhisperRuntimeState&, const WhisperRuntimeState&) = default;
};

} // namespace sorvel::whisper
