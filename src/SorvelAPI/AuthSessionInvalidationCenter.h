#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvel::api {

struct AuthSessionInvalidation {
    enum class Reason { refreshFailed };
    Reason reason = Reason::refreshFailed;

    static QString rawValue(Reason reason);
    static std::optional<Reason> reasonFromRawValue(const QString& rawValue);

    friend bool operator==(const AuthSessionInvalidation&, const AuthSessionInvalidation&) = default;
};

// Tells every listener that the session ended for good, and that a refresh renewed it. Listeners
// are called on the notifying thread, outside the lock; a listener added during a notification
// misses that one.
class AuthSessionInvalidationCenter : public std::enable_shared_from_this<AuthSessionInvalidationCenter> {
public:
    using Listener = std::function<void(const AuthSessionInvalidation&)>;

    // Ends the listener's registration when the last copy goes.
    class Subscription {
    public:
        Subscription() = default;
        [[nodiscard]] bool active() const { return bool(m_token); }
        void cancel() { m_token.reset(); }

    private:
        friend class AuthSessionInvalidationCenter;
        std::shared_ptr<void> m_token;
    };

    static std::shared_ptr<AuthSessionInvalidationCenter> make() {
        return std::make_shared<AuthSessionInvalidationCenter>();
    }

    [[nodiscard]] Subscription listen(Listener listener);
    void notify(const AuthSessionInvalidation& invalidation);

    // A successful refresh exchange: the server is reachable and the session good.
    [[nodiscard]] Subscription listenRenewals(std::function<void()> listener);
    void notifyRenewed();

    [[nodiscard]] int listenerCount() const;

private:
    Subscription add(Listener invalidated, std::function<void()> renewed);

    struct Entry {
        Listener invalidated;
        std::function<void()> renewed;
    };
    mutable std::mutex m_lock;
    std::map<QUuid, Entry> m_continuations;
};

} // namespace sorvel::api
