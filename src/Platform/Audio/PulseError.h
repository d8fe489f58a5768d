#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::platform {

// A failure of the PulseAudio client library (its error codes, PA_ERR_*), with the step that met it.
class PulseError final : public SorvelError {
public:
    PulseError(int code, QString step);
    // The connection to the server ended.
    static PulseError connectionLost(QString step = {});
    // The thing the step needs is not there.
    static PulseError missing(QString step);

    // The server refused us (its access control, or a sandbox's).
    [[nodiscard]] bool isAccessDenied() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("Platform.PulseError"); }
    [[nodiscard]] QString domain() const override { return QStringLiteral("pulseaudio"); }
    [[nodiscard]] int code() const override { return m_code; }
    // "pulseaudio <code>: <step>: <library text>"
    [[nodiscard]] QString traceText() const override;
    [[nodiscard]] QString failureReason() const override;

private:
    int m_code;
    QString m_step;
};

} // namespace sorvel::platform
