/*
 * Both reads take the one lock, as the coroutine goes through the plain getter.
 */
#include "InMemoryAccessTokenStore.h"

namespace sorvel::api {

QCoro::Task<std::optional<QString>> InMemoryAccessTokenStore::accessToken() {
    co_return currentAccessToken();
}

QCoro::Task<> InMemoryAccessTokenStore::setAccessToken(std::optional<QString> token) {
    // The body never suspends, so the lock is not held across a co_await.
    const std::lock_guard lock(m_mutex);
    m_currentAccessToken = std::move(token);
    co_return;
}

std::optional<QString> InMemoryAccessTokenStore::currentAccessToken() const {
    const std::lock_guard lock(m_mutex);
    return m_currentAccessToken;
}

} // namespace sorvel::api
