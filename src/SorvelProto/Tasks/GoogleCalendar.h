#pragma once

#include "Platform/Calendars/RemoteCalendar.h"
#include "Platform/Calendars/SystemEvent.h"
#include "SorvelProto/Tasks/LoopbackOAuth.h"
#include "SorvelStorage/SorvelError.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::api {
class KeychainTokenStore;
}

namespace sorvel::proto {

using platform::RemoteCalendar;
using platform::SystemEvent;

// One Google account read only: signed in through the browser and the loopback listener, its
// refresh token in the keyring, the access token in memory, its calendars and the ones muted in
// the defaults. Main thread.
class GoogleCalendar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    // A refresh token is kept; read from the keyring off the main thread.
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString failure READ failureText NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    // Whether a client identifier is built in or set: without one the sign-in cannot open.
    Q_PROPERTY(bool hasClient READ hasClient NOTIFY changed)
    Q_PROPERTY(QVariantList calendars READ calendarsForViews NOTIFY changed)

public:
    class Failure final : public SorvelError {
    public:
        enum class Kind { server, noToken, notConnected };
        explicit Failure(Kind kind, QString text = {})
            : m_kind(kind)
            , m_text(std::move(text)) {}
        [[nodiscard]] Kind kind() const { return m_kind; }
        [[nodiscard]] QString typeName() const override {
            return QStringLiteral("SorvelProto.GoogleCalendar.Failure");
        }
        [[nodiscard]] QString userText() const override;

    private:
        Kind m_kind;
        QString m_text;
    };

    struct Client {
        std::shared_ptr<api::KeychainTokenStore> keychain;
        LoopbackOAuth::Client oauth;
        std::function<void()> toggled;
        std::function<QDateTime()> now;
        static Client live();
    };

    static inline const QString emailKey = QStringLiteral("sorvel.proto.google.email");
    static inline const QString calendarsKey = QStringLiteral("sorvel.proto.google.calendars");
    static inline const QString mutedKey = QStringLiteral("sorvel.proto.google.muted");
    static inline const QString authKey = QStringLiteral("sorvel.proto.google.auth");
    static inline const QString tokenKey = QStringLiteral("sorvel.proto.google.token");
    static inline const QString apiKey = QStringLiteral("sorvel.proto.google.api");
    static inline const QString readingFailure =
        QStringLiteral("Не удалось прочитать встречи. Возможно, доступ отозван - подключись заново");

    explicit GoogleCalendar(Client client, QObject* parent = nullptr);
    ~GoogleCalendar() override;
    static GoogleCalendar& shared();
    static GoogleCalendar* create(QQmlEngine*, QJSEngine*);
    void setClient(Client client);

    [[nodiscard]] bool connecting() const { return m_connecting; }
    [[nodiscard]] bool connected() const { return m_hasToken; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] QString failureText() const { return m_failure.value_or(QString()); }
    [[nodiscard]] QString email() const;
    [[nodiscard]] bool hasClient() const;
    [[nodiscard]] const QList<RemoteCalendar>& calendars() const { return m_calendars; }
    [[nodiscard]] QVariantList calendarsForViews() const;
    [[nodiscard]] QStringList muted() const;

    Q_INVOKABLE void connect();
    Q_INVOKABLE void disconnect();
    Q_INVOKABLE void restore();
    Q_INVOKABLE void toggle(const QString& id);
    QCoro::Task<QList<SystemEvent>> events(QDateTime day);

    // One item of the events list; nothing for an all-day event or one without a readable start.
    static std::optional<SystemEvent> event(const QJsonObject& item);
    static QString message(const std::exception_ptr& error);
    // The address of one of Google's services from the calendar keys: https, or loopback http in
    // test builds only.
    static std::optional<QUrl> host(const QString& key, const QString& fallback);

Q_SIGNALS:
    void changed();
    void failureChanged();

private:
    QCoro::Task<> attempt();
    QCoro::Task<> exchange(QString code);
    QCoro::Task<QString> freshAccessToken();
    QCoro::Task<QJsonObject> get(QUrl address);
    QCoro::Task<> loadCalendars();
    void takeToken(const QJsonObject& answer);
    void setFailure(std::optional<QString> failure);
    QList<std::pair<QString, QString>> withSecret(QList<std::pair<QString, QString>> fields) const;

    Client m_client;
    std::unique_ptr<LoopbackOAuth> m_oauth;
    std::optional<QString> m_accessToken;
    QDateTime m_accessExpires;
    QString m_redirect;
    QString m_verifier;
    bool m_connecting = false;
    bool m_hasToken = false;
    std::optional<QString> m_failure;
    QList<RemoteCalendar> m_calendars;
    std::shared_ptr<bool> m_gone = std::make_shared<bool>(false);
};

} // namespace sorvel::proto
