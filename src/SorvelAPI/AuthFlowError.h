/*
 * Defines the error value that sign-in code throws when the server's refusal calls for a next step
 * by the user. One enum case says which outcome it is, and the other members carry data for that
 * case alone. It derives from SorvelError, so general error handling can show or log it without
 * knowing its cases.
 */
#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QDateTime>
#include <optional>

namespace sorvel::api {

// The service's support address, named in the deletion texts.
namespace AuthSupport {
inline QString email() {
    return QStringLiteral("support@sorvel.ru");
}
} // namespace AuthSupport

// Outcomes of sign-in, registration and e-mail verification that are not plain server failures.
class AuthFlowError final : public SorvelError {
public:
    // The order fixes the numbers code() gives, 0 for emailVerificationRequired to 3 for
    // invalidVerification, so a new case belongs at the end.
    enum class Case { emailVerificationRequired, rateLimited, accountDeletionPending, invalidVerification };

    static AuthFlowError emailVerificationRequired(QString verificationHandle);
    static AuthFlowError rateLimited(std::optional<qint64> retryAfter);
    static AuthFlowError accountDeletionPending(QDateTime purgeAfter, bool codeCancellable);
    static AuthFlowError invalidVerification() { return AuthFlowError(Case::invalidVerification); }

    [[nodiscard]] Case kind() const { return m_case; }
    // The handle, the wait and the deletion members keep their empty starting values in other
    // cases: check kind() before reading them.
    [[nodiscard]] const QString& verificationHandle() const { return m_handle; }
    [[nodiscard]] std::optional<qint64> retryAfter() const { return m_retryAfter; }
    [[nodiscard]] const QDateTime& purgeAfter() const { return m_purgeAfter; }
    [[nodiscard]] bool codeCancellable() const { return m_codeCancellable; }

    // The wait of rateLimited is measured from the moment of asking.
    [[nodiscard]] QString errorDescription() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("AuthFlowError"); }
    [[nodiscard]] QString domain() const override { return QStringLiteral("SorvelAPI.AuthFlowError"); }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString codeName() const override;
    [[nodiscard]] QString traceText() const override;

    // Compares members that don't belong to the case too; the factories leave those at their
    // defaults, so they can't make equal outcomes differ.
    friend bool operator==(const AuthFlowError& a, const AuthFlowError& b) {
        return a.m_case == b.m_case && a.m_handle == b.m_handle && a.m_retryAfter == b.m_retryAfter &&
               a.m_purgeAfter == b.m_purgeAfter && a.m_codeCancellable == b.m_codeCancellable;
    }

private:
    // Private, so that outside code goes through a factory and can't make a case without its data.
    explicit AuthFlowError(Case kind)
        : m_case(kind) {}

    Case m_case;
    QString m_handle;
    std::optional<qint64> m_retryAfter;
    QDateTime m_purgeAfter;
    bool m_codeCancellable = false;
};

} // namespace sorvel::api
