#include "PulseError.h"

#include <pulse/def.h>
#include <pulse/error.h>

namespace sorvel::platform {

PulseError::PulseError(int code, QString step)
    : m_code(code)
    , m_step(std::move(step)) {}

PulseError PulseError::connectionLost(QString step) {
    return PulseError(PA_ERR_CONNECTIONTERMINATED, std::move(step));
}

PulseError PulseError::missing(QString step) {
    return PulseError(PA_ERR_NOENTITY, std::move(step));
}

bool PulseError::isAccessDenied() const {
    return m_code == PA_ERR_ACCESS || m_code == PA_ERR_AUTHKEY;
}

QString PulseError::failureReason() const {
    return QString::fromUtf8(pa_strerror(m_code));
}

QString PulseError::traceText() const {
    return QStringLiteral("pulseaudio %1: %2: %3").arg(m_code).arg(m_step, failureReason());
}

} // namespace sorvel::platform
