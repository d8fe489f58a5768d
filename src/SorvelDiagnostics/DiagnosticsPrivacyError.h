#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::diagnostics {

// A text, metadata key or value refused by the public-safety check.
class DiagnosticsPrivacyError final : public SorvelError {
public:
    enum class Case { unsafeFieldValue, unsafeMetadataKey, unsafeMetadataValue };

    DiagnosticsPrivacyError(Case which, QString name);

    static DiagnosticsPrivacyError unsafeFieldValue(QString field) { return {Case::unsafeFieldValue, field}; }
    static DiagnosticsPrivacyError unsafeMetadataKey(QString key) { return {Case::unsafeMetadataKey, key}; }
    static DiagnosticsPrivacyError unsafeMetadataValue(QString key) {
        return {Case::unsafeMetadataValue, key};
    }

    [[nodiscard]] QString typeName() const override;
    [[nodiscard]] QString domain() const override { return typeName(); }
    [[nodiscard]] int code() const override { return int(m_case); }
    [[nodiscard]] QString userText() const override;

    [[nodiscard]] Case which() const { return m_case; }
    // The field name, the refused key, or the key whose value was refused.
    [[nodiscard]] const QString& name() const { return m_name; }

    friend bool operator==(const DiagnosticsPrivacyError& a, const DiagnosticsPrivacyError& b) {
        return a.m_case == b.m_case && a.m_name == b.m_name;
    }

private:
    Case m_case;
    QString m_name;
};

} // namespace sorvel::diagnostics
