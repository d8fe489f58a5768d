#include "SorvelProto/Link/LinkSettingsState.h"

#include "Services/Preferences.h"

namespace sorvel::proto {

LinkSettingsState::LinkSettingsState(QObject* parent)
    : QObject(parent) {}

void LinkSettingsState::setLink(Link* link) {
    if (link == m_link) return;
    if (m_link) disconnect(m_link, nullptr, this, nullptr);
    m_link = link;
    if (m_link) {
        for (auto signal : {&Link::stateChanged, &Link::lastChanged, &Link::codeChanged})
            connect(m_link, signal, this, &LinkSettingsState::linkStateChanged);
    }
    Q_EMIT linkChanged();
    Q_EMIT linkStateChanged();
}

void LinkSettingsState::setOn(bool on) {
    if (on == m_on) return;
    m_on = on;
    Q_EMIT onChanged();
    if (m_link) m_link->setIsOn(on);
    Q_EMIT linkStateChanged();
}

void LinkSettingsState::show() {
    setOn(Preferences::flag(QStringLiteral("sorvel.proto.link.on"), false));
}

void LinkSettingsState::newCode() {
    if (m_link) m_link->newCode();
}

QString LinkSettingsState::stateLine() const {
    if (!m_link) return Link::stateLine(Link::State::off, {}, {});
    return Link::stateLine(m_link->state(), m_link->failure(), m_link->publishedName());
}

QString LinkSettingsState::code() const {
    return m_link && m_on ? m_link->code() : QString();
}

QString LinkSettingsState::last() const {
    return m_link ? m_link->last() : QString();
}

bool LinkSettingsState::showsLast() const {
    return m_on && !last().isEmpty();
}

} // namespace sorvel::proto
