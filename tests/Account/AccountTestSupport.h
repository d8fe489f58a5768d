#pragma once

#include "../SorvelAPI/APITestSupport.h"
#include "../SorvelProto/JournalFiles.h"
#include "Account/AccountServices.h"
#include "Account/AuthState.h"
#include "Account/Limits.h"
#include "Account/ServerLimits.h"
#include "IdentityServerDouble.h"
#include "Journal/Trace.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "support/TestHome.h"

#include <QDir>

namespace sorvel::test {

// The composition root of the application, wired to the identity double: the identity service's
// own client without refresh handler, and the application's client refreshing through it.
struct AccountWiring {
    explicit AccountWiring(
        const QUrl& baseURL, const QString& tokenFile,
        diagnostics::DiagnosticsClient diagnostics = diagnostics::DiagnosticsClient::noop())
        : accessTokens(std::make_shared<api::InMemoryAccessTokenStore>())
        , refreshTokens(std::make_shared<proto::LocalSessionTokenStore>(tokenFile))
        , center(api::AuthSessionInvalidationCenter::make())
        , auth(api::APIClient({baseURL}, transport(), accessTokens, nullptr, {}, diagnostics), accessTokens,
               refreshTokens, api::AuthEndpointPaths::djangoIdentityDefaults(), diagnostics, center)
        , client({baseURL}, transport(), accessTokens, std::make_shared<api::AuthService>(auth), {},
                 diagnostics) {}

    static std::shared_ptr<api::APITransport> transport() {
        return std::make_shared<api::NetworkAPITransport>();
    }

    // Makes the account state and the usage poll use this wiring.
    void install() const {
        proto::AccountServices::current() = {
            [client = client] { return client; }, [auth = auth] { return auth; },
            [store = refreshTokens] { return store; },
            [store = refreshTokens] {
                return proto::LocalSessionTokenStore::hasStoredSessionOffMain(store);
            }};
    }

    std::shared_ptr<api::InMemoryAccessTokenStore> accessTokens;
    std::shared_ptr<proto::LocalSessionTokenStore> refreshTokens;
    std::shared_ptr<api::AuthSessionInvalidationCenter> center;
    api::AuthService auth;
    api::APIClient client;
};

// Signs in to the double's one account through the account state, which then works.
inline void signInToTheDouble() {
    proto::AuthState& state = proto::AuthState::shared();
    state.setEmail(QStringLiteral("anna@example.ru"));
    state.setPassword(QStringLiteral("correct-horse"));
    state.signIn(true, true);
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    ASSERT_EQ(state.phase(), proto::AppPhase::working());
}

// The shared account state as a process starts it: checking, the account on, the usage poll on
// the monotonic clock. A test that worked or went local-only puts it back while its home, wiring
// and clocks still stand, so the next test's entry into work is a change the account's followers
// see, and no later poll waits on a clock that is gone.
inline void putBackTheAccountState() {
    proto::AuthState& state = proto::AuthState::shared();
    state.setLocalOnly(false);
    state.setPhase(proto::AppPhase::checking());
    proto::ServerLimits::setClock(Clock::monotonic());
    // What the poll learned belongs to that account: the next case's poll is the one to tell.
    proto::Limits::shared().setServer(std::nullopt);
}

inline QString tokenFileUnder(const TestHome& home) {
    return home.dataHome() + QStringLiteral("/Sorvel/Auth/session-token");
}

inline QStringList journalLines() {
    return withoutTimes(readLines(proto::Trace::filePath()));
}

inline api::APIEndpoint<api::EmptyResponse> probe() {
    return api::APIEndpoint<api::EmptyResponse>(api::HTTPMethod::get, QStringLiteral("/api/probe"), {}, {},
                                                std::nullopt, api::APIAuthRequirement::bearer(true),
                                                std::nullopt);
}

} // namespace sorvel::test
