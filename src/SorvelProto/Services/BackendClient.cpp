/*
 * Builds the application's shared network objects, each on first use, and keeps them for the rest
 * of the process. client() depends on auth(), and both use the same transport, access token store
 * and base address; chat() sits on top of client(). The base address is resolved once, and a bad
 * one ends the process at the first call that needs it.
 */
#include "BackendClient.h"

#include "BackendAddress.h"
#include "BackendDiagnostics.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>

namespace sorvel::proto::Backend {
namespace {

api::APIEnvironment environment() {
    return api::APIEnvironment{baseURL()};
}

const std::shared_ptr<api::APITransport>& transport() {
    static const std::shared_ptr<api::APITransport> shared = std::make_shared<api::NetworkAPITransport>();
    return shared;
}

} // namespace

QString baseURLPreconditionMessage(const QString& failureName) {
    // A missing key gives "SorvelAPIBaseURL missing", followed by a Russian note that startup
    // should already have stopped in ProtoApp.init.
    return QStringLiteral("SorvelAPIBaseURL ") + failureName +
           QStringLiteral(": запуск должен был остановиться в ProtoApp.init");
}

const QUrl& baseURL() {
    static const QUrl url = [] {
        const auto resolved = BackendAddress::resolve(AppInfo::main());
        if (const auto* failure = std::get_if<BackendAddress::Failure>(&resolved))
            qFatal("%s", qPrintable(baseURLPreconditionMessage(BackendAddress::name(*failure))));
        // qFatal does not return, so the variant holds a URL here.
        return std::get<QUrl>(resolved);
    }();
    return url;
}

const std::shared_ptr<api::InMemoryAccessTokenStore>& accessTokens() {
    static const auto store = std::make_shared<api::InMemoryAccessTokenStore>();
    return store;
}

const std::shared_ptr<LocalSessionTokenStore>& refreshTokens() {
    // The path is fixed at the first call; a later change of the current storage does not move the
    // store.
    static const auto store =
        std::make_shared<LocalSessionTokenStore>(QDir(storage::SorvelStorage::current().dataDirectory())
                                                     .filePath(QStringLiteral("Auth/session-token")));
    return store;
}

const std::shared_ptr<api::AuthSessionInvalidationCenter>& sessionInvalidationCenter() {
    static const auto center = api::AuthSessionInvalidationCenter::make();
    return center;
}

const api::AuthService& auth() {
    static const api::AuthService service(
        api::APIClient(environment(), transport(), accessTokens(), nullptr, {}, diagnostics()),
        accessTokens(), refreshTokens(), api::AuthEndpointPaths::djangoIdentityDefaults(), diagnostics(),
        sessionInvalidationCenter());
    return service;
}

const api::APIClient& client() {
    static const api::APIClient shared(environment(), transport(), accessTokens(),
                                       std::make_shared<api::AuthService>(auth()), {}, diagnostics());
    return shared;
}

const api::APIClientChatBackend& chat() {
    static const api::APIClientChatBackend shared(client());
    return shared;
}

QCoro::Task<bool> hasStoredSessionOffMain() {
    // The argument is evaluated first, so the store is created, if need be, on the calling thread.
    return LocalSessionTokenStore::hasStoredSessionOffMain(refreshTokens());
}

} // namespace sorvel::proto::Backend
