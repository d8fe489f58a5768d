#pragma once

#include "Platform/Calendars/RemoteCalendar.h"
#include "Platform/Calendars/SystemEvent.h"
#include "Platform/Calendars/VdirCalendars.h"
#include "SorvelStorage/SorvelError.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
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

// The calendars of a Yandex account over CalDAV: connected with the login and an application
// password (kept in the keyring), its calendar list in the defaults, a day's events read calendar
// after calendar, task events put and deleted. Main thread.
class YandexCalendar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    // The last failed attempt's text; empty when there is none.
    Q_PROPERTY(QString failure READ failureText NOTIFY changed)
    Q_PROPERTY(QString login READ login WRITE setLogin NOTIFY changed)
    // [{id, title, on}] in the server's order.
    Q_PROPERTY(QVariantList calendars READ calendarsForViews NOTIFY changed)

public:
    class Failure final : public SorvelError {
    public:
        enum class Kind { server, badRequest, wrongPassword, noCalendars, noCalendarToWrite };
        explicit Failure(Kind kind, int status = 0)
            : m_kind(kind)
            , m_status(status) {}
        [[nodiscard]] Kind kind() const { return m_kind; }
        [[nodiscard]] int status() const { return m_status; }
        [[nodiscard]] QString typeName() const override {
            return QStringLiteral("SorvelProto.YandexCalendar.Failure");
        }
        [[nodiscard]] int code() const override { return m_status; }
        [[nodiscard]] QString userText() const override;
        [[nodiscard]] QString traceText() const override;

    private:
        Kind m_kind;
        int m_status;
    };

    // What the source reaches outside itself; tests put their own in.
    struct Client {
        std::shared_ptr<api::KeychainTokenStore> keychain;
        std::function<void(const QUrl&)> openUrl;
        // After a calendar is switched on or off: the merged cache, the tab sound.
        std::function<void()> toggled;
        // The clock the reading of answers goes by (empty: the steady clock); tests give their own.
        platform::ReadBudget::Clock clock;
        static Client live();
    };

    static inline const QString loginKey = QStringLiteral("sorvel.proto.yandex.login");
    static inline const QString pathsKey = QStringLiteral("sorvel.proto.yandex.paths");
    static inline const QString calendarsKey = QStringLiteral("sorvel.proto.yandex.calendars");
    static inline const QString mutedKey = QStringLiteral("sorvel.proto.yandex.muted");
    static inline const QString serverKey = QStringLiteral("sorvel.proto.yandex.server");
    static inline const QString passwordPageKey = QStringLiteral("sorvel.proto.yandex.passwords");

    explicit YandexCalendar(Client client, QObject* parent = nullptr);
    ~YandexCalendar() override;
    static YandexCalendar& shared();
    static YandexCalendar* create(QQmlEngine*, QJSEngine*);

    // Replaces the keyring and the browser (tests whose world has its own).
    void setClient(Client client) { m_client = std::move(client); }

    [[nodiscard]] bool connecting() const { return m_connecting; }
    [[nodiscard]] bool connected() const;
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] QString failureText() const { return m_failure.value_or(QString()); }
    [[nodiscard]] const QList<RemoteCalendar>& calendars() const { return m_calendars; }
    [[nodiscard]] QVariantList calendarsForViews() const;
    [[nodiscard]] QString login() const;
    void setLogin(const QString& login);
    [[nodiscard]] QStringList muted() const;

    // One attempt at a time; the outcome shows in connecting, failure, calendars and connected.
    Q_INVOKABLE void connect(const QString& password);
    Q_INVOKABLE void disconnect();
    Q_INVOKABLE void restore();
    Q_INVOKABLE void toggle(const QString& id);
    Q_INVOKABLE void openPasswordPage();

    // Each calendar's answer is read off the main thread within the bounds of one calendar file,
    // the day within those of a read; what they cut, and an answer too large to read, are told once.
    QCoro::Task<QList<SystemEvent>> events(QDateTime day);
    [[nodiscard]] std::optional<RemoteCalendar> writeTarget() const;
    QCoro::Task<> putEvent(QString path, QByteArray ics);
    // A 404 counts as deleted.
    QCoro::Task<> removeEvent(QString path);

    // One request to the server at that path, authenticated with the stored login and the password;
    // answers the body of a 2xx answer. An answer past CalendarReplies::bound is cut off as it
    // arrives (CalendarReplies::TooLarge).
    QCoro::Task<QByteArray> send(QString method, QString path, std::optional<QString> depth, QString password,
                                 std::optional<QString> contentType, QByteArray body);
    // The server address from the calendar keys: https, or loopback http in test builds only.
    [[nodiscard]] static std::optional<QUrl> server();
    // The user text of any error of this source.
    static QString message(const std::exception_ptr& error);
    // A login that may stand as one path segment: no "/", "?", "#", "%", ".." or control characters.
    static bool acceptableLogin(const QString& login);

Q_SIGNALS:
    void changed();
    void failureChanged();

private:
    QCoro::Task<> attempt(QString password);
    QCoro::Task<std::optional<QString>> password();
    void setFailure(std::optional<QString> failure);
    void remember(const QList<RemoteCalendar>& calendars);
    [[nodiscard]] QStringList storedPaths() const;
    void tell(const QList<platform::ReadNote>& notes);

    Client m_client;
    bool m_connecting = false;
    bool m_hasPassword = false;
    std::optional<QString> m_failure;
    QList<RemoteCalendar> m_calendars;
    QSet<QString> m_told;
    std::shared_ptr<bool> m_gone = std::make_shared<bool>(false);
};

} // namespace sorvel::proto
