/*
 * Carries the reason an account deletion step failed through the common SorvelError interface.
 * Values come from the static factories, which keep the case and its data in step, and callers
 * tell them apart by kind().
 */
#pragma once

#include "SorvelStorage/SorvelError.h"

#include <optional>

namespace sorvel::api {

// Outcomes of requesting or cancelling an account deletion.
class AccountDeletionError final : public SorvelError {
public:
    // The order is part of the contract: code() returns the position, from 0 for rateLimited to 4
    // for codeExhausted. Add new cases at the end, or existing codes change their meaning.
    enum class Case { rateLimited, invalidPassword, unavailable, invalidCode, codeExhausted };

    static AccountDeletionError rateLimited(std::optional<qint64> retryAfter);
    static AccountDeletionError invalidPassword() { return AccountDeletionError(Case::invalidPassword); }
    static AccountDeletionError unavailable() { return AccountDeletionError(Case::unavailable); }
    static AccountDeletionError invalidCode() { return AccountDeletionError(Case::invalidCode); }
    static AccountDeletionError codeExhausted() { return AccountDeletionError(Case::codeExhausted); }

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] std::optional<qint64> retryAfter() const { return m_retryAfter; }

    [[nodiscard]] QString errorDescription() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("AccountDeletionError"); }
    [[nodiscard]] QString domain() const override { return QStringLiteral("SorvelAPI.AccountDeletionError"); }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString codeName() const override;
    [[nodiscard]] QString traceText() const override;

    // The wait counts too, so two rate limits with different waits are unequal.
    friend bool operator==(const AccountDeletionError& a, const AccountDeletionError& b) {
        return a.m_case == b.m_case && a.m_retryAfter == b.m_retryAfter;
    }

private:
    explicit AccountDeletionError(Case kind)
        : m_case(kind) {}

    Case m_case;
    // Set only by rateLimited, and even there it may be absent.
    std::optional<qint64> m_retryAfter;
};

} // namespace sorvel::api
