#pragma once

#include <QDateTime>
#include <QString>
#include <exception>

namespace sorvel::api::AuthDiagnostics {

// The diagnostics words of any failure: the APIError's kind and code, "unexpected" otherwise.
QString authErrorKind(std::exception_ptr error);
QString authErrorCode(std::exception_ptr error);
// Whole milliseconds from start to now, never negative, as decimal text.
QString elapsedMilliseconds(const QDateTime& start, const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace sorvel::api::AuthDiagnostics
