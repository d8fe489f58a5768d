#pragma once

#include <QString>
#include <optional>

namespace sorvel::api {

// One stored long-lived secret text of an account. Synchronous; an absent token is no failure.
class KeychainTokenStore {
public:
    virtual ~KeychainTokenStore() = default;
    virtual void saveRefreshToken(const QString& token) = 0;
    virtual std::optional<QString> loadRefreshToken() = 0;
    virtual void deleteRefreshToken() = 0;
};

} // namespace sorvel::api
