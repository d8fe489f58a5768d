#include "Agent/Agent.h"

namespace sorvel::proto {

QString Agent::Card::clock() const {
    return at.toString(QStringLiteral("HH:mm"));
}

Agent::Agent(QObject* parent)
    : QObject(parent) {}

Agent& Agent::shared() {
    // Lives as long as the application.
    static Agent* agent = new Agent;
    return *agent;
}

void Agent::post(Card card, bool quiet) {
    const QUuid id = card.id;
    m_cards.append(std::move(card));
    Q_EMIT cardsChanged();
    Q_EMIT posted(id, quiet);
}

void Agent::dismiss(const QUuid& id) {
    if (m_cards.removeIf([&](const Card& card) { return card.id == id; }) > 0) Q_EMIT cardsChanged();
}

} // namespace sorvel::proto
