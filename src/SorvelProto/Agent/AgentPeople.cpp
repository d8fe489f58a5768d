/*
 * Builds and posts the agent's person cards. show posts a full card for one person, unless the id
 * is already in m_shownPeople. showAll uses show for up to three people and folds a larger group
 * into one summary card whose buttons open the full ones. personCard takes roles from People and
 * the rest of its facts from a PersonDossier.
 */
#include "Agent/Agent.h"
#include "Agent/PersonDossier.h"
#include "Design/Cal.h"
#include "People/People.h"
#include "People/SpeakerRoster.h"
#include "Services/RootStateHooks.h"
#include "Services/ShellHooks.h"

#include <QPointer>

namespace sorvel::proto {

Agent::Card Agent::personCard(const Person& person) {
    const PersonDossier dossier = PersonDossier::build(person);
    QStringList parts;
    const QList<PersonRole> roles = People::shared().roles(person);
    if (!roles.isEmpty()) {
        QString role = roles.first().title;
        if (!roles.first().project.isEmpty()) role += QStringLiteral(" · ") + roles.first().project;
        parts.append(role);
    }
    if (const auto line = SpeakerRoster::meetingsLine(dossier.meetings, dossier.lastDate)) parts.append(*line);
    Card card;
    card.kind = Card::Kind::person;
    card.title = plainLine(person.name);
    // With neither a role nor a meetings line the subtitle stays unset instead of becoming an
    // empty string.
    if (!parts.isEmpty()) card.subtitle = parts.join(QStringLiteral(" · "));
    card.lines = dossier.lines(Cal::startOfDay(Cal::clock()()));
    if (const auto item = dossier.lastItem)
        card.actions = {{QUuid::createUuid(), QStringLiteral("Прошлая встреча"),
                         [item = *item] { callHook(RootStateHooks::shared().openItem, item, Filter::all); }}};
    return card;
}

void Agent::show(const Person& person) {
    if (m_shownPeople.contains(person.id)) return;
    m_shownPeople.insert(person.id);
    // A shown person settles a pending ask card, so it is removed; the signal is sent here only if
    // one was there.
    if (m_cards.removeIf([](const Card& card) { return card.kind == Card::Kind::ask; }) > 0) Q_EMIT cardsChanged();
    post(personCard(person));
}

void Agent::showAll(QList<Person> people) {
    // Sorts its own copy; people with equal names keep their incoming order.
    std::stable_sort(people.begin(), people.end(), [](const Person& a, const Person& b) { return a.name < b.name; });
    if (people.isEmpty()) return;
    if (people.size() <= 3) {
        for (const Person& person : people) show(person);
        return;
    }
    QStringList names;
    for (const Person& person : people) {
        // Marks the whole group as shown, so a later show for one of them adds no second card.
        m_shownPeople.insert(person.id);
        names.append(plainLine(person.name));
    }
    QList<Line> lines;
    // The title and subtitle cover the whole group, but just the first six are looked up for tasks
    // and the first eight get buttons. A person's own task goes before the user's; someone with
    // neither adds no line.
    for (const Person& person : people.mid(0, 6)) {
        const PersonDossier dossier = PersonDossier::build(person);
        if (!dossier.theirs.isEmpty()) {
            const PersonDossier::Task& task = dossier.theirs.first();
            lines.append({QUuid::createUuid(),
                          person.name + QStringLiteral(", задача по разбору ") + task.when + QStringLiteral(": ") + task.text,
                          task.late});
        } else if (!dossier.mine.isEmpty()) {
            const PersonDossier::Task& task = dossier.mine.first();
            lines.append({QUuid::createUuid(),
                          QStringLiteral("Твоя задача по разбору ") + task.when + QStringLiteral(", где был ") + person.name +
                              QStringLiteral(": ") + task.text,
                          task.late});
        }
    }
    if (lines.isEmpty()) lines.append({QUuid::createUuid(), QStringLiteral("Открытых задач по разборам ни с кем нет"), false});
    const QPointer<Agent> self(this);
    Card card;
    card.kind = Card::Kind::person;
    card.title = QStringLiteral("На встрече: ") + QString::number(people.size());
    card.subtitle = names.join(QStringLiteral(", "));
    card.lines = std::move(lines);
    for (const Person& person : people.mid(0, 8))
        card.actions.append({QUuid::createUuid(), person.name, [self, person] {
                                 if (!self) return;
                                 // show returns early for a marked id, so the mark set above must
                                 // be lifted first.
                                 self->m_shownPeople.remove(person.id);
                                 self->show(person);
                             }});
    post(std::move(card));
}

} // namespace sorvel::proto
