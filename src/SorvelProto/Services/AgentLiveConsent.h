#pragma once

#include "Services/AgentPrivacyScope.h"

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

// One open question to the user about the live session.
struct AgentLiveConsentRequest {
    QUuid id;
    QUuid sessionID;

    friend bool operator==(const AgentLiveConsentRequest&, const AgentLiveConsentRequest&) = default;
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

// The per-session permission for the cloud assistant to read the live conversation. Any start or
// stop of a live source rotates the session, which drops the grant and any open request; a grant
// carries a random token, so a scope made under an earlier grant of the same session goes stale
// too. Main thread only.
class AgentLiveConsent : public QObject {
    Q_OBJECT
    // A grant exists for the current session.
    Q_PROPERTY(bool isAllowed READ isAllowed NOTIFY changed)
    Q_PROPERTY(bool hasActiveSession READ hasActiveSession NOTIFY changed)
    Q_PROPERTY(bool hasPendingRequest READ hasPendingRequest NOTIFY changed)

public:
    struct Grant {
        QUuid sessionID;
        QUuid token;
        friend bool operator==(const Grant&, const Grant&) = default;
    };

    explicit AgentLiveConsent(QObject* parent = nullptr);
    static AgentLiveConsent& shared();

    // A live source started; a new one rotates the session.
    void begin(const AgentLiveSource& source);
    // A live source stopped; one that was there rotates the session.
    void end(const AgentLiveSource& source);

    // Opens a request for the current session; none while one is open or without a session.
    std::optional<AgentLiveConsentRequest> request();
    // The user's answer to the pending request; false (and nothing changed) for a stale one.
    bool allow(const AgentLiveConsentRequest& request);
    bool cancel(const AgentLiveConsentRequest& request);
    // Drops the pending request and the grant; says whether access was allowed just before.
    bool revoke();
    // Whether a turn's scope still holds right now.
    [[nodiscard]] bool validates(const AgentPrivacyScope& scope) const;
    // The panel's button: the assistant withdraws its access and says so.
    Q_INVOKABLE void withdraw();

    [[nodiscard]] const QList<AgentLiveSource>& activeSources() const { return m_sources; }
    [[nodiscard]] const QList<AgentLiveSource>& sources() const { return m_sources; }
    [[nodiscard]] bool contains(const AgentLiveSource& source) const { return m_sources.contains(source); }
    [[nodiscard]] const std::optional<QUuid>& sessionID() const { return m_session; }
    [[nodiscard]] const std::optional<QUuid>& session() const { return m_session; }
    [[nodiscard]] const std::optional<AgentLiveConsentRequest>& pending() const { return m_pending; }
    [[nodiscard]] bool hasActiveSession() const { return m_session.has_value() && !m_sources.isEmpty(); }
    [[nodiscard]] bool hasPendingRequest() const { return m_pending.has_value(); }
    [[nodiscard]] bool isAllowed() const { return m_grant && m_session && m_grant->sessionID == *m_session; }
    [[nodiscard]] AgentPrivacyScope scope() const;

Q_SIGNALS:
    // Every begin and end, whether or not the set changed.
    void activeSourcesChanged();
    // Only on a real change of the value.
    void sessionIDChanged();
    void pendingChanged();
    void grantChanged();
    // Any of the three above: the derived properties may have moved.
    void changed();

private:
    void rotate();
    void setSession(std::optional<QUuid> session);
    void setPending(std::optional<AgentLiveConsentRequest> pending);
    void setGrant(std::optional<Grant> grant);

    QList<AgentLiveSource> m_sources;
    std::optional<QUuid> m_session;
    std::optional<AgentLiveConsentRequest> m_pending;
    std::optional<Grant> m_grant;
};

} // namespace sorvel::proto
