/*
 * Carries the path of a log file that could not be created and puts it into the user text; the
 * named factory fills in the matching case.
 */
#include "DiagnosticsLoggerError.h"

namespace sorvel::diagnostics {

DiagnosticsLoggerError::DiagnosticsLoggerError(Case which, QString fileURL)
    : m_case(which)
    , m_fileURL(std::move(fileURL)) {}

DiagnosticsLoggerError DiagnosticsLoggerError::unableToCreateLogFile(QString fileURL) {
    return {Case::unableToCreateLogFile, std::move(fileURL)};
}

QString DiagnosticsLoggerError::userText() const {
    return QStringLiteral("Unable to create diagnostics log file at ") + m_fileURL + QLatin1Char('.');
}

} // namespace sorvel::diagnostics
