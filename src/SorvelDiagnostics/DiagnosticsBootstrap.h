#pragma once

#include "DiagnosticsLogger.h"

namespace sorvel::diagnostics {

struct DiagnosticsBootstrapResult {
    struct Status {
        enum class Kind { blocked, ready };
        Kind kind = Kind::ready;
        // For blocked: the text of the error that stopped the start-up check.
        QString reason;

        static Status blocked(QString reason) { return {Kind::blocked, std::move(reason)}; }
        static Status ready() { return {Kind::ready, {}}; }
        friend bool operator==(const Status&, const Status&) = default;
    };

    Status status;
    QString logFileURL;
    friend bool operator==(const DiagnosticsBootstrapResult&, const DiagnosticsBootstrapResult&) = default;
};

namespace DiagnosticsBootstrap {

// The start-up check and one "diagnostics.bootstrap" info event; never throws.
DiagnosticsBootstrapResult bootstrapDefault(const DiagnosticsLogger& logger);

} // namespace DiagnosticsBootstrap
} // namespace sorvel::diagnostics
