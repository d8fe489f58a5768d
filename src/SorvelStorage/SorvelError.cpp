#include "SorvelError.h"

#include <cerrno>
#include <cstring>

namespace sorvel {

const char* SorvelError::what() const noexcept {
    try {
        if (m_what.empty()) {
            QString text = traceText();
            if (text.isEmpty()) text = typeName() + QLatin1Char(' ') + QString::number(code());
            m_what = text.toStdString();
        }
        return m_what.c_str();
    } catch (...) {
        return "SorvelError";
    }
}

ForeignError::ForeignError(QString domain, int code, QString description)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_description(std::move(description)) {}

ForeignError ForeignError::fromErrno(int error, const QString& context) {
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!context.isEmpty()) text = context + QStringLiteral(": ") + text;
    return ForeignError(QStringLiteral("NSPOSIXErrorDomain"), error, text);
}

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& e) {
        return e.traceText();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

bool isDiskFull(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& e) {
        const auto full = [](const SorvelError& one) {
            return one.domain() == QLatin1String("NSPOSIXErrorDomain") && one.code() == ENOSPC;
        };
        if (full(e)) return true;
        for (std::shared_ptr<const SorvelError> inner = e.underlying(); inner; inner = inner->underlying())
            if (full(*inner)) return true;
    } catch (...) {
    }
    return false;
}

} // namespace sorvel
