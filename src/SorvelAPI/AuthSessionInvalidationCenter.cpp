/*
 * Keeps pairs of callbacks in a map guarded by one mutex and ties each entry to a token held by
 * its subscriber. Both listen functions go through add, which leaves the unused callback of the
 * pair empty. A notification copies the matching callbacks under the lock and runs them after
 * releasing it. Dropping the last copy of a token removes its entry.
 */
#include "AuthSessionInvalidationCenter.h"

#include <vector>

namespace sorvel::api {

QString AuthSessionInvalidation::rawValue(Reason) {
    return QStringLiteral("refreshFailed");
}

std::optional<AuthSessionInvalidation::Reason>
AuthSessionInvalidation::reasonFromRawValue(const QString& rawValue) {
    // The match is exact and case-sensitive; other text, including an empty string, gives no
    // reason instead of a default.
    if (rawValue == QLatin1String("refreshFailed")) return Reason::refreshFailed;
    return std::nullopt;
}

AuthSessionInvalidationCenter::Subscription
AuthSessionInvalidationCenter::add(Listener invalidated, std::function<void()> renewed) {
    const QUuid id = QUuid::createUuid();
    {
        const std::lock_guard lock(m_lock);
        m_continuations.emplace(id, Entry{std::move(invalidated), std::move(renewed)});
    }
    Subscription subscription;
    // Held weakly so that a subscription neither keeps the centre alive nor touches it once
    // destroyed. weak_from_this yields nothing unless a shared_ptr owns the centre, and then the
    // token could not remove its entry.
    std::weak_ptr<AuthSessionInvalidationCenter> center = weak_from_this();
    // The one-byte allocation gives the token a non-null pointer, which active() tests; the work
    // is in the deleter.
    subscription.m_token = std::shared_ptr<void>(new char, [center, id](void* mark) {
        delete static_cast<char*>(mark);
        if (const auto owner = center.lock()) {
            const std::lock_guard lock(owner->m_lock);
            owner->m_continuations.erase(id);
        }
    });
    return subscription;
}

AuthSessionInvalidationCenter::Subscription AuthSessionInvalidationCenter::listen(Listener listener) {
    return add(std::move(listener), {});
}

AuthSessionInvalidationCenter::Subscription
AuthSessionInvalidationCenter::listenRenewals(std::function<void()> listener) {
    return add({}, std::move(listener));
}

void AuthSessionInvalidationCenter::notify(const AuthSessionInvalidation& invalidation) {
    std::vector<Listener> listeners;
    {
        // std::mutex is not recursive, so a listener that subscribes or cancels would deadlock if
        // called under this lock. The copy also means that a listener cancelled after this block
        // is still called once.
        const std::lock_guard lock(m_lock);
        for (const auto& [id, entry] : m_continuations)
            if (entry.invalidated) listeners.push_back(entry.invalidated);
    }
    for (const Listener& listener : listeners)
        listener(invalidation);
}

void AuthSessionInvalidationCenter::notifyRenewed() {
    std::vector<std::function<void()>> listeners;
    {
        const std::lock_guard lock(m_lock);
        for (const auto& [id, entry] : m_continuations)
            if (entry.renewed) listeners.push_back(entry.renewed);
    }
    for (const auto& listener : listeners)
        listener();
}

int AuthSessionInvalidationCenter::listenerCount() const {
    const std::lock_guard lock(m_lock);
    return int(m_continuations.size());
}

} // namespace sorvel::api
