#pragma once

#include "AdminPhase.h"
#include "AdminScreens.h"
#include "AdminSection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <exception>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The admin console: whether the server lets the signed-in account in (the overview answered),
// and what the console read after that (users, audit log, queue report), with the screens' own
// choices. The right itself is the server's: every admin call is checked there, and this state
// only mirrors what the server answered. Main thread only.
class AdminState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY isAdminChanged)
    // "idle", "checking", "ready", "denied", "failed"; and the empty block's texts for it.
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY phaseChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY phaseChanged)
    Q_PROPERTY(bool hasOverview READ hasOverview NOTIFY overviewChanged)
    // The overview screen's rows (AdminOverview::rows).
    Q_PROPERTY(QVariantList overviewRows READ overviewRows NOTIFY overviewRowsChanged)
    // [{name, title, subtitle, icon}] in the column's order.
    Q_PROPERTY(QVariantList sections READ sectionRows CONSTANT)
    Q_PROPERTY(QString section READ sectionName WRITE setSectionName NOTIFY sectionChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY sectionChanged)
    Q_PROPERTY(QString sectionSubtitle READ sectionSubtitle NOTIFY sectionChanged)
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(QString chatModel READ chatModel CONSTANT)
    Q_PROPERTY(QString summaryModel READ summaryModel CONSTANT)
    Q_PROPERTY(QString userQuery READ userQuery WRITE setUserQuery NOTIFY userQueryChanged)
    Q_PROPERTY(QString promptQuery READ promptQuery WRITE setPromptQuery NOTIFY promptQueryChanged)
    Q_PROPERTY(bool workerUp READ workerUp NOTIFY workerUpChanged)
    // The users screen's rows after the search (AdminUsers::rows).
    Q_PROPERTY(QVariantList userRows READ userRows NOTIFY userRowsChanged)
    // [{key, text}] after the search.
    Q_PROPERTY(QVariantList promptRows READ promptRows NOTIFY promptQueryChanged)
    Q_PROPERTY(QVariantList auditRows READ auditRows NOTIFY serverAuditChanged)

public:
    using Phase = AdminPhase;
    static constexpr int phaseTextLength = 90;
    static constexpr std::int64_t loadLimit = 50;
    // Set while the server's last answer to this session's check was 403.
    static inline const QString refusedKey = QStringLiteral("sorvel.proto.admin.refused");

    static AdminState& shared();
    static AdminState* create(QQmlEngine*, QJSEngine*);

    // Asks the server for the overview; on success loads the console. Never throws. A call while a
    // check waits for the overview does nothing.
    QCoro::Task<> check();
    // Users, audit log and queue report at once; each failure leaves its part empty.
    QCoro::Task<> load();
    // check() in a task of its own, as the account starts it.
    Q_INVOKABLE void startCheck();
    // The check a launch starts with the session it found: the server that refused this session
    // with 403 is not asked again at every start (a sign-in or a confirmed code asks again).
    void startLaunchCheck();
    // The admin route was shown: with nothing asked yet, or after a failure, the server is asked
    // (the empty block's hint promises as much).
    Q_INVOKABLE void routeShown();
    // Signing out: nothing of the console stays for the next person at the computer, and answers
    // still on their way are dropped.
    void forgetAccount();

    // The server does not let this account in: 401 or 403, or no session to ask with.
    static bool isRefusal(std::exception_ptr error);

    [[nodiscard]] bool isAdmin() const { return m_isAdmin; }
    [[nodiscard]] const Phase& phase() const { return m_phase; }
    [[nodiscard]] QString phaseName() const { return m_phase.name(); }
    [[nodiscard]] QString emptyTitle() const { return AdminEmpty::title(m_phase); }
    [[nodiscard]] QString emptyHint() const { return AdminEmpty::hint(m_phase); }
    [[nodiscard]] const std::optional<api::AdminOverviewResponse>& overview() const { return m_overview; }
    [[nodiscard]] bool hasOverview() const { return m_overview.has_value(); }
    [[nodiscard]] const QList<api::AdminUserResponse>& serverUsers() const { return m_serverUsers; }
    [[nodiscard]] const QList<api::AdminAuditLogResponse>& serverAudit() const { return m_serverAudit; }
    [[nodiscard]] const std::optional<api::AdminTranscriptionQueueResponse>& serverQueue() const { return m_serverQueue; }
    [[nodiscard]] AdminSection section() const { return m_section; }
    void setSection(AdminSection section);
    [[nodiscard]] QString sectionName() const { return AdminSections::name(m_section); }
    void setSectionName(const QString& name);
    [[nodiscard]] QString sectionTitle() const { return AdminSections::title(m_section); }
    [[nodiscard]] QString sectionSubtitle() const { return AdminSections::subtitle(m_section); }
    [[nodiscard]] const QString& provider() const { return m_provider; }
    void setProvider(const QString& provider);
    [[nodiscard]] QString chatModel() const { return QStringLiteral("claude-sonnet-4.5"); }
    [[nodiscard]] QString summaryModel() const { return QStringLiteral("claude-opus-4.1"); }
    [[nodiscard]] const QString& userQuery() const { return m_userQuery; }
    void setUserQuery(const QString& query);
    [[nodiscard]] const QString& promptQuery() const { return m_promptQuery; }
    void setPromptQuery(const QString& query);
    [[nodiscard]] bool workerUp() const { return m_workerUp; }
    [[nodiscard]] static const QList<AdminPrompts::Prompt>& prompts();

    [[nodiscard]] QVariantList overviewRows() const;
    [[nodiscard]] static QVariantList sectionRows();
    [[nodiscard]] QVariantList userRows() const;
    [[nodiscard]] QVariantList promptRows() const;
    [[nodiscard]] QVariantList auditRows() const;

signals:
    void isAdminChanged();
    void phaseChanged();
    void overviewChanged();
    void overviewRowsChanged();
    void serverUsersChanged();
    void serverAuditChanged();
    void serverQueueChanged();
    void sectionChanged();
    void providerChanged();
    void userQueryChanged();
    void promptQueryChanged();
    void workerUpChanged();
    void userRowsChanged();

private:
    AdminState();

    void setIsAdmin(bool isAdmin);
    void setPhase(Phase phase);
    void setOverview(std::optional<api::AdminOverviewResponse> overview);
    void setServerUsers(QList<api::AdminUserResponse> users);
    void setServerAudit(QList<api::AdminAuditLogResponse> entries);
    void setServerQueue(std::optional<api::AdminTranscriptionQueueResponse> queue);
    void empty();
    QCoro::Task<> loadFor(quint64 generation);

    bool m_isAdmin = false;
    Phase m_phase;
    std::optional<api::AdminOverviewResponse> m_overview;
    QList<api::AdminUserResponse> m_serverUsers;
    QList<api::AdminAuditLogResponse> m_serverAudit;
    std::optional<api::AdminTranscriptionQueueResponse> m_serverQueue;
    AdminSection m_section = AdminSection::overview;
    QString m_provider = QStringLiteral("OpenRouter");
    QString m_userQuery;
    QString m_promptQuery;
    bool m_workerUp = false;
    // Raised by every check and by forgetAccount(): an answer of an older one lands nowhere.
    quint64 m_generation = 0;
};

} // namespace sorvel::proto
