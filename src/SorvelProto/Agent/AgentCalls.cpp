#include "Agent/Agent.h"
#include "Agent/AgentServices.h"
#include "Agent/PersonDossier.h"
#include "Journal/Trace.h"
#include "People/People.h"
#include "People/PeopleHooks.h"
#include "Recording/RecordingState.h"
#include "Tasks/MeetingRhythm.h"

#include <QPointer>
#include <algorithm>

namespace sorvel::proto {
namespace {

// The key the conference application knows the person by: their own, else their passport's.
std::optional<QString> callKey(const Person& person, const std::map<QString, QUuid>& passports) {
    if (const auto own = People::shared().telemost(person); own && !own->isEmpty()) return own;
    for (const auto& [key, id] : passports)
        if (id == person.id) return key;
    return std::nullopt;
}

} // namespace

QString Agent::plainLine(QString text) {
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return text;
}

void Agent::callDetected() {
    m_shownPeople.clear();
    m_unknownPeers.clear();
    auto watching = watchCall(++m_callWatch);
    Trace::write(Trace::Kind::state, QStringLiteral("агент: созвон начался - смотрю, кто на связи"));
}

QCoro::Task<> Agent::watchCall(quint64 watch) {
    const QPointer<Agent> self(this);
    const Clock clock = m_parts.clock;
    lookAtCall();
    int looks = 1;
    for (;;) {
        auto waiting = clock.sleep(looks < 12 ? std::chrono::seconds(10) : std::chrono::seconds(60));
        co_await std::move(waiting);
        // A new call, a stop or a sign-out moved the number on.
        if (!self || self->m_callWatch != watch) co_return;
        self->lookAtCall();
        ++looks;
        const AgentServices& services = AgentServices::current();
        if (!(services.callBusy && services.callBusy()) && looks > 2) co_return;
    }
}

void Agent::lookAtCall() {
    const AgentServices& services = AgentServices::current();
    const QList<CallLog::Meeting> meetings = services.callMeetings ? services.callMeetings() : QList<CallLog::Meeting>();
    const QDateTime edge = services.now().addSecs(-120);
    const auto current = std::find_if(meetings.crbegin(), meetings.crend(), [&](const CallLog::Meeting& meeting) {
        return meeting.end >= edge;
    });
    if (current == meetings.crend()) return;
    const auto& passportsHook = PeopleHooks::shared().passports;
    const std::map<QString, QUuid> passports = passportsHook ? passportsHook() : std::map<QString, QUuid>();
    for (const CallLog::Peer& guest : current->guests()) {
        if (!guest.uid) continue;
        const QList<Person> people = People::shared().list();
        const auto known = std::find_if(people.cbegin(), people.cend(), [&](const Person& person) {
            return callKey(person, passports) == *guest.uid;
        });
        if (known != people.cend()) {
            show(*known);
        } else if (!m_unknownPeers.contains(*guest.uid)) {
            m_unknownPeers.insert(*guest.uid);
            Trace::write(Trace::Kind::state, QStringLiteral("агент: участник ") + plainLine(guest.uid->right(4)) +
                                                 QStringLiteral(" пока не знаком"));
        }
    }
}

QCoro::Task<> Agent::askLater(quint64 timer) {
    const QPointer<Agent> self(this);
    const Clock clock = m_parts.clock;
    auto waiting = clock.sleep(askDelay);
    co_await std::move(waiting);
    if (!self || self->m_askTimer != timer) co_return;
    const bool asked = std::any_of(self->m_cards.cbegin(), self->m_cards.cend(),
                                   [](const Card& card) { return card.kind == Card::Kind::ask; });
    if (RecordingState::shared().isRecording() && self->m_shownPeople.isEmpty() && !asked) self->askWhom();
}

void Agent::askWhom() {
    const People& store = People::shared();
    QList<AskOption> options;
    for (const MeetingRhythm::Series& series : MeetingRhythm::series(MeetingRhythm::occurrences()).mid(0, 3)) {
        if (series.regulars.isEmpty()) continue;
        QStringList names;
        QList<QUuid> ids(series.regulars.cbegin(), series.regulars.cend());
        std::sort(ids.begin(), ids.end());
        for (const QUuid& id : ids)
            if (const auto person = store.person(id)) names.append(plainLine(person->name));
        std::sort(names.begin(), names.end());
        QString title = series.project ? QStringLiteral("Планёрка ") + *series.project : QStringLiteral("Регулярная встреча");
        title += QStringLiteral(": ") + names.mid(0, 3).join(QStringLiteral(", "));
        if (names.size() > 3) title += QStringLiteral("…");
        options.append({QStringLiteral("series:") + series.id(), title, ids});
    }
    for (const QString& project : store.projects()) {
        QList<QUuid> ids;
        for (const QUuid& id : store.people(project)) {
            const auto person = store.person(id);
            if (!person || person->name != Voice::me().name) ids.append(id);
        }
        if (ids.size() >= 2)
            options.append({QStringLiteral("project:") + project,
                            QStringLiteral("Команда ") + plainLine(project) + QStringLiteral(" · ") + QString::number(ids.size()),
                            ids});
    }
    for (const Person& person : PersonDossier::recentPeople(8))
        options.append({QStringLiteral("person:") + person.id.toString(QUuid::WithoutBraces).toUpper(), plainLine(person.name),
                        {person.id}});
    askWhom(std::move(options));
}

void Agent::askWhom(QList<AskOption> options) {
    if (options.isEmpty()) return;
    if (m_askOptions != options) {
        m_askOptions = options;
        Q_EMIT askOptionsChanged();
    }
    setChosen({});
    Card card;
    card.kind = Card::Kind::ask;
    card.title = QStringLiteral("С кем сейчас встреча?");
    post(std::move(card));
    Trace::write(Trace::Kind::state,
                 QStringLiteral("агент: не понял, с кем встреча - спросил (вариантов %1)").arg(options.size()));
}

bool Agent::isChosen(const AskOption& option) const {
    return !option.people.isEmpty() &&
           std::all_of(option.people.cbegin(), option.people.cend(), [&](const QUuid& id) { return m_chosen.contains(id); });
}

void Agent::toggle(const AskOption& option) {
    QSet<QUuid> chosen = m_chosen;
    const bool ticked = isChosen(option);
    for (const QUuid& id : option.people) {
        if (ticked) chosen.remove(id);
        else chosen.insert(id);
    }
    setChosen(std::move(chosen));
    if (m_parts.toggleSound) m_parts.toggleSound();
}

void Agent::confirmWhom() {
    QList<Person> people;
    for (const QUuid& id : m_chosen)
        if (const auto person = People::shared().person(id)) people.append(*person);
    removeAskCards();
    setChosen({});
    showAll(std::move(people));
}

void Agent::setChosen(QSet<QUuid> chosen) {
    if (m_chosen == chosen) return;
    m_chosen = std::move(chosen);
    Q_EMIT chosenChanged();
}

void Agent::removeAskCards() {
    if (m_cards.removeIf([](const Card& card) { return card.kind == Card::Kind::ask; }) > 0) Q_EMIT cardsChanged();
}

} // namespace sorvel::proto
