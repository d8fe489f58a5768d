/*
 * Keeps one refresh token in memory for the calendar tests, with one lock around each access so
 * that a calendar may save or delete it on another thread while a test reads.
 */
#pragma once

#include "SorvelAPI/KeychainTokenStore.h"

#include <mutex>

namespace sorvel::test {

// The keyring as a calendar source sees it, in memory.
class MemoryKeychain final : public api::KeychainTokenStore {
public:
    void saveRefreshToken(const QString& token) override {
        const std::lock_guard<std::mutex> held(m_lock);
        m_value = token;
    }
    std::optional<QString> loadRefreshToken() override {
        const std::lock_guard<std::mutex> held(m_lock);
        return m_value;
    }
    void deleteRefreshToken() override {
        const std::lock_guard<std::mutex> held(m_lock);
        m_value.reset();
    }

private:
    std::mutex m_lock;
    // Without a value until a token is saved, and again after a deletion.
    std::optional<QString> m_value;
};

} // namespace sorvel::test
