#include "SorvelProto/Tasks/YandexCalendar.h"

#include "Journal/Trace.h"
#include "Platform/Calendars/CalDAVText.h"
#include "SorvelAPI/SecurityKeychainTokenStore.h"
#include "SorvelAPI/ThreadNetworkManager.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Tasks/CalendarReplies.h"
#include "SorvelProto/Tasks/CalendarsState.h"
#include "SorvelProto/Tasks/OnlineCalendarStore.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/Blanks.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QJSEngine>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>

namespace sorvel::proto {

using OnlineCalendarStore::store;
using OnlineCalendarStore::stored;

QString YandexCalendar::Failure::userText() const {
    switch (m_kind) {
    case Kind::server:
        return QStringLiteral("Яндекс ответил кодом ") + QString::number(m_status);
    case Kind::wrongPassword:
        return QStringLiteral("Яндекс не принял вход");
    case Kind::noCalendars:
        return QStringLiteral("Календарей в этом аккаунте не нашлось");
    case Kind::noCalendarToWrite:
        return QStringLiteral("Не выбран календарь Яндекса, куда писать");
    case Kind::badRequest:
        break;
    }
    return {};
}

QString YandexCalendar::Failure::traceText() const {
    return m_kind == Kind::badRequest ? QStringLiteral("badRequest") : userText();
}

YandexCalendar::Client YandexCalendar::Client::live() {
    return {std::make_shared<api::SecurityKeychainTokenStore>(
                storage::SorvelStorage::current().keychainService(QStringLiteral("ru.sorvel.proto.yandex")),
                QStringLiteral("app-password")),
            [](const QUrl& url) { QDesktopServices::openUrl(url); },
            [] {
                CalendarsState::shared().clear();
                Sound::tab.play();
            }};
}

YandexCalendar::YandexCalendar(Client client, QObject* parent)
    : QObject(parent)
    , m_client(std::move(client)) {
    // The list is there from the start, not only once the settings were shown; whether the
    // keyring holds a password is read off the main thread.
    restore();
    QTimer::singleShot(0, this, [this] {
        auto reading = [](YandexCalendar* self) -> QCoro::Task<> {
            const std::shared_ptr<bool> gone = self->m_gone;
            auto loading = self->password();
            const std::optional<QString> found = co_await std::move(loading);
            if (*gone) co_return;
            self->m_hasPassword = found.has_value();
            Q_EMIT self->changed();
        }(this);
        Q_UNUSED(reading);
    });
}

YandexCalendar::~YandexCalendar() {
    *m_gone = true;
}

YandexCalendar& YandexCalendar::shared() {
    static YandexCalendar* calendar = new YandexCalendar(Client::live());
    return *calendar;
}

YandexCalendar* YandexCalendar::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

bool YandexCalendar::connected() const {
    return !login().isEmpty() && m_hasPassword && !storedPaths().isEmpty();
}

QVariantList YandexCalendar::calendarsForViews() const {
    return OnlineCalendarStore::rows(m_calendars, muted());
}

QString YandexCalendar::login() const {
    const QVariant value = stored(loginKey);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void YandexCalendar::setLogin(const QString& login) {
    store(loginKey, trimmedOfSpacesAndTabs(login).toString());
    Q_EMIT changed();
}

QStringList YandexCalendar::muted() const {
    return OnlineCalendarStore::texts(mutedKey);
}

QStringList YandexCalendar::storedPaths() const {
    return OnlineCalendarStore::texts(pathsKey);
}

bool YandexCalendar::acceptableLogin(const QString& login) {
    if (login.contains(QStringLiteral(".."))) return false;
    for (const QChar c : login)
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') ||
            c == QLatin1Char('%') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

void YandexCalendar::setFailure(std::optional<QString> failure) {
    if (failure == m_failure) return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

void YandexCalendar::connect(const QString& password) {
    if (m_connecting) return;
    if (login().isEmpty() || password.isEmpty()) {
        setFailure(QStringLiteral("Нужны логин на Яндексе и пароль приложения"));
        Q_EMIT changed();
        return;
    }
    m_connecting = true;
    setFailure(std::nullopt);
    Q_EMIT changed();
    auto attempting = attempt(password);
    Q_UNUSED(attempting);
}

QCoro::Task<> YandexCalendar::attempt(QString password) {
    const std::shared_ptr<bool> gone = m_gone;
    const QString account = login();
    std::optional<QString> failed;
    try {
        if (!acceptableLogin(account)) throw Failure(Failure::Kind::badRequest);
        const QString path = QStringLiteral("/calendars/") +
                             QString::fromLatin1(QUrl::toPercentEncoding(account)) + QLatin1Char('/');
        auto asking = send(QStringLiteral("PROPFIND"), path, QStringLiteral("1"), password,
                           QStringLiteral("application/xml; charset=utf-8"),
                           platform::CalDAVText::propfindBody().toUtf8());
        const QByteArray answer = co_await std::move(asking);
        if (*gone) co_return;
        struct Listed {
            QList<RemoteCalendar> calendars;
            bool cut = false;
        };
        auto scanning = async::offThread([answer] {
            Listed listed;
            listed.calendars = platform::CalDAVText::calendars(QString::fromUtf8(answer), &listed.cut);
            return listed;
        });
        const Listed listed = co_await std::move(scanning);
        if (*gone) co_return;
        const QList<RemoteCalendar>& found = listed.calendars;
        if (found.isEmpty()) throw Failure(Failure::Kind::noCalendars);
        if (listed.cut)
            tell({{QStringLiteral("calendars"),
                   QStringLiteral("календари: у аккаунта Яндекса больше %1 календарей - взяты первые %1")
                       .arg(RemoteCalendar::perAccount)}});
        const std::shared_ptr<api::KeychainTokenStore> keychain = m_client.keychain;
        auto saving = async::offThread([keychain, password]() -> QString {
            try {
                keychain->saveRefreshToken(password);
                return {};
            } catch (...) {
                return YandexCalendar::message(std::current_exception());
            }
        });
        const QString keychainFailure = co_await std::move(saving);
        if (*gone) co_return;
        if (!keychainFailure.isEmpty()) {
            failed = keychainFailure;
        } else {
            m_hasPassword = true;
            remember(found);
            Trace::write(Trace::Kind::action,
                         QStringLiteral("календари: Яндекс подключён, календарей %1").arg(found.size()));
        }
    } catch (...) {
        if (*gone) co_return;
        failed = message(std::current_exception());
    }
    m_connecting = false;
    setFailure(failed);
    Q_EMIT changed();
}

void YandexCalendar::remember(const QList<RemoteCalendar>& list) {
    m_calendars = list;
    QVariantList paths;
    for (const RemoteCalendar& calendar : list)
        paths.append(calendar.id);
    store(pathsKey, paths);
    store(calendarsKey, RemoteCalendar::encode(list));
}

void YandexCalendar::restore() {
    const std::optional<QList<RemoteCalendar>> list = OnlineCalendarStore::storedList(calendarsKey);
    if (!list || *list == m_calendars) return;
    m_calendars = *list;
    Q_EMIT changed();
}

void YandexCalendar::disconnect() {
    OnlineCalendarStore::forget(m_client.keychain);
    m_hasPassword = false;
    store(pathsKey, QVariantList{});
    m_calendars.clear();
    store(calendarsKey, QVariant());
    Q_EMIT changed();
}

void YandexCalendar::toggle(const QString& id) {
    OnlineCalendarStore::flip(mutedKey, id);
    if (m_client.toggled) m_client.toggled();
    Q_EMIT changed();
}

void YandexCalendar::openPasswordPage() {
    const QUrl page(platform::CalendarKeys::value(
        passwordPageKey, QStringLiteral("https://id.yandex.ru/security/app-passwords")));
    if (page.isValid() && !page.isRelative() && m_client.openUrl) m_client.openUrl(page);
}

std::optional<RemoteCalendar> YandexCalendar::writeTarget() const {
    if (m_calendars.isEmpty()) return std::nullopt;
    const QStringList off = muted();
    for (const RemoteCalendar& calendar : m_calendars)
        if (!off.contains(calendar.id)) return calendar;
    return m_calendars.first();
}

QCoro::Task<std::optional<QString>> YandexCalendar::password() {
    return OnlineCalendarStore::secret(m_client.keychain);
}

QCoro::Task<QList<SystemEvent>> YandexCalendar::events(QDateTime day) {
    if (!connected()) co_return {};
    const std::shared_ptr<bool> gone = m_gone;
    auto reading = password();
    const std::optional<QString> secret = co_await std::move(reading);
    if (*gone || !secret) co_return {};
    const QDate date = day.toLocalTime().date();
    const QDateTime from = date.startOfDay();
    const QDateTime to = date.addDays(1).startOfDay();
    if (!to.isValid()) co_return {};
    QStringList paths;
    const QStringList off = muted();
    for (const RemoteCalendar& calendar : m_calendars)
        if (!off.contains(calendar.id)) paths.append(calendar.id);
    if (paths.isEmpty()) paths = storedPaths();
    // Paths kept before lists were bounded ask no more calendars than a new list.
    if (paths.size() > RemoteCalendar::perAccount) paths.resize(RemoteCalendar::perAccount);
    struct Read {
        QList<SystemEvent> events;
        QList<platform::ReadNote> notes;
    };
    QList<SystemEvent> found;
    for (const QString& path : paths) {
        try {
            auto asking = send(QStringLiteral("REPORT"), path, QStringLiteral("1"), *secret,
                               QStringLiteral("application/xml; charset=utf-8"),
                               platform::CalDAVText::calendarQueryBody(from, to).toUtf8());
            const QByteArray answer = co_await std::move(asking);
            if (*gone) co_return {};
            auto parsing = async::offThread([answer, from, to, clock = m_client.clock] {
                Read read;
                read.events = platform::CalDAVText::parse(QString::fromUtf8(answer), from, to, &read.notes,
                                                          QStringLiteral("ответ Яндекса"), clock);
                return read;
            });
            const Read read = co_await parsing;
            if (*gone) co_return {};
            tell(read.notes);
            found += read.events;
        } catch (const CalendarReplies::TooLarge&) {
            if (*gone) co_return {};
            tell({{QStringLiteral("size"),
                   QStringLiteral("календари: ответ Яндекса больше %1 байт прерван, календарь пропущен")
                       .arg(CalendarReplies::bound)}});
        } catch (...) {
            if (*gone) co_return {};
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
    if (found.size() > platform::VdirCalendars::eventsPerRead) {
        tell({{QStringLiteral("day"),
               QStringLiteral("календари: Яндекс дал %1 событий за день при пределе %2 - %3 "
                              "не показаны")
                   .arg(found.size())
                   .arg(platform::VdirCalendars::eventsPerRead)
                   .arg(found.size() - platform::VdirCalendars::eventsPerRead)}});
        found.resize(platform::VdirCalendars::eventsPerRead);
    }
    co_return found;
}

void YandexCalendar::tell(const QList<platform::ReadNote>& notes) {
    for (const platform::ReadNote& note : notes) {
        if (m_told.contains(note.key)) continue;
        m_told.insert(note.key);
        Trace::write(Trace::Kind::state, note.line);
    }
}

QCoro::Task<> YandexCalendar::putEvent(QString path, QByteArray ics) {
    auto reading = password();
    const std::optional<QString> secret = co_await std::move(reading);
    if (!secret) throw Failure(Failure::Kind::wrongPassword);
    auto putting = send(QStringLiteral("PUT"), path, std::nullopt, *secret,
                        QStringLiteral("text/calendar; charset=utf-8"), ics);
    co_await std::move(putting);
}

QCoro::Task<> YandexCalendar::removeEvent(QString path) {
    auto reading = password();
    const std::optional<QString> secret = co_await std::move(reading);
    if (!secret) throw Failure(Failure::Kind::wrongPassword);
    try {
        auto deleting = send(QStringLiteral("DELETE"), path, std::nullopt, *secret, std::nullopt, {});
        co_await std::move(deleting);
    } catch (const Failure& failure) {
        if (failure.kind() == Failure::Kind::server && failure.status() == 404) co_return;
        throw;
    }
}

std::optional<QUrl> YandexCalendar::server() {
    const QUrl url(platform::CalendarKeys::value(serverKey, QStringLiteral("https://caldav.yandex.ru")));
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    if (url.scheme() == QLatin1String("https")) return url;
#ifdef SORVEL_TEST_SERVER
    if (url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") && url.port() > 0)
        return url;
#endif
    return std::nullopt;
}

QCoro::Task<QByteArray> YandexCalendar::send(QString method, QString path, std::optional<QString> depth,
                                             QString password, std::optional<QString> contentType,
                                             QByteArray body) {
    const std::optional<QUrl> base = server();
    if (!base || !platform::CalDAVText::safePath(path)) throw Failure(Failure::Kind::badRequest);
    const QUrl url = QUrl::fromEncoded(base->toEncoded() + path.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.host() != base->host() || url.port() != base->port() ||
        url.scheme() != base->scheme())
        throw Failure(Failure::Kind::badRequest);
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    // Credentials never follow a redirect: an answer elsewhere is an answer, not a hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (depth) request.setRawHeader("Depth", depth->toUtf8());
    if (contentType) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType->toUtf8());
    request.setRawHeader("Authorization",
                         "Basic " + (login() + QLatin1Char(':') + password).toUtf8().toBase64());
    std::unique_ptr<QNetworkReply> reply(
        api::threadNetworkManager().sendCustomRequest(request, method.toUtf8(), body));
    const CalendarReplies::Cap cap(*reply);
    if (!reply->isFinished()) {
        auto finishing = qCoro(reply.get(), &QNetworkReply::finished);
        co_await std::move(finishing);
    }
    if (cap.exceeded()) throw CalendarReplies::TooLarge();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() == QNetworkReply::NoError) throw Failure(Failure::Kind::server, 0);
        throw ForeignError(QStringLiteral("QNetworkReply"), int(reply->error()), reply->errorString());
    }
    const int code = status.toInt();
    if (code == 401) throw Failure(Failure::Kind::wrongPassword);
    if (code < 200 || code > 299) throw Failure(Failure::Kind::server, code);
    co_return cap.body();
}

QString YandexCalendar::message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& failure) {
        const QString text = failure.userText();
        return text.isEmpty() ? QStringLiteral("Подключиться не удалось: ") + failure.traceText().left(120)
                              : text;
    } catch (const std::exception& other) {
        return QStringLiteral("Подключиться не удалось: ") + QString::fromUtf8(other.what()).left(120);
    }
}

} // namespace sorvel::proto
