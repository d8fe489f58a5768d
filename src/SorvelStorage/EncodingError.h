#pragma once

#include "SorvelError.h"

#include <QStringList>

namespace sorvel {

// A value that its JSON form cannot carry (a time that is not a finite number). Thrown by the
// encoder instead of writing a document that would not read back.
class EncodingError final : public SorvelError {
public:
    EncodingError(QStringList codingPath, QString debugDescription);

    [[nodiscard]] QString typeName() const override { return QStringLiteral("EncodingError"); }
    [[nodiscard]] QString domain() const override { return QStringLiteral("NSCocoaErrorDomain"); }
    // Foundation's code for an invalid value.
    [[nodiscard]] int code() const override { return 4866; }
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] QString traceText() const override;

    [[nodiscard]] const QStringList& codingPath() const { return m_codingPath; }
    [[nodiscard]] const QString& debugDescription() const { return m_debugDescription; }

private:
    QStringList m_codingPath;
    QString m_debugDescription;
};

} // namespace sorvel
