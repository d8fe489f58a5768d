#include "SorvelProto/Agent/AgentLiveConsent.h"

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
    if (m_sources.contains(source)) return;
    m_sources.append(source);
    newSession();
}

void AgentLiveConsent::end(const AgentLiveSource& source) {
    if (!m_sources.removeOne(source)) return;
    newSession();
}

void AgentLiveConsent::newSession() {
    const bool wasAllowed = isAllowed();
    m_session = m_sources.isEmpty() ? std::nullopt : std::optional(QUuid::createUuid());
    m_pending.reset();
    m_granted.reset();
    if (wasAllowed) Q_EMIT changed();
}

void AgentLiveConsent::request() {
    m_pending = m_session;
}

void AgentLiveConsent::grant() {
    if (!m_session) return;
    const bool wasAllowed = isAllowed();
    m_pending.reset();
    m_granted = m_session;
    if (!wasAllowed) Q_EMIT changed();
}

void AgentLiveConsent::revoke() {
    const bool wasAllowed = isAllowed();
    m_pending.reset();
    m_granted.reset();
    if (wasAllowed) Q_EMIT changed();
}

void AgentLiveConsent::withdraw() {
    if (const auto& revoke = AgentHooks::shared().revokeLiveContextAccess)
        revoke(true);
    else
        this->revoke();
}

} // namespace sorvel::proto
