#pragma once

#include "AppPhase.h"
#include "DeletionPendingState.h"
#include "SorvelAPI/AuthSessionInvalidationCenter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::api {
class AuthService;
}

namespace sorvel::proto {

// The one account session of the application: the phase that decides what the window shows,
// the sign-in drafts, the e-mail code step, the pending-deletion step, the online flag and the
// busy flag that serialises the operations. Main thread only; server work runs in tasks on it.
class AuthState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The phase's journal form ("checking", "signedOut", "signInFailed(...)", "working", "empty").
    Q_PROPERTY(QString phaseText READ phaseText NOTIFY phaseChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(bool localOnly READ localOnly WRITE setLocalOnly NOTIFY localOnlyChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString codeInput READ codeInput WRITE setCodeInput NOTIFY codeInputChanged)
    Q_PROPERTY(QString deletionCodeInput READ deletionCodeInput WRITE setDeletionCodeInput NOTIFY
                   deletionCodeInputChanged)
    // A registration waits for the code from the letter; the failure of the last code, if any.
    Q_PROPERTY(bool awaitingCode READ awaitingCode NOTIFY stepsChanged)
    Q_PROPERTY(QString codeFailureText READ codeFailureText NOTIFY stepsChanged)
    // The phase's case name ("checking", "signedOut", "signInFailed", "working", "empty") and the
    // failure message of signInFailed (empty otherwise).
    Q_PROPERTY(QString phaseCase READ phaseCase NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseMessage READ phaseMessage NOTIFY phaseChanged)
    Q_PROPERTY(bool codeStartedBySignUp READ codeStartedBySignUp NOTIFY stepsChanged)
    Q_PROPERTY(bool hasCodeFailure READ hasCodeFailure NOTIFY stepsChanged)
    // The pending deletion: whether there is one, its text in the system's time zone, and whether
    // the e-mail code can still cancel it.
    Q_PROPERTY(bool hasDeletionPending READ hasDeletionPending NOTIFY stepsChanged)
    Q_PROPERTY(QString deletionPendingText READ deletionPendingText NOTIFY stepsChanged)
    Q_PROPERTY(bool codeCancellable READ codeCancellable NOTIFY stepsChanged)
    Q_PROPERTY(bool hasDeletionFailure READ hasDeletionFailure NOTIFY stepsChanged)
    Q_PROPERTY(QString deletionFailureText READ deletionFailureText NOTIFY stepsChanged)
    Q_PROPERTY(bool hasDeletionNotice READ hasDeletionNotice NOTIFY stepsChanged)
    Q_PROPERTY(QString deletionNoticeText READ deletionNoticeText NOTIFY stepsChanged)
public:
    using Credentials = std::pair<QString, QString>;

    static AuthState& shared();
    static AuthState* create(QQmlEngine*, QJSEngine*);
    // Set for good once an account has worked on this computer: its sign-in screen greets a
    // returning user.
    static constexpr const char* signedInHereKey = "sorvel.proto.account.signedInHere";

    [[nodiscard]] const AppPhase& phase() const { return m_phase; }
    // Every assignment runs the phase reaction, also one of the same value.
    void setPhase(AppPhase phase);
    [[nodiscard]] QString phaseText() const { return m_phase.text(); }
    [[nodiscard]] bool online() const { return m_online; }
    void setOnline(bool online);
    [[nodiscard]] bool localOnly() const { return m_localOnly; }
    void setLocalOnly(bool localOnly);
    [[nodiscard]] const IdentityVerificationState& verification() const { return m_verification; }
    [[nodiscard]] const QString& codeInput() const { return m_codeInput; }
    void setCodeInput(const QString& code);
    [[nodiscard]] const std::optional<QString>& codeFailure() const { return m_codeFailure; }
    [[nodiscard]] bool awaitingCode() const { return m_verification.handle.has_value(); }
    [[nodiscard]] QString codeFailureText() const { return m_codeFailure.value_or(QString()); }
    [[nodiscard]] bool hasCodeFailure() const { return m_codeFailure.has_value(); }
    [[nodiscard]] bool codeStartedBySignUp() const { return m_verification.startedBySignUp; }
    [[nodiscard]] QString phaseCase() const;
    [[nodiscard]] QString phaseMessage() const { return m_phase.message; }
    [[nodiscard]] bool hasDeletionPending() const { return m_deletionPending.has_value(); }
    [[nodiscard]] QString deletionPendingText() const;
    [[nodiscard]] bool codeCancellable() const {
        return m_deletionPending && m_deletionPending->codeCancellable;
    }
    [[nodiscard]] bool hasDeletionFailure() const { return m_deletionFailure.has_value(); }
    [[nodiscard]] QString deletionFailureText() const { return m_deletionFailure.value_or(QString()); }
    [[nodiscard]] bool hasDeletionNotice() const { return m_deletionNotice.has_value(); }
    [[nodiscard]] QString deletionNoticeText() const { return m_deletionNotice.value_or(QString()); }
    [[nodiscard]] const std::optional<DeletionPendingState>& deletionPending() const {
        return m_deletionPending;
    }
    [[nodiscard]] const QString& deletionCodeInput() const { return m_deletionCodeInput; }
    void setDeletionCodeInput(const QString& code);
    [[nodiscard]] const std::optional<QString>& deletionFailure() const { return m_deletionFailure; }
    [[nodiscard]] const std::optional<QString>& deletionNotice() const { return m_deletionNotice; }
    [[nodiscard]] const std::optional<Credentials>& deletionCredentials() const {
        return m_deletionCredentials;
    }
    [[nodiscard]] const QString& email() const { return m_email; }
    void setEmail(const QString& email);
    [[nodiscard]] const QString& password() const { return m_password; }
    void setPassword(const QString& password);
    [[nodiscard]] bool busy() const { return m_busy; }

    Q_INVOKABLE void checkSession();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void signIn(bool remember, bool agreed);
    Q_INVOKABLE void signUp(bool remember, bool agreed);
    Q_INVOKABLE void confirmCode();
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void cancelCode();
    Q_INVOKABLE void cancelDeletion();
    // The deletion step's back action.
    Q_INVOKABLE void leaveDeletion();
    // The failure text for the caller to show, or nothing.
    QCoro::Task<std::optional<QString>> requestDeletion(QString password);

    static QString message(std::exception_ptr error);
    static bool isSessionRejected(std::exception_ptr error);

    // The texts of a session that a failed refresh ended while the account worked.
    static QString sessionExpiredMessage();

Q_SIGNALS:
    void phaseChanged();
    void onlineChanged();
    void localOnlyChanged();
    void busyChanged();
    void emailChanged();
    void passwordChanged();
    void codeInputChanged();
    void deletionCodeInputChanged();
    // The code step, the deletion step or the deletion notice changed.
    void stepsChanged();

private:
    AuthState() = default;

    void setBusy(bool busy);
    void setVerification(IdentityVerificationState verification);
    void setCodeFailure(std::optional<QString> failure);
    void setDeletionPending(std::optional<DeletionPendingState> pending);
    void setDeletionFailure(std::optional<QString> failure);
    void setDeletionNotice(std::optional<QString> notice);
    void phaseReaction(const AppPhase& previous);
    void listenToSession(const api::AuthService& auth);
    void sessionEnded();

    QCoro::Task<> runSessionCheck();
    // Starts the check that the signed-in account's e-mail is confirmed.
    void checkVerification();
    QCoro::Task<> verifyGate();
    QCoro::Task<> runSignOut();
    QCoro::Task<> runSignIn(QString email, QString password, bool remember);
    QCoro::Task<> runSignUp(QString email, QString password);
    QCoro::Task<> runConfirmCode(QString handle, QString code);
    QCoro::Task<> runResendCode(QString handle);
    QCoro::Task<> runCancelDeletion(Credentials credentials, QString code);
    void handleSignInFailure(std::exception_ptr error, const QString& email, const QString& password);

    AppPhase m_phase = AppPhase::checking();
    bool m_online = true;
    bool m_localOnly = false;
    IdentityVerificationState m_verification;
    QString m_codeInput;
    std::optional<QString> m_codeFailure;
    std::optional<DeletionPendingState> m_deletionPending;
    QString m_deletionCodeInput;
    std::optional<QString> m_deletionFailure;
    std::optional<QString> m_deletionNotice;
    std::optional<Credentials> m_deletionCredentials;
    bool m_rememberAfterVerification = true;
    QString m_email;
    QString m_password;
    bool m_busy = false;
    bool m_deletionRequested = false;

    std::shared_ptr<api::AuthSessionInvalidationCenter> m_center;
    api::AuthSessionInvalidationCenter::Subscription m_invalidations;
    api::AuthSessionInvalidationCenter::Subscription m_renewals;
};

} // namespace sorvel::proto
