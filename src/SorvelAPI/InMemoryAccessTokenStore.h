#pragma once

#include "AccessTokenProvider.h"
#include "AccessTokenWriter.h"

#include <mutex>

namespace sorvel::api {

// The application's one access token, held in memory only. Reads and writes from any thread run
// one at a time.
class InMemoryAccessTokenStore final : public AccessTokenProvider, public AccessTokenWriter {
public:
    explicit InMemoryAccessTokenStore(std::optional<QString> accessToken = std::nullopt)
        : m_currentAccessToken(std::move(accessToken)) {}

    QCoro::Task<std::optional<QString>> accessToken() override;
    QCoro::Task<> setAccessToken(std::optional<QString> token) override;

    [[nodiscard]] std::optional<QString> currentAccessToken() const;

private:
    mutable std::mutex m_mutex;
    std::optional<QString> m_currentAccessToken;
};

} // namespace sorvel::api
