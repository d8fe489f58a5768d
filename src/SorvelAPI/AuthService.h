#pragma once

#include "APIClient.h"
#include "AccessTokenWriter.h"
#include "AccountDeletionError.h"
#include "AuthEndpointPaths.h"
#include "AuthFlowError.h"
#include "AuthRecords.h"
#include "AuthRefreshCoordinator.h"
#include "AuthRefreshHandler.h"
#include "AuthSession.h"
#include "AuthSessionInvalidationCenter.h"
#include "KeychainTokenStore.h"

#include <QDateTime>

namespace sorvel::api {

// The client of the server's identity endpoints. A value: copies share the stores, the one
// refresh in flight and the invalidation centre.
class AuthService final : public AuthRefreshHandler {
public:
    static constexpr const char* refreshTokenHeader = "X-Sorvel-Refresh-Token";
    static constexpr double deletionTimeout = 60;

    AuthService(APIClient apiClient, std::shared_ptr<AccessTokenWriter> accessTokenStore,
                std::shared_ptr<KeychainTokenStore> refreshTokenStore, AuthEndpointPaths endpointPaths,
                diagnostics::DiagnosticsClient diagnostics,
                std::shared_ptr<AuthSessionInvalidationCenter> sessionInvalidationCenter = nullptr);

    QCoro::Task<AuthSession> login(QString email, QString password) const;
    QCoro::Task<AuthSession> login(LoginRequestDTO request) const;
    QCoro::Task<RegistrationAcceptance> registerAccount(QString email, QString password,
                                                        bool acceptPrivacy) const;
    QCoro::Task<AuthSession> verifyEmail(QString verificationHandle, QString code) const;
    QCoro::Task<RegistrationAcceptance> resendVerification(QString verificationHandle) const;
    // Sent through client, so the caller's refresh handler applies; gives the purge date.
    QCoro::Task<QDateTime> requestAccountDeletion(QString password, APIClient client) const;
    QCoro::Task<> cancelAccountDeletion(QString email, QString password, QString code) const;
    QCoro::Task<> logout() const;
    QCoro::Task<> clearLocalSession() const;

    // One exchange of the stored refresh token, shared by every caller; never clears the session.
    QCoro::Task<AuthSession> refresh() const;
    // Every failure becomes APIError::refreshFailed; a terminal one ends the local session first.
    QCoro::Task<QString> refreshAfterUnauthorized() override;

    [[nodiscard]] const APIClient& apiClient() const { return m_apiClient; }
    [[nodiscard]] const std::shared_ptr<AccessTokenWriter>& accessTokenStore() const {
        return m_accessTokenStore;
    }
    [[nodiscard]] const std::shared_ptr<KeychainTokenStore>& refreshTokenStore() const {
        return m_refreshTokenStore;
    }
    [[nodiscard]] const AuthEndpointPaths& endpointPaths() const { return m_endpointPaths; }
    [[nodiscard]] const std::shared_ptr<AuthRefreshCoordinator>& refreshCoordinator() const {
        return m_refreshCoordinator;
    }
    [[nodiscard]] const std::shared_ptr<AuthSessionInvalidationCenter>& sessionInvalidationCenter() const {
        return m_sessionInvalidationCenter;
    }

    // What the two translations make of a client failure: the flow or deletion error, or nothing.
    static std::optional<AuthFlowError> flowError(const APIError& error);
    static std::optional<AccountDeletionError> deletionError(const APIError& error);
    static bool isTerminalRefreshFailure(std::exception_ptr failure);

private:
    template <typename R>
    QCoro::Task<R> sendIdentity(APIEndpoint<R> endpoint) const;
    template <typename R>
    QCoro::Task<R> sendDeletion(APIEndpoint<R> endpoint, const APIClient& through) const;
    QCoro::Task<AuthSession> issueSession(LoginResponseDTO response) const;
    QCoro::Task<AuthSession> performRefresh() const;
    // The session held now when a sign-in or a sign-out replaced the one whose refresh token an
    // exchange sent; none while that one is still stored.
    QCoro::Task<std::optional<AuthSession>> sessionSince(QString sent) const;
    QCoro::Task<> resetSessionAfterTerminalRefreshFailure(std::exception_ptr failure) const;

    APIClient m_apiClient;
    std::shared_ptr<AccessTokenWriter> m_accessTokenStore;
    std::shared_ptr<KeychainTokenStore> m_refreshTokenStore;
    AuthEndpointPaths m_endpointPaths;
    diagnostics::DiagnosticsClient m_diagnostics;
    std::shared_ptr<AuthRefreshCoordinator> m_refreshCoordinator;
    std::shared_ptr<AuthSessionInvalidationCenter> m_sessionInvalidationCenter;
};

} // namespace sorvel::api
