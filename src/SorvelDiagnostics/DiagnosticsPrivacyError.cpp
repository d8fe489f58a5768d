/*
 * Pairs a refusal with the name it concerns and words it for the user. The name stays readable
 * through its accessor even in the case whose text leaves it out.
 */
#include "DiagnosticsPrivacyError.h"

namespace sorvel::diagnostics {

DiagnosticsPrivacyError::DiagnosticsPrivacyError(Case which, QString name)
    : m_case(which)
    , m_name(std::move(name)) {}

QString DiagnosticsPrivacyError::typeName() const {
    return QStringLiteral("SorvelDiagnostics.DiagnosticsPrivacyError");
}

QString DiagnosticsPrivacyError::userText() const {
    switch (m_case) {
    case Case::unsafeFieldValue:
        return QStringLiteral("Diagnostics field '") + m_name + QStringLiteral("' may contain private data.");
    case Case::unsafeMetadataKey:
        // The key itself may be the private part, so it is not repeated.
        return QStringLiteral("Diagnostics metadata key is not public-safe.");
    case Case::unsafeMetadataValue:
        return QStringLiteral("Diagnostics metadata value for '") + m_name +
               QStringLiteral("' may contain private data.");
    }
    // Reached only with a value outside the enum. Without a default label, a compiler can warn
    // about a new case that has no text.
    return {};
}

} // namespace sorvel::diagnostics
