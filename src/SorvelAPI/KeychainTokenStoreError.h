/*
 * Carries one keyring failure as a case and a status, from which the overrides derive their
 * numbers and texts.
 */
#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::api {

// A failure of the keyring store. The status is the keyring library's error code.
class KeychainTokenStoreError final : public SorvelError {
public:
    // The order matters: code() returns the position, so emptyToken is 4, and codeName() looks up
    // its name by it. Inserting a case in the middle shifts both.
    enum class Case {
        addFailed,
        updateFailed,
        readFailed,
        deleteFailed,
        emptyToken,
        encodingFailed,
        unexpectedData
    };

    // Not explicit, so a bare Case converts to an error with status 0.
    KeychainTokenStoreError(Case kind, int status = 0)
        : m_case(kind)
        , m_status(status) {}

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] int status() const { return m_status; }

    [[nodiscard]] QString typeName() const override { return QStringLiteral("KeychainTokenStoreError"); }
    [[nodiscard]] QString domain() const override {
        return QStringLiteral("SorvelAPI.KeychainTokenStoreError");
    }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] QString codeName() const override;
    [[nodiscard]] QString traceText() const override;

    // The status counts too: readFailed with 1 and readFailed with 2 differ.
    friend bool operator==(const KeychainTokenStoreError& a, const KeychainTokenStoreError& b) {
        return a.m_case == b.m_case && a.m_status == b.m_status;
    }

private:
    Case m_case;
    int m_status;
};

} // namespace sorvel::api
