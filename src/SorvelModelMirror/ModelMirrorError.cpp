/*
 * Builds the mirror client's errors and turns them into one-line trace texts. Each factory sets
 * the case and just the fields that case uses, leaving the others at their defaults, and
 * traceDescription reads back those same fields. A new case therefore needs a factory and a branch
 * in the switch that agree on the fields.
 */
#include "ModelMirrorError.h"

namespace sorvel::mirror {

// Covers a manifest that was received but cannot be used: too large, undecodable, without the
// wanted files, or with unusable names.
ModelMirrorError ModelMirrorError::manifestUnsupported(QString reason) {
    ModelMirrorError error(Case::manifestUnsupported);
    error.m_reason = std::move(reason);
    return error;
}

// Covers transport failures, with the network layer's own error text as the reason.
ModelMirrorError ModelMirrorError::manifestUnreachable(QString reason) {
    ModelMirrorError error(Case::manifestUnreachable);
    error.m_reason = std::move(reason);
    return error;
}

ModelMirrorError ModelMirrorError::platformUnavailable(QString platform) {
    ModelMirrorError error(Case::platformUnavailable);
    error.m_platform = std::move(platform);
    return error;
}

ModelMirrorError ModelMirrorError::platformNotReady(QString platform, QString status) {
    ModelMirrorError error(Case::platformNotReady);
    error.m_platform = std::move(platform);
    error.m_status = std::move(status);
    return error;
}

// Used for the manifest and for model files alike, so the status alone does not tell which request
// failed.
ModelMirrorError ModelMirrorError::badResponse(int status) {
    ModelMirrorError error(Case::badResponse);
    error.m_httpStatus = status;
    return error;
}

// Both hashes are stored in full; shortening happens in the trace text.
ModelMirrorError ModelMirrorError::checksumMismatch(QString role, QString expected, QString actual) {
    ModelMirrorError error(Case::checksumMismatch);
    error.m_role = std::move(role);
    error.m_expected = std::move(expected);
    error.m_actual = std::move(actual);
    return error;
}

ModelMirrorError ModelMirrorError::notEnoughSpace(qint64 needBytes, qint64 freeBytes) {
    ModelMirrorError error(Case::notEnoughSpace);
    error.m_needBytes = needBytes;
    error.m_freeBytes = freeBytes;
    return error;
}

ModelMirrorError ModelMirrorError::archiveBroken(QString role, QString reason) {
    ModelMirrorError error(Case::archiveBroken);
    error.m_role = std::move(role);
    error.m_reason = std::move(reason);
    return error;
}

ModelMirrorError ModelMirrorError::installFailed(QString reason) {
    ModelMirrorError error(Case::installFailed);
    error.m_reason = std::move(reason);
    return error;
}

// The switch has no default, so a compiler can warn when a new case is left out.
QString ModelMirrorError::traceDescription() const {
    switch (m_case) {
    case Case::manifestUnsupported:
        return QStringLiteral("манифест не подходит: ") + m_reason;
    case Case::manifestUnreachable:
        return QStringLiteral("манифест не отдался: ") + m_reason;
    case Case::platformUnavailable:
        return QStringLiteral("нет файлов для ") + m_platform;
    case Case::platformNotReady:
        return m_platform + QStringLiteral(" в состоянии ") + m_status;
    case Case::badResponse:
        return QStringLiteral("ответ сервера ") + QString::number(m_httpStatus);
    case Case::checksumMismatch:
        // Twelve characters of each hash are enough to tell them apart in a log line; expected()
        // and actual() give the full values.
        return m_role + QStringLiteral(": ожидали ") + m_expected.left(12) + QStringLiteral(", получили ") +
               m_actual.left(12);
    case Case::notEnoughSpace:
        // Each arg() call fills the lowest remaining placeholder, so the order matters: 500 needed
        // and 200 free gives "нужно 500 байт, свободно 200".
        return QStringLiteral("нужно %1 байт, свободно %2").arg(m_needBytes).arg(m_freeBytes);
    case Case::archiveBroken:
        return m_role + QStringLiteral(" не распаковался: ") + m_reason;
    case Case::installFailed:
        return QStringLiteral("не удалось положить файлы: ") + m_reason;
    }
    // Reached only if m_case holds a value outside the enum.
    return {};
}

} // namespace sorvel::mirror
