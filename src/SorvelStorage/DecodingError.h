#pragma once

#include "SorvelError.h"

#include <QStringList>

namespace sorvel {

// A JSON document that does not have the shape its reader expects.
class DecodingError final : public SorvelError {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    // The subject is the expected type's name for typeMismatch and valueNotFound, the missing key
    // for keyNotFound; it may be left empty when the thrower does not know it.
    DecodingError(Kind kind, QStringList codingPath, QString debugDescription, QString subject = {});

    [[nodiscard]] QString typeName() const override { return QStringLiteral("DecodingError"); }
    [[nodiscard]] QString domain() const override { return QStringLiteral("NSCocoaErrorDomain"); }
    // Foundation's codes: 4864 for a type or value problem, 4865 for a missing key or value.
    [[nodiscard]] int code() const override;
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] QString traceText() const override;

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QStringList& codingPath() const { return m_codingPath; }
    [[nodiscard]] const QString& debugDescription() const { return m_debugDescription; }
    [[nodiscard]] QString kindName() const;
    [[nodiscard]] QString expectedType() const { return m_kind == Kind::keyNotFound ? QString() : m_subject; }
    [[nodiscard]] QString missingKey() const { return m_kind == Kind::keyNotFound ? m_subject : QString(); }

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_debugDescription;
    QString m_subject;
};

} // namespace sorvel
