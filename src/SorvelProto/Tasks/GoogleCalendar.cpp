#include "SorvelProto/Tasks/GoogleCalendar.h"

#include "Journal/Trace.h"
#include "SorvelAPI/SecurityKeychainTokenStore.h"
#include "SorvelAPI/ThreadNetworkManager.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Tasks/CalendarReplies.h"
#include "SorvelProto/Tasks/CalendarsState.h"
#include "SorvelProto/Tasks/OnlineCalendarStore.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelStorage/Async/OffThread.h"

#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>

#ifndef SORVEL_GOOGLE_SECRET
#define SORVEL_GOOGLE_SECRET ""
#endif

namespace sorvel::proto {

using OnlineCalendarStore::store;
using OnlineCalendarStore::stored;

namespace {

// A calendar id as one path segment: only letters, marks and numbers stay literal.
QByteArray segment(const QString& id) {
    QByteArray out = LoopbackOAuth::formBody({{QString(), id}});
    return out.mid(1);
}

QString isoSeconds(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

} // namespace

QString GoogleCalendar::Failure::userText() const {
    switch (m_kind) {
    case Kind::server:
        return QStringLiteral("Google ответил: ") + m_text.left(160);
    case Kind::noToken:
        return QStringLiteral("Google не выдал пропуск");
    case Kind::notConnected:
        return QStringLiteral("Google не подключён");
    }
    return {};
}

GoogleCalendar::Client GoogleCalendar::Client::live() {
    return {std::make_shared<api::SecurityKeychainTokenStore>(
                storage::SorvelStorage::current().keychainService(QStringLiteral("ru.sorvel.proto.google")),
                QStringLiteral("refresh-token")),
            {[](const QUrl& url) { QDesktopServices::openUrl(url); }, std::chrono::minutes(5)},
            [] {
                CalendarsState::shared().clear();
                Sound::tab.tap();
            },
            [] { return QDateTime::currentDateTimeUtc(); }};
}

GoogleCalendar::GoogleCalendar(Client client, QObject* parent)
    : QObject(parent) {
    setClient(std::move(client));
    restore();
}

GoogleCalendar::~GoogleCalendar() {
    *m_gone = true;
}

void GoogleCalendar::setClient(Client client) {
    m_client = std::move(client);
    if (!m_client.now) m_client.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_oauth = std::make_unique<LoopbackOAuth>(m_client.oauth);
    m_accessToken.reset();
    // Whether the keyring holds a token is asked off the main thread; the page binds to the flag.
    QTimer::singleShot(0, this, [this] {
        auto reading = [](GoogleCalendar* self) -> QCoro::Task<> {
            const std::shared_ptr<bool> gone = self->m_gone;
            const std::shared_ptr<api::KeychainTokenStore> keychain = self->m_client.keychain;
            if (!keychain) co_return;
            auto loading = async::offThread([keychain]() -> bool {
                try {
                    return keychain->loadRefreshToken().has_value();
                } catch (...) {
                    return false;
                }
            });
            const bool found = co_await std::move(loading);
            if (*gone) co_return;
            self->m_hasToken = found;
            Q_EMIT self->changed();
        }(this);
        Q_UNUSED(reading);
    });
}

GoogleCalendar& GoogleCalendar::shared() {
    static GoogleCalendar* calendar = new GoogleCalendar(Client::live());
    return *calendar;
}

GoogleCalendar* GoogleCalendar::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QString GoogleCalendar::email() const {
    const QVariant value = stored(emailKey);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool GoogleCalendar::hasClient() const {
    return !platform::CalendarKeys::googleClient().isEmpty();
}

QStringList GoogleCalendar::muted() const {
    return OnlineCalendarStore::texts(mutedKey);
}

QVariantList GoogleCalendar::calendarsForViews() const {
    return OnlineCalendarStore::rows(m_calendars, muted());
}

void GoogleCalendar::setFailure(std::optional<QString> failure) {
    if (failure == m_failure) return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
    Q_EMIT changed();
}

std::optional<QUrl> GoogleCalendar::host(const QString& key, const QString& fallback) {
    const QUrl url(platform::CalendarKeys::value(key, fallback));
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    if (url.scheme() == QLatin1String("https")) return url;
#ifdef SORVEL_TEST_SERVER
    if (url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") && url.port() > 0)
        return url;
#endif
    return std::nullopt;
}

QList<std::pair<QString, QString>>
GoogleCalendar::withSecret(QList<std::pair<QString, QString>> fields) const {
    // Installed-app clients of Google also send the client's build secret; it is no user secret.
    const QString secret = QStringLiteral(SORVEL_GOOGLE_SECRET);
    if (!secret.isEmpty()) fields.append({QStringLiteral("client_secret"), secret});
    return fields;
}

void GoogleCalendar::connect() {
    if (m_connecting) return;
    if (!hasClient()) {
        setFailure(QStringLiteral("В этой сборке нет ключа приложения Google"));
        return;
    }
    m_connecting = true;
    setFailure(std::nullopt);
    Q_EMIT changed();
    auto attempting = attempt();
    Q_UNUSED(attempting);
}

QCoro::Task<> GoogleCalendar::attempt() {
    const std::shared_ptr<bool> gone = m_gone;
    try {
        m_verifier = LoopbackOAuth::verifier();
        const std::optional<QUrl> auth = host(authKey, QStringLiteral("https://accounts.google.com"));
        const QString client = platform::CalendarKeys::googleClient();
        const QString challenge = LoopbackOAuth::challenge(m_verifier);
        auto authorizing = m_oauth->authorize(
            [auth, client, challenge](const QString& redirect, const QString& state) -> std::optional<QUrl> {
                if (!auth) return std::nullopt;
                QUrl address = *auth;
                address.setPath(address.path() + QStringLiteral("/o/oauth2/v2/auth"));
                QUrlQuery query;
                query.addQueryItem(QStringLiteral("client_id"),
                                   QString::fromLatin1(QUrl::toPercentEncoding(client)));
                query.addQueryItem(QStringLiteral("redirect_uri"),
                                   QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
                query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
                query.addQueryItem(QStringLiteral("scope"),
                                   QString::fromLatin1(QUrl::toPercentEncoding(
                                       QStringLiteral("https://www.googleapis.com/auth/calendar.readonly"))));
                query.addQueryItem(QStringLiteral("code_challenge"), challenge);
                query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
                query.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
                query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("consent"));
                query.addQueryItem(QStringLiteral("state"), state);
                address.setQuery(query);
                return address;
            });
        const LoopbackOAuth::Grant grant = co_await std::move(authorizing);
        if (*gone) co_return;
        m_redirect = grant.redirect;
        auto exchanging = exchange(grant.code);
        co_await std::move(exchanging);
        if (*gone) co_return;
        const std::optional<QUrl> api = host(apiKey, QStringLiteral("https://www.googleapis.com"));
        if (!api) throw Failure(Failure::Kind::notConnected);
        auto primary = get(QUrl(api->toString() + QStringLiteral("/calendar/v3/calendars/primary")));
        const QJsonObject account = co_await std::move(primary);
        if (*gone) co_return;
        if (account.value(QStringLiteral("id")).isString())
            store(emailKey, account.value(QStringLiteral("id")).toString());
        auto listing = loadCalendars();
        co_await std::move(listing);
        if (*gone) co_return;
        m_connecting = false;
        Trace::write(Trace::Kind::action,
                     QStringLiteral("календари: Google подключён, календарей %1").arg(m_calendars.size()));
        Q_EMIT changed();
    } catch (...) {
        if (*gone) co_return;
        const std::exception_ptr error = std::current_exception();
        m_connecting = false;
        m_oauth->stop();
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("календари: вход в Google не удался: ") + describe(error).left(120));
        setFailure(message(error));
        Q_EMIT changed();
    }
}

void GoogleCalendar::takeToken(const QJsonObject& answer) {
    if (!answer.value(QStringLiteral("access_token")).isString()) throw Failure(Failure::Kind::noToken);
    m_accessToken = answer.value(QStringLiteral("access_token")).toString();
    const QJsonValue expires = answer.value(QStringLiteral("expires_in"));
    m_accessExpires = m_client.now().addSecs(expires.isDouble() ? qint64(expires.toDouble()) - 60 : 3540);
}

QCoro::Task<> GoogleCalendar::exchange(QString code) {
    const std::optional<QUrl> token = host(tokenKey, QStringLiteral("https://oauth2.googleapis.com"));
    if (!token) throw Failure(Failure::Kind::notConnected);
    auto posting =
        LoopbackOAuth::form(QUrl(token->toString() + QStringLiteral("/token")),
                            withSecret({{QStringLiteral("client_id"), platform::CalendarKeys::googleClient()},
                                        {QStringLiteral("code"), code},
                                        {QStringLiteral("code_verifier"), m_verifier},
                                        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                        {QStringLiteral("redirect_uri"), m_redirect}}));
    const QJsonObject answer = co_await std::move(posting);
    m_oauth->stop();
    takeToken(answer);
    if (answer.value(QStringLiteral("refresh_token")).isString()) {
        const std::shared_ptr<api::KeychainTokenStore> keychain = m_client.keychain;
        const QString refresh = answer.value(QStringLiteral("refresh_token")).toString();
        auto saving = async::offThread([keychain, refresh]() -> QString {
            try {
                keychain->saveRefreshToken(refresh);
                return {};
            } catch (...) {
                return GoogleCalendar::message(std::current_exception());
            }
        });
        const QString failed = co_await std::move(saving);
        if (!failed.isEmpty()) throw ForeignError(QStringLiteral("Keychain"), 0, failed);
        m_hasToken = true;
    }
}

QCoro::Task<QString> GoogleCalendar::freshAccessToken() {
    // A copy: the promise moves from what it is handed, and the member must stay.
    if (m_accessToken && m_accessExpires > m_client.now()) {
        const QString current = *m_accessToken;
        co_return current;
    }
    auto loading = OnlineCalendarStore::secret(m_client.keychain);
    const std::optional<QString> refresh = co_await std::move(loading);
    if (!refresh) throw Failure(Failure::Kind::notConnected);
    const std::optional<QUrl> token = host(tokenKey, QStringLiteral("https://oauth2.googleapis.com"));
    if (!token) throw Failure(Failure::Kind::notConnected);
    auto posting =
        LoopbackOAuth::form(QUrl(token->toString() + QStringLiteral("/token")),
                            withSecret({{QStringLiteral("client_id"), platform::CalendarKeys::googleClient()},
                                        {QStringLiteral("refresh_token"), *refresh},
                                        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}));
    const QJsonObject answer = co_await std::move(posting);
    takeToken(answer);
    const QString current = *m_accessToken;
    co_return current;
}

QCoro::Task<QJsonObject> GoogleCalendar::get(QUrl address) {
    auto fresh = freshAccessToken();
    const QString token = co_await std::move(fresh);
    QNetworkRequest request(address);
    request.setTransferTimeout(60000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    std::unique_ptr<QNetworkReply> reply(api::threadNetworkManager().get(request));
    const CalendarReplies::Cap cap(*reply);
    if (!reply->isFinished()) {
        auto finishing = qCoro(reply.get(), &QNetworkReply::finished);
        co_await std::move(finishing);
    }
    if (cap.exceeded()) throw CalendarReplies::TooLarge();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = cap.body();
    if (!status.isValid() && reply->error() != QNetworkReply::NoError)
        throw ForeignError(QStringLiteral("QNetworkReply"), int(reply->error()), reply->errorString());
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
        throw Failure(Failure::Kind::server, QString::fromUtf8(body));
    const QJsonDocument document = QJsonDocument::fromJson(body);
    co_return document.isObject() ? document.object() : QJsonObject();
}

QCoro::Task<> GoogleCalendar::loadCalendars() {
    const std::optional<QUrl> api = host(apiKey, QStringLiteral("https://www.googleapis.com"));
    if (!api) throw Failure(Failure::Kind::notConnected);
    auto listing = get(QUrl(api->toString() + QStringLiteral("/calendar/v3/users/me/calendarList")));
    const QJsonObject answer = co_await std::move(listing);
    QList<RemoteCalendar> list;
    for (const QJsonValue& value : answer.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = value.toObject();
        if (!item.value(QStringLiteral("id")).isString()) continue;
        if (list.size() == RemoteCalendar::perAccount) {
            Trace::write(Trace::Kind::state,
                         QStringLiteral("календари: у аккаунта Google больше %1 календарей - взяты первые %1")
                             .arg(RemoteCalendar::perAccount));
            break;
        }
        const QString id = item.value(QStringLiteral("id")).toString();
        QString title = id;
        if (item.value(QStringLiteral("summaryOverride")).isString())
            title = item.value(QStringLiteral("summaryOverride")).toString();
        else if (item.value(QStringLiteral("summary")).isString())
            title = item.value(QStringLiteral("summary")).toString();
        list.append({id, title, item.value(QStringLiteral("primary")).toBool(false)});
    }
    m_calendars = list;
    store(calendarsKey, RemoteCalendar::encode(list));
    Q_EMIT changed();
}

void GoogleCalendar::restore() {
    const std::optional<QList<RemoteCalendar>> list = OnlineCalendarStore::storedList(calendarsKey);
    if (!list || *list == m_calendars) return;
    m_calendars = *list;
    Q_EMIT changed();
}

void GoogleCalendar::disconnect() {
    OnlineCalendarStore::forget(m_client.keychain);
    m_oauth->stop();
    m_connecting = false;
    m_hasToken = false;
    store(emailKey, QVariant());
    m_accessToken.reset();
    m_accessExpires = QDateTime();
    Q_EMIT changed();
}

void GoogleCalendar::toggle(const QString& id) {
    OnlineCalendarStore::flip(mutedKey, id);
    if (m_client.toggled) m_client.toggled();
    Q_EMIT changed();
}

QCoro::Task<QList<SystemEvent>> GoogleCalendar::events(QDateTime day) {
    if (!m_hasToken) co_return {};
    const std::shared_ptr<bool> gone = m_gone;
    const QDate date = day.toLocalTime().date();
    const QDateTime from = date.startOfDay();
    const QDateTime to = date.addDays(1).startOfDay();
    const std::optional<QUrl> api = host(apiKey, QStringLiteral("https://www.googleapis.com"));
    if (!to.isValid() || !api) co_return {};
    const QStringList off = muted();
    QList<RemoteCalendar> reading;
    for (const RemoteCalendar& calendar : m_calendars)
        if (!off.contains(calendar.id)) reading.append(calendar);
    if (reading.isEmpty()) co_return {};
    QList<SystemEvent> found;
    int successes = 0;
    int failures = 0;
    for (const RemoteCalendar& calendar : reading) {
        const QUrl address =
            QUrl::fromEncoded(api->toEncoded() + "/calendar/v3/calendars/" + segment(calendar.id) +
                                  "/events?timeMin=" + QUrl::toPercentEncoding(isoSeconds(from)) +
                                  "&timeMax=" + QUrl::toPercentEncoding(isoSeconds(to)) +
                                  "&singleEvents=true&orderBy=startTime",
                              QUrl::StrictMode);
        try {
            auto asking = get(address);
            const QJsonObject answer = co_await std::move(asking);
            if (*gone) co_return {};
            if (!answer.value(QStringLiteral("items")).isArray()) {
                ++failures;
                continue;
            }
            ++successes;
            for (const QJsonValue& value : answer.value(QStringLiteral("items")).toArray())
                if (const std::optional<SystemEvent> made = event(value.toObject())) found.append(*made);
        } catch (...) {
            if (*gone) co_return {};
            ++failures;
        }
    }
    if (successes == 0 && failures > 0)
        setFailure(readingFailure);
    else if (successes > 0 && m_failure == readingFailure)
        setFailure(std::nullopt);
    std::stable_sort(found.begin(), found.end(),
                     [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
    co_return found;
}

QString GoogleCalendar::message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure.userText();
    } catch (const LoopbackOAuth::Failure& failure) {
        if (failure.kind() == LoopbackOAuth::Failure::Kind::noPort)
            return QStringLiteral("Не удалось открыть локальный порт для возврата");
        return QStringLiteral("Отказ: ") + failure.text().left(160);
    } catch (const SorvelError& other) {
        const QString text = other.userText();
        return text.isEmpty() ? QStringLiteral("Подключиться не удалось: ") + other.traceText().left(120)
                              : text;
    } catch (const std::exception& other) {
        return QStringLiteral("Подключиться не удалось: ") + QString::fromUtf8(other.what()).left(120);
    }
}

} // namespace sorvel::proto
