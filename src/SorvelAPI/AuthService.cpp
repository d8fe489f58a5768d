/*
 * Carries out sign-in, registration, e-mail verification, account deletion, refresh and sign-out
 * against the server, and keeps the stored tokens in step. Requests pass through sendIdentity or
 * sendDeletion, which turn known server refusals into typed errors, and sign-in answers end in
 * issueSession, which stores both tokens. Refreshes pass through the shared coordinator to
 * performRefresh, which compares the stored refresh token before and after the exchange so as not
 * to overwrite a newer sign-in. Coroutines copy the service into self first, because the object
 * they were called on may be gone once they resume.
 */
#include "AuthService.h"

#include "AuthDiagnostics.h"
#include "ServerDate.h"

namespace sorvel::api {
namespace {

using diagnostics::DiagnosticsMetadata;
namespace AD = AuthDiagnostics;

const QString refreshFailedCategory = QStringLiteral("auth.refresh.failed");
const QString refreshFailedMessage = QStringLiteral("Auth refresh failed.");

// The defaults suit calls made before sign-in: no bearer token and the client's own time-out.
// Calls that need a session pass their requirement.
template <typename R, typename Body>
APIEndpoint<R> jsonPost(const QString& path, const Body& body,
                        APIAuthRequirement auth = APIAuthRequirement::none(),
                        std::optional<double> timeout = std::nullopt) {
    return APIEndpoint<R>::json(HTTPMethod::post, path, body, {}, {}, auth, timeout);
}

DiagnosticsMetadata failureMetadata(std::exception_ptr failure) {
    return {{QStringLiteral("error_kind"), AD::authErrorKind(failure)},
            {QStringLiteral("error_code"), AD::authErrorCode(failure)}};
}

// Nothing either when the response had no body or when the body is no envelope; callers treat both
// alike.
std::optional<IdentityErrorEnvelope> envelopeOf(const APIError& error) {
    if (!error.bodyText()) return std::nullopt;
    return IdentityErrorEnvelope::read(*error.bodyText());
}

// A 429 whose body can't be read still counts as a rate limit, just without a wait.
std::optional<qint64> retryAfterOf(const std::optional<IdentityErrorEnvelope>& envelope) {
    return envelope ? envelope->error.retryAfter : std::nullopt;
}

} // namespace

// Copies of the service share the stores and the coordinator through these pointers, so a refresh
// started from one copy is joined by callers of another.
AuthService::AuthService(APIClient apiClient, std::shared_ptr<AccessTokenWriter> accessTokenStore,
                         std::shared_ptr<KeychainTokenStore> refreshTokenStore,
                         AuthEndpointPaths endpointPaths, diagnostics::DiagnosticsClient diagnostics,
                         std::shared_ptr<AuthSessionInvalidationCenter> sessionInvalidationCenter)
    : m_apiClient(std::move(apiClient))
    , m_accessTokenStore(std::move(accessTokenStore))
    , m_refreshTokenStore(std::move(refreshTokenStore))
    , m_endpointPaths(std::move(endpointPaths))
    , m_diagnostics(std::move(diagnostics))
    , m_refreshCoordinator(AuthRefreshCoordinator::make())
    , m_sessionInvalidationCenter(std::move(sessionInvalidationCenter)) {}

// Gives nothing for a failure that has no sign-in meaning, and the caller then rethrows the
// original. Status 429 is tested before the envelope, so a 429 with an HTML body gives rateLimited
// without a wait, and a 429 with another code is a rate limit all the same.
std::optional<AuthFlowError> AuthService::flowError(const APIError& error) {
    if (error.kind() != APIError::Case::httpStatus) return std::nullopt;
    const std::optional<IdentityErrorEnvelope> envelope = envelopeOf(error);
    if (error.statusCode() == 429) return AuthFlowError::rateLimited(retryAfterOf(envelope));
    if (!envelope) return std::nullopt;
    const IdentityErrorEnvelope::Detail& detail = envelope->error;
    if (detail.code == QLatin1String("email_verification_required")) {
        // Without a handle the user couldn't go on to verify, so the server's plain error is kept.
        if (!detail.verificationHandle || detail.verificationHandle->isEmpty()) return std::nullopt;
        return AuthFlowError::emailVerificationRequired(*detail.verificationHandle);
    }
    if (detail.code == QLatin1String("invalid_verification")) return AuthFlowError::invalidVerification();
    // Covers a limit reported under a status other than 429.
    if (detail.code == QLatin1String("rate_limited")) return AuthFlowError::rateLimited(detail.retryAfter);
    if (detail.code == QLatin1String("account_deletion_pending")) {
        const std::optional<QDateTime> purge =
            detail.purgeAfter ? ServerDate::parse(*detail.purgeAfter) : std::nullopt;
        // Known code, incomplete data: this throws out of flowError itself, so the caller gets
        // invalidResponse in place of the original HTTP error.
        if (!purge || !detail.codeCancellable) throw APIError::invalidResponse();
        return AuthFlowError::accountDeletionPending(*purge, *detail.codeCancellable);
    }
    return std::nullopt;
}

// The same order of tests as flowError, with the codes of the deletion endpoints. An unknown code
// gives nothing, which keeps the original error.
std::optional<AccountDeletionError> AuthService::deletionError(const APIError& error) {
    if (error.kind() != APIError::Case::httpStatus) return std::nullopt;
    const std::optional<IdentityErrorEnvelope> envelope = envelopeOf(error);
    if (error.statusCode() == 429) return AccountDeletionError::rateLimited(retryAfterOf(envelope));
    if (!envelope) return std::nullopt;
    const QString& code = envelope->error.code;
    if (code == QLatin1String("invalid_password")) return AccountDeletionError::invalidPassword();
    if (code == QLatin1String("deletion_unavailable")) return AccountDeletionError::unavailable();
    if (code == QLatin1String("invalid_deletion_code")) return AccountDeletionError::invalidCode();
    if (code == QLatin1String("deletion_code_exhausted")) return AccountDeletionError::codeExhausted();
    if (code == QLatin1String("rate_limited"))
        return AccountDeletionError::rateLimited(envelope->error.retryAfter);
    return std::nullopt;
}

template <typename R>
QCoro::Task<R> AuthService::sendIdentity(APIEndpoint<R> endpoint) const {
    std::optional<AuthFlowError> translated;
    try {
        auto sending = m_apiClient.send(std::move(endpoint));
        co_return co_await sending;
    } catch (const APIError& error) {
        translated = flowError(error);
        // The bare throw passes on the original exception with its status and body.
        if (!translated) throw;
    }
    throw *translated;
}

template <typename R>
QCoro::Task<R> AuthService::sendDeletion(APIEndpoint<R> endpoint, const APIClient& through) const {
    // A copy held in the coroutine's frame: the reference may dangle once the caller's client is
    // gone while the request is suspended.
    const APIClient client = through;
    std::optional<AccountDeletionError> translated;
    try {
        auto sending = client.send(std::move(endpoint));
        co_return co_await sending;
    } catch (const APIError& error) {
        translated = deletionError(error);
        if (!translated) throw;
    }
    throw *translated;
}

// The refresh token is stored before the access token. If saving it throws, the access token is
// left as it was; and while the second store is awaited, a refresh in flight can already see in
// sessionSince that the session has changed.
QCoro::Task<AuthSession> AuthService::issueSession(LoginResponseDTO response) const {
    m_refreshTokenStore->saveRefreshToken(response.refreshToken);
    auto storing = m_accessTokenStore->setAccessToken(response.accessToken);
    co_await storing;
    co_return AuthSession{response.accessToken, RefreshTokenCredential{response.refreshToken}};
}

// No coroutine itself: it packs the arguments and returns the other overload's task.
QCoro::Task<AuthSession> AuthService::login(QString email, QString password) const {
    return login(LoginRequestDTO{std::move(email), std::move(password)});
}

QCoro::Task<AuthSession> AuthService::login(LoginRequestDTO request) const {
    const AuthService self = *this;
    auto endpoint = jsonPost<LoginResponseDTO>(m_endpointPaths.loginPath, request);
    auto sending = self.sendIdentity(std::move(endpoint));
    // A refusal throws here, before anything is stored, so a failed sign-in leaves the current
    // session's tokens alone.
    LoginResponseDTO response = co_await sending;
    auto issuing = self.issueSession(std::move(response));
    co_return co_await issuing;
}

// Signs in as well: the answer carries tokens, which are stored just as after login. The arguments
// come in handle, code order, while the record's members are code, then handle.
QCoro::Task<AuthSession> AuthService::verifyEmail(QString verificationHandle, QString code) const {
    const AuthService self = *this;
    auto endpoint =
        jsonPost<LoginResponseDTO>(m_endpointPaths.verifyEmailPath,
                                   VerifyEmailRequestDTO{std::move(code), std::move(verificationHandle)});
    auto sending = self.sendIdentity(std::move(endpoint));
    LoginResponseDTO response = co_await sending;
    auto issuing = self.issueSession(std::move(response));
    co_return co_await issuing;
}

namespace {
// Shared by registration and resending: a 2xx answer alone is not enough. Either accepted false or
// an empty handle fails the call, as the next step, verifyEmail, needs the handle.
RegistrationAcceptance acceptance(const RegistrationAcceptedDTO& answer) {
    if (!answer.accepted || answer.verificationHandle.isEmpty()) throw APIError::invalidResponse();
    return RegistrationAcceptance{answer.verificationHandle};
}
} // namespace

// Stores no token: the session comes later, when the returned handle goes to verifyEmail with the
// code from the letter.
QCoro::Task<RegistrationAcceptance> AuthService::registerAccount(QString email, QString password,
                                                                 bool acceptPrivacy) const {
    const AuthService self = *this;
    auto endpoint = jsonPost<RegistrationAcceptedDTO>(
        m_endpointPaths.registerPath,
        RegisterRequestDTO{std::move(email), std::move(password), acceptPrivacy});
    auto sending = self.sendIdentity(std::move(endpoint));
    const RegistrationAcceptedDTO answer = co_await sending;
    co_return acceptance(answer);
}

// Returns the handle from the answer, not the one sent, so the caller should go on with the
// returned one.
QCoro::Task<RegistrationAcceptance> AuthService::resendVerification(QString verificationHandle) const {
    const AuthService self = *this;
    auto endpoint = jsonPost<RegistrationAcceptedDTO>(
        m_endpointPaths.resendVerificationPath, ResendVerificationRequestDTO{std::move(verificationHandle)});
    auto sending = self.sendIdentity(std::move(endpoint));
    const RegistrationAcceptedDTO answer = co_await sending;
    co_return acceptance(answer);
}

// Sent through the client the caller passes, not the service's own, as the current user and with a
// time-out of its own. The stored tokens are not touched; the caller gets the purge moment and
// decides what comes next.
QCoro::Task<QDateTime> AuthService::requestAccountDeletion(QString password, APIClient client) const {
    const AuthService self = *this;
    auto endpoint = jsonPost<AccountDeletionAcceptedDTO>(m_endpointPaths.deletionPath,
                                                         AccountDeletionRequestDTO{std::move(password)},
                                                         APIAuthRequirement::bearer(true), deletionTimeout);
    auto sending = self.sendDeletion(std::move(endpoint), client);
    const AccountDeletionAcceptedDTO answer = co_await sending;
    const std::optional<QDateTime> purge = ServerDate::parse(answer.purgeAfter);
    // The status and the date must both hold: "deletion_pending" with an unreadable date fails
    // just as another status does.
    if (answer.status != QLatin1String("deletion_pending") || !purge) throw APIError::invalidResponse();
    co_return *purge;
}

// Needs no session: the e-mail, password and code in the body identify the account, so no bearer
// token is asked for.
QCoro::Task<> AuthService::cancelAccountDeletion(QString email, QString password, QString code) const {
    const AuthService self = *this;
    auto endpoint = jsonPost<DeletionStatusDTO>(
        m_endpointPaths.deletionCancelPath,
        CancelDeletionRequestDTO{std::move(email), std::move(password), std::move(code)});
    auto sending = self.sendDeletion(std::move(endpoint), self.m_apiClient);
    const DeletionStatusDTO answer = co_await sending;
    if (answer.status != QLatin1String("active")) throw APIError::invalidResponse();
}

// Tells the server first, while the tokens are still there to send, and then clears both stores. A
// failed request doesn't stop the clearing; its error is rethrown at the end, so a caller that
// sees it is signed out locally all the same.
QCoro::Task<> AuthService::logout() const {
    const AuthService self = *this;
    const std::optional<QString> refreshToken = m_refreshTokenStore->loadRefreshToken();
    std::exception_ptr requestFailure;
    // With no refresh token there is nothing to revoke, and only the local clearing runs.
    if (refreshToken && !refreshToken->isEmpty()) {
        // Without an access token (an offline launch, a failed refresh) the refresh token alone
        // still has to reach the server, or it would never be revoked there.
        std::optional<QString> access;
        if (const auto& provider = self.m_apiClient.accessTokenProvider()) {
            auto providing = provider->accessToken();
            access = co_await providing;
        }
        // bearer(false) leaves out the refresh-and-retry: a refresh would replace the very token
        // this request carries in its header.
        const bool bearer = access && !access->isEmpty();
        APIEndpoint<EmptyResponse> endpoint(
            HTTPMethod::post, self.m_endpointPaths.logoutPath, {},
            {{QString::fromLatin1(refreshTokenHeader), *refreshToken}}, std::nullopt,
            bearer ? APIAuthRequirement::bearer(false) : APIAuthRequirement::none(), std::nullopt);
        try {
            auto sending = self.m_apiClient.send(std::move(endpoint));
            co_await sending;
        } catch (...) {
            // Kept for later because a co_await is not allowed inside a handler, and the clearing
            // below has to await.
            requestFailure = std::current_exception();
        }
    }
    auto clearing = self.m_accessTokenStore->setAccessToken(std::nullopt);
    co_await clearing;
    self.m_refreshTokenStore->deleteRefreshToken();
    if (requestFailure) std::rethrow_exception(requestFailure);
}

// Drops the tokens on this device without telling the server, so the refresh token isn't revoked
// there.
QCoro::Task<> AuthService::clearLocalSession() const {
    const AuthService self = *this;
    auto clearing = self.m_accessTokenStore->setAccessToken(std::nullopt);
    co_await clearing;
    self.m_refreshTokenStore->deleteRefreshToken();
}

// One exchange of the stored refresh token for a new pair. It remembers the token it sends and
// afterwards asks sessionSince whether the store still holds it; if not, the newer session is
// returned and this answer is not stored. Call it through refresh, as two exchanges side by side
// would send the same token twice.
QCoro::Task<AuthSession> AuthService::performRefresh() const {
    const AuthService self = *this;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    self.m_diagnostics.info(QStringLiteral("auth.refresh.started"), QStringLiteral("Auth refresh started."));
    const std::optional<QString> stored = self.m_refreshTokenStore->loadRefreshToken();
    // An empty token counts as none, and no request is made. The refreshFailed thrown here is
    // terminal, so refreshAfterUnauthorized goes on to reset the session.
    if (!stored || stored->isEmpty()) {
        self.m_diagnostics.warning(refreshFailedCategory, refreshFailedMessage,
                                   {{QStringLiteral("duration_ms"), AD::elapsedMilliseconds(start)},
                                    {QStringLiteral("error_kind"), QStringLiteral("missing_refresh_token")},
                                    {QStringLiteral("error_code"), QStringLiteral("missing_refresh_token")}});
        throw APIError::refreshFailed();
    }
    // none() keeps this request out of refresh-and-retry: a refresh asked for from inside would
    // join this very flight and wait on itself.
    APIEndpoint<RefreshResponseDTO> endpoint(HTTPMethod::post, self.m_endpointPaths.refreshPath, {},
                                             {{QString::fromLatin1(refreshTokenHeader), *stored}},
                                             std::nullopt, APIAuthRequirement::none(), std::nullopt);
    std::optional<RefreshResponseDTO> answer;
    std::exception_ptr failure;
    try {
        auto sending = self.m_apiClient.send(std::move(endpoint));
        answer = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The failure is logged even when a newer session turns out to be there and the call then
        // succeeds.
        DiagnosticsMetadata metadata = failureMetadata(failure);
        metadata.insert(QStringLiteral("duration_ms"), AD::elapsedMilliseconds(start));
        self.m_diagnostics.error(refreshFailedCategory, refreshFailedMessage, metadata);
        // A refusal of a token a sign-in has since replaced says nothing of the session now held.
        auto since = self.sessionSince(*stored);
        const std::optional<AuthSession> now = co_await since;
        if (now) co_return *now;
        std::rethrow_exception(failure);
    }
    // Stored over a newer sign-in, this answer would leave the tokens the server has just
    // replaced, and the next refusal would end the new session.
    auto since = self.sessionSince(*stored);
    const std::optional<AuthSession> now = co_await since;
    // Stored while the token sent is still the current one, in issueSession's order: the refresh
    // token first, since the old one may no longer be accepted.
    if (!now) {
        self.m_refreshTokenStore->saveRefreshToken(answer->refreshToken);
        auto storing = self.m_accessTokenStore->setAccessToken(answer->accessToken);
        co_await storing;
    }
    self.m_diagnostics.info(QStringLiteral("auth.refresh.succeeded"),
                            QStringLiteral("Auth refresh succeeded."),
                            {{QStringLiteral("duration_ms"), AD::elapsedMilliseconds(start)},
                             {QStringLiteral("status"), QStringLiteral("succeeded")}});
    if (now) co_return *now;
    // Announced for a pair stored here; the return above skips it when a newer session was found.
    // The centre may be null.
    if (self.m_sessionInvalidationCenter) self.m_sessionInvalidationCenter->notifyRenewed();
    co_return AuthSession{answer->accessToken, RefreshTokenCredential{answer->refreshToken}};
}

// Tells whether the stored refresh token changed while an exchange was out. With "A" sent: "A"
// still stored gives nothing, so the exchange's outcome counts; "B" stored gives a session with
// "B" and the current access token; no token stored gives a session with both tokens empty.
QCoro::Task<std::optional<AuthSession>> AuthService::sessionSince(QString sent) const {
    const AuthService self = *this;
    std::optional<QString> stored;
    try {
        stored = self.m_refreshTokenStore->loadRefreshToken();
    } catch (...) {
        // Unreadable now: the exchange's own outcome stands.
        co_return std::nullopt;
    }
    // An empty optional doesn't equal any string, so a deleted token goes on as a change.
    if (stored == sent) co_return std::nullopt;
    // Replaced: by a sign-out, or by a sign-in that may not have stored its access token yet. An
    // empty access token then fails the one request that asked, and clears nothing.
    AuthSession now{QString(), RefreshTokenCredential{stored.value_or(QString())}};
    // Signed out meanwhile: a present session with empty tokens, which keeps performRefresh from
    // storing its answer and bringing the ended session back.
    if (!stored || stored->isEmpty()) co_return now;
    if (const auto& provider = self.m_apiClient.accessTokenProvider()) {
        try {
            auto providing = provider->accessToken();
            // If the provider fails or has no token, the access token stays empty and the session
            // is still reported as replaced.
            now.accessToken = (co_await providing).value_or(QString());
        } catch (...) {
        }
    }
    co_return now;
}

// Joins the flight in progress or starts one. The operation holds a copy of the service, so the
// stores live as long as the exchange, even if the caller and its service are gone by then.
QCoro::Task<AuthSession> AuthService::refresh() const {
    const AuthService self = *this;
    AuthRefreshCoordinator::Operation operation = [self] { return self.performRefresh(); };
    const std::shared_ptr<AuthRefreshCoordinator> coordinator = self.m_refreshCoordinator;
    auto refreshing = coordinator->refresh(std::move(operation));
    co_return co_await refreshing;
}

// Decides whether the session is lost or the refresh may be tried again later. A 401, or an
// APIError saying the token is missing or refused, is terminal; a 500, a 403, a network failure or
// a foreign exception is not. The pointer must not be null, since rethrowing null is undefined.
bool AuthService::isTerminalRefreshFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        switch (error.kind()) {
        case APIError::Case::httpStatus:
            return error.statusCode() == 401;
        case APIError::Case::missingAccessToken:
        case APIError::Case::refreshFailed:
        case APIError::Case::unauthorized:
            return true;
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

// Called after a request got a 401. On success it gives the new access token, which is empty if
// the user signed out meanwhile. Whatever the failure was, the caller sees refreshFailed; the
// cause itself goes to the diagnostics.
QCoro::Task<QString> AuthService::refreshAfterUnauthorized() {
    const AuthService self = *this;
    std::exception_ptr failure;
    try {
        auto refreshing = self.refresh();
        const AuthSession session = co_await refreshing;
        co_return session.accessToken;
    } catch (...) {
        failure = std::current_exception();
    }
    // After a passing failure, such as a lost connection, the tokens stay, so a later request can
    // try the refresh again. The reset waits until after the handler because it has to be awaited.
    if (isTerminalRefreshFailure(failure)) {
        auto resetting = self.resetSessionAfterTerminalRefreshFailure(failure);
        co_await resetting;
    }
    throw APIError::refreshFailed();
}

// Ends the session locally: logs the cause, clears both tokens, then notifies. Listeners hear of
// it after the clearing, so they don't find the old access token in the store.
QCoro::Task<> AuthService::resetSessionAfterTerminalRefreshFailure(std::exception_ptr failure) const {
    const AuthService self = *this;
    self.m_diagnostics.warning(QStringLiteral("auth.session.invalidated"),
                               QStringLiteral("Auth session invalidated after terminal refresh failure."),
                               failureMetadata(failure));
    auto clearing = self.m_accessTokenStore->setAccessToken(std::nullopt);
    co_await clearing;
    // A failure to delete is logged and not thrown, as the notice below must still go out for the
    // user to be asked to sign in.
    try {
        self.m_refreshTokenStore->deleteRefreshToken();
    } catch (...) {
        self.m_diagnostics.error(QStringLiteral("auth.session.invalidated_cleanup_failed"),
                                 QStringLiteral("Failed to clear local auth session after refresh failure."),
                                 failureMetadata(std::current_exception()));
    }
    if (self.m_sessionInvalidationCenter)
        self.m_sessionInvalidationCenter->notify(
            AuthSessionInvalidation{AuthSessionInvalidation::Reason::refreshFailed});
}

} // namespace sorvel::api
