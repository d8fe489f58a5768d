#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace sorvel::proto {

// A live conversation the assistant may be allowed to read.
struct AgentLiveSource {
    enum class Kind { recording, captions };
    Kind kind = Kind::recording;
    // The session's identifier.
    QString id;

    friend bool operator==(const AgentLiveSource&, const AgentLiveSource&) = default;
};

// What the assistant must be told about the live conversation. Each hook is empty (does nothing)
// until the assistant fills it; all are called on the main thread.
struct AgentHooks {
    // Agent.shared.liveSessionChanged(): drop the live history and the consent cards.
    std::function<void()> liveSessionChanged;
    // Agent.shared.revokeLiveContextAccess(notify:); until it is filled, withdrawing access
    // only drops the grant.
    std::function<void(bool notify)> revokeLiveContextAccess;
    // Agent.shared.peek: the title of the card shown as a peek; none until the assistant exists.
    std::function<std::optional<QString>()> peekTitle;
    // Agent.shared.unread: the cards the user has not seen; 0 until the assistant exists.
    std::function<int()> unread;
    // Agent.markSeen(): clears the unread count and the peek; nothing until the assistant exists.
    std::function<void()> markSeen;

    static AgentHooks& shared();
};

// The per-session permission for the assistant to read the live conversation: the live
// sources, the consent session they make, a pending request and a grant. A source that comes or
// goes starts a new consent session, which drops any grant. Main thread only.
class AgentLiveConsent : public QObject {
    Q_OBJECT
    // A grant exists for the current consent session.
    Q_PROPERTY(bool isAllowed READ isAllowed NOTIFY changed)

public:
    explicit AgentLiveConsent(QObject* parent = nullptr);
    static AgentLiveConsent& shared();

    // Adds the source; a new one starts a new consent session.
    void begin(const AgentLiveSource& source);
    // Removes the source; one that was there starts a new consent session (none when no source
    // remains).
    void end(const AgentLiveSource& source);
    // The assistant asks for access to the current session, and the user gives it.
    void request();
    void grant();
    // Clears the pending request and the grant.
    void revoke();
    // The panel's button: the assistant withdraws its access and says so.
    Q_INVOKABLE void withdraw();

    [[nodiscard]] bool isAllowed() const { return m_session && m_granted == m_session; }
    [[nodiscard]] const QList<AgentLiveSource>& sources() const { return m_sources; }
    [[nodiscard]] bool contains(const AgentLiveSource& source) const { return m_sources.contains(source); }
    [[nodiscard]] const std::optional<QUuid>& session() const { return m_session; }
    [[nodiscard]] bool hasPendingRequest() const { return m_pending.has_value() && m_pending == m_session; }

Q_SIGNALS:
    void changed();

private:
    void newSession();

    QList<AgentLiveSource> m_sources;
    std::optional<QUuid> m_session;
    std::optional<QUuid> m_pending;
    std::optional<QUuid> m_granted;
};

} // namespace sorvel::proto
