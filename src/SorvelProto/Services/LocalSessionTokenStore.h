#pragma once

#include "SorvelAPI/KeychainTokenStore.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <mutex>

namespace sorvel::proto {

// The account's refresh token between launches: one file only this user can read (0600 in a
// 0700 folder, both owned by the effective user, no symbolic links), and a copy in memory.
// Without the remember mode saved tokens live in memory only. Any thread; one lock orders all.
// Every load and every removal first sweeps the temporaries that saves cut short left behind.
class LocalSessionTokenStore final : public api::KeychainTokenStore {
public:
    explicit LocalSessionTokenStore(QString filePath, bool remembersSession = true)
        : m_filePath(std::move(filePath))
        , m_remembersSession(remembersSession) {}

    std::optional<QString> loadRefreshToken() override;
    void saveRefreshToken(const QString& token) override;
    void deleteRefreshToken() override;
    void setRemembersSession(bool remember);

    // Whether a load yields a token; the load runs on a pool thread, never the caller's.
    static QCoro::Task<bool> hasStoredSessionOffMain(std::shared_ptr<LocalSessionTokenStore> store);

    [[nodiscard]] const QString& filePath() const { return m_filePath; }
    [[nodiscard]] bool remembersSession() const;

private:
    // Also removes the temporaries of saves that a crash or a kill cut short: each holds a token.
    void removeFile() const;
    void sweepTemporaries() const;
    void writeFile(const QByteArray& data) const;

    QString m_filePath;
    mutable std::mutex m_lock;
    std::optional<QString> m_token;
    bool m_remembersSession;
};

} // namespace sorvel::proto
