/*
 * Error thrown when the logger's bootstrap cannot create the live file. The constructor is
 * private, so outside code makes one through the static factory, which pairs the case with its
 * path. A folder that cannot be made is reported as ForeignError instead.
 */
#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::diagnostics {

class DiagnosticsLoggerError final : public SorvelError {
public:
    enum class Case { unableToCreateLogFile };

    static DiagnosticsLoggerError unableToCreateLogFile(QString fileURL);

    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelDiagnostics.DiagnosticsLoggerError");
    }
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] Case which() const { return m_case; }
    [[nodiscard]] const QString& fileURL() const { return m_fileURL; }

private:
    DiagnosticsLoggerError(Case which, QString fileURL);

    Case m_case;
    QString m_fileURL;
};

} // namespace sorvel::diagnostics
