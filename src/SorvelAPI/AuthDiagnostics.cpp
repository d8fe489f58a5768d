/*
 * Turns a caught failure into short words for the diagnostics log by rethrowing it and asking the
 * APIError, if it is one, for its kind or code.
 */
#include "AuthDiagnostics.h"

#include "APIError.h"

namespace sorvel::api::AuthDiagnostics {
namespace {

template <typename Read>
QString describe(std::exception_ptr error, Read read) {
    try {
        // Rethrowing a null pointer is undefined, so null skips to "unexpected".
        if (error) std::rethrow_exception(error);
    } catch (const APIError& api) {
        return read(api);
    } catch (...) {
    }
    return QStringLiteral("unexpected");
}

} // namespace

QString authErrorKind(std::exception_ptr error) {
    return describe(error, [](const APIError& api) { return api.errorKind(); });
}

QString authErrorCode(std::exception_ptr error) {
    return describe(error, [](const APIError& api) { return api.errorCode(); });
}

QString elapsedMilliseconds(const QDateTime& start, const QDateTime& now) {
    // A clock set back between the two readings gives 0, not -250.
    return QString::number(std::max<qint64>(0, start.msecsTo(now)));
}

} // namespace sorvel::api::AuthDiagnostics
