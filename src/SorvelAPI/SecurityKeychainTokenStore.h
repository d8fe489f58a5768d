#pragma once

#include "KeychainTokenStore.h"

namespace sorvel::api {

// One keyring item (Secret Service through QtKeychain, never its plain-file fallback), addressed
// by service and account. The calls block their caller while a worker thread of the store's own
// talks to the keyring, so no event loop ever runs nested inside the caller.
class SecurityKeychainTokenStore final : public KeychainTokenStore {
public:
    SecurityKeychainTokenStore(QString service, QString account)
        : m_service(std::move(service))
        , m_account(std::move(account)) {}

    void saveRefreshToken(const QString& token) override;
    std::optional<QString> loadRefreshToken() override;
    void deleteRefreshToken() override;

    // Raw bytes under the item, for tests of what another writer left.
    void saveData(const QByteArray& data);

    [[nodiscard]] const QString& service() const { return m_service; }
    [[nodiscard]] const QString& account() const { return m_account; }

private:
    QString m_service;
    QString m_account;
};

// The item addresses of the calendar connections; the beta flavour appends ".beta".
namespace SorvelKeychainConstants {
inline constexpr const char* refreshTokenService = "company.dumo.sorvel.desktop.auth";
inline constexpr const char* refreshTokenAccount = "refresh-token";
} // namespace SorvelKeychainConstants

} // namespace sorvel::api
