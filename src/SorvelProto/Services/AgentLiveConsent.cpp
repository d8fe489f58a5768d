/*
 * Keeps the live sources, the session they share and, on top of it, at most one pending request
 * and one grant. begin() and end() change the sources and replace the session; request() followed
 * by allow() turns an open question into a grant. scope() copies the grant's ids into a turn's
 * scope, and validates() later compares them with the current state. Session, request and grant
 * are written through the three setters, which signal only when the value differs.
 */
#include "SorvelProto/Services/AgentLiveConsent.h"

namespace sorvel::proto {

AgentHooks& AgentHooks::shared() {
    static AgentHooks hooks;
    return hooks;
}

AgentLiveConsent::AgentLiveConsent(QObject* parent)
    : QObject(parent) {}

AgentLiveConsent& AgentLiveConsent::shared() {
    // Lives as long as the application.
    static AgentLiveConsent* consent = new AgentLiveConsent;
    return *consent;
}

void AgentLiveConsent::begin(const AgentLiveSource& source) {
    const bool added = !m_sources.contains(source);
    if (added) m_sources.append(source);
    Q_EMIT activeSourcesChanged();
    if (added) rotate();
}

void AgentLiveConsent::end(const AgentLiveSource& source) {
    const bool removed = m_sources.removeOne(source);
    Q_EMIT activeSourcesChanged();
    if (removed) rotate();
}

void AgentLiveConsent::rotate() {
    // Request and grant go before the session, so listeners to sessionIDChanged find the old
    // permissions already gone.
    setPending(std::nullopt);
    setGrant(std::nullopt);
    setSession(m_sources.isEmpty() ? std::nullopt : std::optional(QUuid::createUuid()));
}

std::optional<AgentLiveConsentRequest> AgentLiveConsent::request() {
    // An existing grant does not block a new request; allowing that one replaces the token.
    if (m_pending || !m_session || m_sources.isEmpty()) return std::nullopt;
    const AgentLiveConsentRequest request{QUuid::createUuid(), *m_session};
    setPending(request);
    return request;
}

bool AgentLiveConsent::allow(const AgentLiveConsentRequest& request) {
    if (!m_pending || *m_pending != request) return false;
    if (!m_session || request.sessionID != *m_session) return false;
    if (m_sources.isEmpty()) return false;
    // The argument may refer to m_pending itself, through pending(), so its session id is read
    // before that value is reset.
    setGrant(Grant{request.sessionID, QUuid::createUuid()});
    setPending(std::nullopt);
    return true;
}

bool AgentLiveConsent::cancel(const AgentLiveConsentRequest& request) {
    if (!m_pending || *m_pending != request) return false;
    if (!m_session || request.sessionID != *m_session) return false;
    setPending(std::nullopt);
    return true;
}

bool AgentLiveConsent::revoke() {
    // Taken before the clearing, after which it would be false.
    const bool wasAllowed = isAllowed();
    setPending(std::nullopt);
    setGrant(std::nullopt);
    return wasAllowed;
}

bool AgentLiveConsent::validates(const AgentPrivacyScope& scope) const {
    // A scope without a live part holds whatever the consent state, even with no session.
    if (!scope.live) return true;
    return m_grant && !m_sources.isEmpty() && m_session && *m_session == scope.live->sessionID &&
           m_grant->sessionID == scope.live->sessionID && m_grant->token == scope.live->token;
}

AgentPrivacyScope AgentLiveConsent::scope() const {
    if (!isAllowed()) return AgentPrivacyScope::base();
    return AgentPrivacyScope::makeLive(m_grant->sessionID, m_grant->token);
}

void AgentLiveConsent::withdraw() {
    // With the hook filled, this object changes nothing itself. The local variable hides the
    // method of the same name, hence this-> below.
    if (const auto& revoke = AgentHooks::shared().revokeLiveContextAccess)
        revoke(true);
    else
        this->revoke();
}

void AgentLiveConsent::setSession(std::optional<QUuid> session) {
    if (m_session == session) return;
    m_session = std::move(session);
    Q_EMIT sessionIDChanged();
    Q_EMIT changed();
}

void AgentLiveConsent::setPending(std::optional<AgentLiveConsentRequest> pending) {
    if (m_pending == pending) return;
    m_pending = std::move(pending);
    Q_EMIT pendingChanged();
    Q_EMIT changed();
}

void AgentLiveConsent::setGrant(std::optional<Grant> grant) {
    if (m_grant == grant) return;
    m_grant = std::move(grant);
    Q_EMIT grantChanged();
    Q_EMIT changed();
}

} // namespace sorvel::proto
