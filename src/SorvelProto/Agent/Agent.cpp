/*
 * Keeps the feed of cards and decides how loudly a new one arrives: append() just adds it, post()
 * can put an unread count, a peek, a notice and a sound on top. fillHooks() lets the widget, the
 * recorder, the account and the summary code reach the shared feed through plain functions.
 * Waiting coroutines are not cancelled directly: a counter is raised, and a task that finds its
 * own number outdated changes nothing.
 */
#include "Agent/Agent.h"

#include "Account/AccountServices.h"
#include "Services/AgentLiveConsent.h"
#include "Agent/AgentRuntime.h"
#include "Chats/ChatState.h"
#include "Notices/NoticeCenter.h"
#include "Playback/Sound.h"
#include "Processing/RecordMarks.h"
#include "Recording/RecordingHooks.h"
#include "Services/ShellHooks.h"
#include "Summary/SummaryHooks.h"

#include <QGuiApplication>
#include <QPointer>

namespace sorvel::proto {

QString Agent::Card::clock() const {
    return at.toString(QStringLiteral("HH:mm"));
}

// panelVisible stays unset here, and post() reads an unset one as a closed panel, so loud posts
// count as unread until parts with that function are set.
Agent::Parts Agent::Parts::live() {
    Parts parts;
    parts.clock = Clock::monotonic();
    parts.notice = [](NoticeKind kind, const QString& title, const QString& detail) {
        NoticeCenter::shared().post(kind, title, detail);
    };
    parts.postSound = [] { Sound::ready.play(); };
    parts.markSound = [] { Sound::mark.tap(); };
    parts.answerSound = [] { Sound::expand.tap(); };
    parts.toggleSound = [] { Sound::tab.tap(); };
    return parts;
}

Agent::Agent(QObject* parent)
    : QObject(parent)
    , m_parts(Parts::live()) {
    connect(this, &Agent::applicationBecameActive, this, &Agent::dayStarted);
}

Agent& Agent::shared() {
    // Lives as long as the application.
    static Agent* agent = new Agent;
    return *agent;
}

// Meant to be called once: a second call would merely replace the hooks, but it would add another
// connection to the application, and each activation would then be announced twice.
void Agent::fillHooks() {
    AgentHooks& hooks = AgentHooks::shared();
    hooks.peekTitle = [] {
        const auto& peek = Agent::shared().peek();
        return peek ? std::optional(peek->title) : std::nullopt;
    };
    hooks.unread = [] { return Agent::shared().unread(); };
    hooks.markSeen = [] { Agent::shared().markSeen(); };
    hooks.liveSessionChanged = [] { Agent::shared().liveSessionChanged(); };
    hooks.revokeLiveContextAccess = [](bool notify) { Agent::shared().revokeLiveContextAccess(notify); };
    RecordingHooks& recording = RecordingHooks::shared();
    recording.noteMark = [](int second) { Agent::shared().noteMark(second); };
    recording.agentLiveSessionChanged = [] { Agent::shared().liveSessionChanged(); };
    recording.agentRecordingStarted = [] { Agent::shared().recordingStarted(); };
    recording.agentRecordingStopped = [] { Agent::shared().recordingStopped(); };
    ShellHooks::shared().morningBrief = [] { Agent::shared().dayStarted(); };
    AccountHooks::shared().forgetAgent = [] { Agent::shared().forgetAccount(); };
    // The application object must exist by now and be a QGuiApplication; otherwise the cast gives
    // null and activations are not followed.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, &shared(), [](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) Q_EMIT Agent::shared().applicationBecameActive();
        });
    SummaryHooks::shared().summaryReady = [](int item, const QString& title, const QStringList& decisions,
                                             const QStringList& points, const QList<SummaryAction>& actions,
                                             const QList<Voice>& voices) {
        Agent::shared().summaryReady(item, title, decisions, points, actions, voices);
    };
}

void Agent::append(Card card) {
    // With 20 cards in the feed, the 21st pushes out the oldest, and both changes go out as one
    // cardsChanged.
    m_cards.append(std::move(card));
    while (m_cards.size() > limit) m_cards.removeFirst();
    Q_EMIT cardsChanged();
}

void Agent::post(Card card, bool quiet) {
    // Copied first, because append() takes the card over while the peek and the notice still need
    // it.
    const Card posted = card;
    append(std::move(card));
    if (quiet) return;
    if (!(m_parts.panelVisible && m_parts.panelVisible())) {
        setUnread(m_unread + 1);
        // Card A takes ticket 1 at 0 s and card B ticket 2 at 3 s: A's timer at 4.5 s sees 2 and
        // leaves B showing, and B's own timer clears it at 7.5 s.
        const quint64 ticket = ++m_peekTicket;
        setPeek(posted);
        auto clearing = clearPeekLater(ticket);
    }
    using Kind = Card::Kind;
    if (posted.kind != Kind::mark && posted.kind != Kind::shot && posted.kind != Kind::status && m_parts.notice) {
        // A subtitle that is set wins even when it is empty; the first line stands in only when
        // there is none.
        const QString detail = posted.subtitle.value_or(posted.lines.isEmpty() ? QString() : posted.lines.first().text);
        m_parts.notice(posted.kind == Kind::post ? NoticeKind::summary : NoticeKind::reminder, posted.title, detail);
    }
    if (m_parts.postSound) m_parts.postSound();
}

QCoro::Task<> Agent::clearPeekLater(quint64 ticket) {
    // The feed may be gone when the wait ends, so the clock is copied beforehand and members are
    // reached only through the guarded pointer afterwards.
    const QPointer<Agent> self(this);
    const Clock clock = m_parts.clock;
    auto waiting = clock.sleep(peekTime);
    co_await std::move(waiting);
    // An older timer never clears a newer bubble.
    if (self && self->m_peekTicket == ticket) self->setPeek(std::nullopt);
}

void Agent::markSeen() {
    setUnread(0);
    setPeek(std::nullopt);
}

void Agent::dismiss(const QUuid& id) {
    if (m_cards.removeIf([&](const Card& card) { return card.id == id; }) > 0) Q_EMIT cardsChanged();
}

// Goes through append() rather than post(), so a mark raises no unread count, peek or notice and
// has its own tap instead of the post sound.
void Agent::noteMark(int second) {
    Card card;
    card.kind = Card::Kind::mark;
    card.title = QStringLiteral("Важное на ") + RecordMarks::clock(second);
    card.subtitle = QStringLiteral("вернёшься к этому месту в расшифровке");
    append(std::move(card));
    if (m_parts.markSound) m_parts.markSound();
}

void Agent::forgetAccount() {
    // A question still running drops its result when it ends.
    ++m_questionSerial;
    AgentRuntime::shared().cancel();
    // Has to come before setAsking(false), which clears the flag this condition reads.
    if (m_asking && m_usesMemoryChat) ChatState::shared().cancelQuestion();
    setAsking(false);
    // The call watch and the ask timer end at their next look.
    ++m_callWatch;
    ++m_askTimer;
    m_shownPeople.clear();
    m_unknownPeers.clear();
    setChosen({});
    if (!m_askOptions.isEmpty()) {
        m_askOptions.clear();
        Q_EMIT askOptionsChanged();
    }
    setContext(std::nullopt);
    setHistory({});
    m_cards.clear();
    Q_EMIT cardsChanged();
    setUnread(0);
    // Makes a peek timer still waiting outdated, so it cannot clear a peek posted after the
    // sign-out.
    ++m_peekTicket;
    setPeek(std::nullopt);
}

void Agent::setUnread(int unread) {
    if (m_unread == unread) return;
    m_unread = unread;
    Q_EMIT unreadChanged();
}

void Agent::setPeek(std::optional<Card> peek) {
    m_peek = std::move(peek);
    // The peek notifies on every assignment, as the cards do.
    Q_EMIT peekChanged();
}

} // namespace sorvel::proto
