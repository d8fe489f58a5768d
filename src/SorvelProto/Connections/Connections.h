#pragma once

#include "ConnectionsRecords.h"
#include "SorvelAPI/APIClient.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <set>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// What the store takes from the rest of the application; tests replace members.
struct ConnectionsServices {
    std::function<api::APIClient()> client;
    // The computer's name as the system shows it; empty when none.
    std::function<QString()> computerName;
    std::function<QDateTime()> now;

    static ConnectionsServices live();
    static ConnectionsServices& current();
};

// The account's connections between the memory server and outside AI assistants: the list the
// server keeps, a connection by a read-only key written into the assistant's own file or by a
// signed-in browser, the memory server's address, and revocation. Main thread only; a reply that
// comes after forgetAccount leaves the next account's state alone.
// In QML it is ConnectionsStore: the name Connections is Qt Quick's own element.
class Connections : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConnectionsStore)
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY viewChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString failure READ failureText NOTIFY failureChanged)
    // "проверено …", empty before the first successful load.
    Q_PROPERTY(QString checkedLabel READ checkedLabel NOTIFY viewChanged)
    // [{raw, title, detail, busy, connected, statusText, statusTone}] for Claude Code, Codex and
    // Cursor where they are found on this computer, in that order.
    Q_PROPERTY(QVariantList localRows READ localRows NOTIFY viewChanged)
    // [{id, title, detail, statusText, statusTone}] for the active connections, in the server's order.
    Q_PROPERTY(QVariantList connectionRows READ connectionRows NOTIFY viewChanged)
    // "failure", "list", "empty" or "asking".
    Q_PROPERTY(QString content READ content NOTIFY viewChanged)

public:
    static inline const QString deviceKey = QStringLiteral("sorvel.proto.connections.device");

    static Connections& shared();
    static Connections* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] const QList<ConnectionItem>& items() const { return m_items; }
    [[nodiscard]] const QString& endpoint() const { return m_endpoint; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] QString failureText() const { return m_failure.value_or(QString()); }
    [[nodiscard]] const std::optional<QDateTime>& checkedAt() const { return m_checkedAt; }
    [[nodiscard]] const std::set<Assistant>& busy() const { return m_busy; }

    [[nodiscard]] QList<ConnectionItem> active() const;
    // This computer's live key connection of the assistant, the first in the server's order.
    [[nodiscard]] std::optional<ConnectionItem> key(Assistant assistant) const;

    Q_INVOKABLE void load();
    void connect(Assistant assistant);
    Q_INVOKABLE void copyEndpoint();
    void revoke(const ConnectionItem& item);
    void forgetAccount();

    // From the page, by raw value and by id.
    Q_INVOKABLE void connectAssistant(const QString& raw);
    Q_INVOKABLE void revokeConnection(const QString& id);
    // "Войти" of the signed-out block: local-only work ends and the sign-in screen opens.
    Q_INVOKABLE void signIn();

    // A lower-case UUID kept in the standard defaults, made when missing or not a UUID.
    static QString deviceID();
    static bool isThisMac(const ConnectionItem& item);
    // A short user text for any failure.
    static QString words(std::exception_ptr error);
    // Whether a link from the server may go to the browser: https with a host and no user info
    // (and loopback http in the test build).
    static bool opensInBrowser(const QUrl& url);

    [[nodiscard]] bool signedIn() const;
    [[nodiscard]] QString checkedLabel() const;
    [[nodiscard]] QVariantList localRows() const;
    [[nodiscard]] QVariantList connectionRows() const;
    [[nodiscard]] QString content() const;

    // The tasks in flight, for tests to wait on.
    [[nodiscard]] int running() const { return m_running; }

Q_SIGNALS:
    void itemsChanged();
    void endpointChanged();
    void loadingChanged();
    void loadedChanged();
    void failureChanged();
    void checkedAtChanged();
    void busyChanged();
    // Anything a row or block of the page reads.
    void viewChanged();

private:
    Connections();

    void connectByKey(Assistant assistant);
    void connectInBrowser(Assistant assistant);
    QCoro::Task<> runLoad(QUuid generation);
    QCoro::Task<> runKey(Assistant assistant, QString path, QUuid generation);
    QCoro::Task<> runBrowser(Assistant assistant, QUuid generation);
    QCoro::Task<> runRevoke(ConnectionItem item, QUuid generation);

    void setItems(QList<ConnectionItem> items);
    void setEndpoint(const QString& endpoint);
    void setLoading(bool loading);
    void setLoaded(bool loaded);
    void setFailure(std::optional<QString> failure);
    void setCheckedAt(std::optional<QDateTime> checkedAt);
    void setBusy(Assistant assistant, bool busy);
    // Leaves busy when the same account still owns the attempt.
    void leave(Assistant assistant, QUuid generation);

    QList<ConnectionItem> m_items;
    QString m_endpoint;
    bool m_loading = false;
    bool m_loaded = false;
    std::optional<QString> m_failure;
    std::optional<QDateTime> m_checkedAt;
    std::set<Assistant> m_busy;
    QUuid m_session = QUuid::createUuid();
    int m_running = 0;
};

} // namespace sorvel::proto
