#include "Connections.h"

#include "Account/AuthState.h"
#include "ConnectionsFiles.h"
#include "ConnectionsRows.h"
#include "Journal/Trace.h"
#include "Playback/Sound.h"
#include "Settings/SettingsState.h"
#include "Services/AppActivation.h"
#include "Services/RootStateHooks.h"
#include "Services/BackendClient.h"
#include "Services/ComputerName.h"
#include "Services/TransientNotice.h"
#include "SorvelAPI/APIError.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace sorvel::proto {
namespace {

using Kind = Trace::Kind;

// Counts a task in flight for as long as it lives.
struct ConnectionsTask {
    ConnectionsTask(int& counter, Connections* owner)
        : m_owner(owner)
        , m_counter(counter) {
        ++m_counter;
    }
    ~ConnectionsTask() {
        if (m_owner) --m_counter;
    }

private:
    QPointer<Connections> m_owner;
    int& m_counter;
};

QString flavourServerName() {
    return storage::SorvelStorage::current().mcpServerName();
}

} // namespace

ConnectionsServices ConnectionsServices::live() {
    ConnectionsServices services;
    services.client = [] { return Backend::client(); };
    services.computerName = [] { return ComputerName::system(); };
    services.now = [] { return QDateTime::currentDateTime(); };
    return services;
}

ConnectionsServices& ConnectionsServices::current() {
    static ConnectionsServices services = live();
    return services;
}

Connections::Connections() {
    for (auto changed :
         {&Connections::itemsChanged, &Connections::loadingChanged, &Connections::loadedChanged,
          &Connections::failureChanged, &Connections::checkedAtChanged, &Connections::busyChanged})
        QObject::connect(this, changed, this, &Connections::viewChanged);
    AuthState& auth = AuthState::shared();
    QObject::connect(&auth, &AuthState::phaseChanged, this, &Connections::viewChanged);
    QObject::connect(&auth, &AuthState::localOnlyChanged, this, &Connections::viewChanged);
    // Coming back to the application while the page is open asks the server again: a connection
    // made in the browser meanwhile shows up.
    QPointer<Connections> self(this);
    QObject::connect(&AppActivation::shared(), &AppActivation::activated, this, [self] {
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            if (SettingsState::shared().section() == QStringLiteral("connections") &&
                RootStateHooks::shared().route && RootStateHooks::shared().route() == Route::settings)
                self->load();
        });
    });
}

Connections& Connections::shared() {
    static Connections* store = new Connections;
    return *store;
}

Connections* Connections::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QList<ConnectionItem> Connections::active() const {
    QList<ConnectionItem> live;
    for (const ConnectionItem& item : m_items)
        if (!item.revokedAt) live.append(item);
    return live;
}

std::optional<ConnectionItem> Connections::key(Assistant assistant) const {
    const QString client = QStringLiteral("key:") + Assistants::rawValue(assistant);
    for (const ConnectionItem& item : m_items)
        if (!item.revokedAt && item.kind == QStringLiteral("key") && item.clientID == client &&
            isThisMac(item))
            return item;
    return std::nullopt;
}

bool Connections::signedIn() const {
    const AuthState& auth = AuthState::shared();
    return auth.phase().kind == AppPhase::Case::working && !auth.localOnly();
}

void Connections::load() {
    // The page opens: what an edit a kill cut short left beside an assistant's file goes, off
    // the main thread (a home folder of many files).
    async::detach(async::offThread([] {
                      for (const Assistant assistant : Assistants::allCases)
                          if (const std::optional<QString> path = Assistants::configPath(assistant))
                              ConnectionsFiles::sweep(*path);
                  }),
                  QStringLiteral("подключения: уборка"), this);
    if (m_loading || !signedIn()) return;
    setLoading(true);
    setFailure(std::nullopt);
    async::detach(runLoad(m_session), QStringLiteral("подключения: список"), this);
}

QCoro::Task<> Connections::runLoad(QUuid generation) {
    ConnectionsTask running(m_running, this);
    QPointer<Connections> self(this);
    ConnectionsDTO listed;
    std::exception_ptr error;
    try {
        auto sending = ConnectionsServices::current().client().send(ConnectionsEndpoints::list());
        listed = co_await sending;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || m_session != generation) co_return;
    if (error) {
        setLoading(false);
        setFailure(words(error));
        co_return;
    }
    setItems(QList<ConnectionItem>(listed.items.cbegin(), listed.items.cend()));
    setEndpoint(listed.mcpEndpoint);
    setLoaded(true);
    setCheckedAt(ConnectionsServices::current().now());
    setLoading(false);
}

void Connections::connect(Assistant assistant) {
    if (!signedIn()) {
        TransientNotice::show(QStringLiteral("Подключения живут в аккаунте - нужен вход"));
        signIn();
        return;
    }
    if (m_busy.contains(assistant)) return;
    const AssistantWayValue way = Assistants::way(assistant);
    if (std::holds_alternative<AssistantWay::ConfigFile>(way)) return connectByKey(assistant);
    if (std::holds_alternative<AssistantWay::Browser>(way)) return connectInBrowser(assistant);
    copyEndpoint();
}

void Connections::connectByKey(Assistant assistant) {
    const AssistantWayValue way = Assistants::way(assistant);
    const auto* file = std::get_if<AssistantWay::ConfigFile>(&way);
    if (!file) return;
    const QString path = file->path;
    setBusy(assistant, true);
    async::detach(runKey(assistant, path, m_session), QStringLiteral("подключения: ключ"), this);
}

QCoro::Task<> Connections::runKey(Assistant assistant, QString path, QUuid generation) {
    ConnectionsTask running(m_running, this);
    QPointer<Connections> self(this);
    const QString raw = Assistants::rawValue(assistant);
    const QString title = Assistants::title(assistant);
    const ConnectionsServices& services = ConnectionsServices::current();
    const api::APIClient client = services.client();
    QString computer = services.computerName ? services.computerName().trimmed() : QString();
    if (computer.isEmpty()) computer = QStringLiteral("этот компьютер");
    const ConnectionKeyRequest request{raw, title + QStringLiteral(" · ") + computer, deviceID()};
    std::exception_ptr error;
    ConnectionKeyDTO issued;
    try {
        auto sending = client.send(ConnectionsEndpoints::issue(request));
        issued = co_await sending;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (!error) {
        // Another program's file may be anything (a pipe, a device, a huge or deep file): it is
        // read and written off the main thread, one edit of ours at a time.
        try {
            auto writing = async::offThread(
                [entry = Assistants::configEntry(assistant, issued.mcpEndpoint, issued.headers), path,
                 name = flavourServerName()] { ConnectionsFiles::write(entry, path, name); });
            co_await writing;
        } catch (...) {
            error = std::current_exception();
        }
        if (!self) co_return;
        if (error) {
            // The key reached no file: nobody may hold it.
            try {
                auto withdrawing = client.send(ConnectionsEndpoints::remove(issued.connection.id));
                co_await withdrawing;
            } catch (...) {
            }
            if (!self) co_return;
        }
    }
    if (error) {
        const QString w = words(error);
        TransientNotice::show(QStringLiteral("Не удалось подключить ") + title + QStringLiteral(": ") + w);
        Trace::write(Kind::failure,
                     QStringLiteral("подключения: ") + raw + QStringLiteral(" не подключился - ") + w);
        leave(assistant, generation);
        co_return;
    }
    if (m_session == generation) {
        QList<ConnectionItem> items = m_items;
        items.removeIf([&](const ConnectionItem& item) { return item.id == issued.connection.id; });
        items.prepend(issued.connection);
        setItems(std::move(items));
        if (m_endpoint.isEmpty()) setEndpoint(issued.mcpEndpoint);
    }
    TransientNotice::show(Assistants::connectedNotice(assistant, flavourServerName()));
    Trace::write(Kind::action, QStringLiteral("подключения: ключ выдан для ") + raw +
                                   QStringLiteral(", записан в ") + QFileInfo(path).fileName());
    Sound::ready.play();
    leave(assistant, generation);
}

bool Connections::opensInBrowser(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    if (url.scheme() == QStringLiteral("https")) return true;
#ifdef SORVEL_TEST_SERVER
    if (url.scheme() == QStringLiteral("http") && url.host() == QStringLiteral("127.0.0.1")) return true;
#endif
    return false;
}

void Connections::connectInBrowser(Assistant assistant) {
    setBusy(assistant, true);
    async::detach(runBrowser(assistant, m_session), QStringLiteral("подключения: браузер"), this);
}

QCoro::Task<> Connections::runBrowser(Assistant assistant, QUuid generation) {
    ConnectionsTask running(m_running, this);
    QPointer<Connections> self(this);
    const QString raw = Assistants::rawValue(assistant);
    std::exception_ptr error;
    QUrl link;
    try {
        auto sending = ConnectionsServices::current().client().send(ConnectionsEndpoints::browserLink());
        const ConnectionLinkDTO reply = co_await sending;
        link = QUrl(reply.url, QUrl::StrictMode);
        // A link that is no web address would start whatever handles its scheme here.
        if (!opensInBrowser(link))
            throw api::APIError::transport(QStringLiteral("сервер прислал странную ссылку"));
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        const QString w = words(error);
        TransientNotice::show(QStringLiteral("Не удалось открыть вход для ") + Assistants::title(assistant) +
                              QStringLiteral(": ") + w);
        Trace::write(Kind::failure, QStringLiteral("подключения: вход в браузер для ") + raw +
                                        QStringLiteral(" не открылся - ") + w);
        leave(assistant, generation);
        co_return;
    }
    if (!m_endpoint.isEmpty())
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(m_endpoint);
        }
    QDesktopServices::openUrl(link);
    TransientNotice::show(Assistants::connectedNotice(assistant, flavourServerName()));
    Trace::write(Kind::action, QStringLiteral("подключения: браузер впущен для ") + raw);
    Sound::pause.tap();
    leave(assistant, generation);
}

void Connections::copyEndpoint() {
    if (m_endpoint.isEmpty()) {
        TransientNotice::show(QStringLiteral("Адрес ещё не пришёл с сервера - нажми «Обновить»"));
        return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(m_endpoint);
    }
    TransientNotice::show(QStringLiteral("Адрес сервера памяти в буфере"));
    Trace::write(Kind::action, QStringLiteral("подключения: скопирован адрес MCP"));
    Sound::pause.tap();
}

void Connections::revoke(const ConnectionItem& item) {
    async::detach(runRevoke(item, m_session), QStringLiteral("подключения: отключение"), this);
}

QCoro::Task<> Connections::runRevoke(ConnectionItem item, QUuid generation) {
    ConnectionsTask running(m_running, this);
    QPointer<Connections> self(this);
    bool succeeded = true;
    try {
        auto sending = ConnectionsServices::current().client().send(ConnectionsEndpoints::remove(item.id));
        co_await sending;
    } catch (...) {
        succeeded = false;
    }
    if (!self || m_session != generation) co_return;
    if (!succeeded) {
        TransientNotice::show(QStringLiteral("Сервер не подтвердил отключение - попробуй ещё раз"));
        co_return;
    }
    QList<ConnectionItem> items = m_items;
    items.removeIf([&](const ConnectionItem& listed) { return listed.id == item.id; });
    setItems(std::move(items));
    // Only this computer's key of a file assistant has an entry here to take out.
    if (const std::optional<Assistant> assistant = item.assistant(); assistant && isThisMac(item))
        if (const std::optional<QString> path = Assistants::configPath(*assistant)) {
            try {
                auto removing = async::offThread(
                    [path = *path, name = flavourServerName()] { ConnectionsFiles::remove(path, name); });
                co_await removing;
            } catch (...) {
            }
            if (!self) co_return;
        }
    TransientNotice::show(QStringLiteral("Отключено: ") + item.title() +
                          QStringLiteral(". Память осталась на месте"));
    Trace::write(Kind::action, QStringLiteral("подключения: отключён помощник ") + item.clientID);
    Sound::remove.play();
}

void Connections::forgetAccount() {
    m_session = QUuid::createUuid();
    setItems({});
    setEndpoint({});
    setLoaded(false);
    setFailure(std::nullopt);
    if (!m_busy.empty()) {
        m_busy.clear();
        Q_EMIT busyChanged();
    }
}

void Connections::connectAssistant(const QString& raw) {
    if (const std::optional<Assistant> assistant = Assistants::fromRawValue(raw)) connect(*assistant);
}

void Connections::revokeConnection(const QString& id) {
    for (const ConnectionItem& item : m_items)
        if (item.id == id) return revoke(item);
}

void Connections::signIn() {
    AuthState& auth = AuthState::shared();
    auth.setLocalOnly(false);
    auth.setPhase(AppPhase::signedOut());
}

QString Connections::deviceID() {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    const auto settings = UserDefaults::standard();
    const QVariant stored = settings->value(deviceKey);
    if (stored.typeId() == QMetaType::QString && uuid.match(stored.toString()).hasMatch())
        return stored.toString();
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    settings->setValue(deviceKey, made);
    UserDefaults::sync(*settings);
    return made;
}

bool Connections::isThisMac(const ConnectionItem& item) {
    // Either side may be in capitals: the server keeps what it was sent, the defaults what was stored.
    return item.device && item.device->toLower() == deviceID().toLower();
}

QString Connections::words(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::APIError& failure) {
        using Case = api::APIError::Case;
        if (failure.kind() == Case::httpStatus && failure.statusCode() == 404)
            return QStringLiteral("сервер сейчас не принимает подключения");
        if (failure.kind() == Case::transport && !failure.text().isEmpty())
            return QStringLiteral("нет связи с сервером: ") + failure.text();
        if (failure.kind() == Case::unauthorized) return QStringLiteral("нужен вход заново");
        const QString description = failure.errorDescription();
        return description.isEmpty() ? QStringLiteral("сервер не ответил") : description;
    } catch (const SorvelError& failure) {
        if (!failure.userText().isEmpty()) return failure.userText();
        return QString::fromUtf8(failure.what());
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("сервер не ответил");
    }
}

QString Connections::checkedLabel() const {
    if (!m_checkedAt) return {};
    return ConnectionsRows::checked(*m_checkedAt, ConnectionsServices::current().now());
}

QVariantList Connections::localRows() const {
    QVariantList rows;
    const QDateTime now = ConnectionsServices::current().now();
    for (Assistant assistant : {Assistant::claudeCode, Assistant::codex, Assistant::cursor}) {
        if (!Assistants::installed(assistant)) continue;
        const std::optional<ConnectionItem> found = key(assistant);
        const ConnectionsRows::Status status =
            found ? ConnectionsRows::keyStatus(*found) : ConnectionsRows::Status{};
        rows.append(
            QVariantMap{{QStringLiteral("raw"), Assistants::rawValue(assistant)},
                        {QStringLiteral("title"), Assistants::title(assistant)},
                        {QStringLiteral("detail"), ConnectionsRows::assistantDetail(assistant, found, now)},
                        {QStringLiteral("busy"), m_busy.contains(assistant)},
                        {QStringLiteral("connected"), found.has_value()},
                        {QStringLiteral("keyID"), found ? found->id : QString()},
                        {QStringLiteral("statusText"), status.text},
                        {QStringLiteral("statusTone"), status.tone}});
    }
    return rows;
}

QVariantList Connections::connectionRows() const {
    QVariantList rows;
    const QDateTime now = ConnectionsServices::current().now();
    for (const ConnectionItem& item : active()) {
        const ConnectionsRows::Status status = ConnectionsRows::connectionStatus(item);
        rows.append(QVariantMap{{QStringLiteral("id"), item.id},
                                {QStringLiteral("title"), item.title()},
                                {QStringLiteral("detail"), ConnectionsRows::connectionDetail(item, now)},
                                {QStringLiteral("statusText"), status.text},
                                {QStringLiteral("statusTone"), status.tone}});
    }
    return rows;
}

QString Connections::content() const {
    return ConnectionsRows::content(m_failure.has_value(), !m_items.isEmpty(), !active().isEmpty(), m_loaded);
}

void Connections::setItems(QList<ConnectionItem> items) {
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

void Connections::setEndpoint(const QString& endpoint) {
    if (m_endpoint == endpoint) return;
    m_endpoint = endpoint;
    Q_EMIT endpointChanged();
}

void Connections::setLoading(bool loading) {
    if (m_loading == loading) return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void Connections::setLoaded(bool loaded) {
    if (m_loaded == loaded) return;
    m_loaded = loaded;
    Q_EMIT loadedChanged();
}

void Connections::setFailure(std::optional<QString> failure) {
    if (m_failure == failure) return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

void Connections::setCheckedAt(std::optional<QDateTime> checkedAt) {
    if (m_checkedAt == checkedAt) return;
    m_checkedAt = std::move(checkedAt);
    Q_EMIT checkedAtChanged();
}

void Connections::setBusy(Assistant assistant, bool busy) {
    if (m_busy.contains(assistant) == busy) return;
    if (busy)
        m_busy.insert(assistant);
    else
        m_busy.erase(assistant);
    Q_EMIT busyChanged();
}

void Connections::leave(Assistant assistant, QUuid generation) {
    if (m_session == generation) setBusy(assistant, false);
}

} // namespace sorvel::proto
