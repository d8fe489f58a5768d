/*
 * Runs the user's account operations: sign-in, registration, the e-mail code, and requesting or
 * cancelling deletion. Most follow one pattern: a public method validates the drafts, sets the
 * busy flag and detaches a coroutine, which catches the failure, clears the flag and then applies
 * the result. A sign-in can end in the working phase, in a failure message, or in the code or
 * deletion step, where the phase is signedOut and the step's own state carries the flow on. The
 * remember choice and the deletion credentials are kept between these steps.
 */
#include "AuthState.h"
#include "AuthStateSupport.h"
#include "DeletionCopy.h"
#include "SorvelAPI/AccountDeletionError.h"
#include "SorvelAPI/AuthFlowError.h"
#include "SorvelAPI/AuthService.h"
#include "SorvelStorage/Async/Detach.h"
#include "VerificationCopy.h"

#include <QTimeZone>

// The sign-in, registration, code and deletion operations of the account state.
namespace sorvel::proto {
namespace {

using api::APIError;
using namespace AuthStateSupport;

} // namespace

// --- sign-in, registration, code

void AuthState::signIn(bool remember, bool agreed) {
    // An empty draft or a running operation ends the call silently, while missing consent below is
    // reported through the phase.
    if (m_busy || m_email.isEmpty() || m_password.isEmpty()) return;
    if (!agreed) {
        setPhase(AppPhase::signInFailed(QStringLiteral("Отметь согласие с политикой персональных данных")));
        return;
    }
    setDeletionNotice(std::nullopt);
    // Kept beyond this call: runConfirmCode applies it when the sign-in is finished by a code, and
    // runCancelDeletion when it signs in again.
    m_rememberAfterVerification = remember;
    setBusy(true);
    async::detach(runSignIn(trimmed(m_email), m_password, remember), QStringLiteral("вход"), this);
}

// The strings are taken by value so that they live in the coroutine frame; references to the
// drafts could change or be cleared during the wait.
QCoro::Task<> AuthState::runSignIn(QString email, QString password, bool remember) {
    const AccountServices services = AccountServices::current();
    std::exception_ptr failure;
    try {
        // Set before the login, so the choice is already in force when the new tokens arrive.
        services.refreshTokens()->setRemembersSession(remember);
        const api::AuthService auth = services.auth();
        listenToSession(auth);
        auto signingIn = auth.login(email, password);
        co_await signingIn;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the result is applied, on success and on failure alike.
    setBusy(false);
    if (failure) {
        handleSignInFailure(failure, email, password);
        co_return;
    }
    setPassword({});
    setOnline(true);
    setPhase(AppPhase::working());
    // The account opens without waiting for this check, which may later return it to the sign-in
    // screen if the e-mail turns out to be unconfirmed.
    checkVerification();
    startAdminCheck();
    call(hooks().tapSound, QStringLiteral("timeline_day_open"));
}

// Two of the errors are not failures but open a further step: a pending deletion and an
// unconfirmed e-mail. Anything else becomes the message of signInFailed.
void AuthState::handleSignInFailure(std::exception_ptr error, const QString& email, const QString& password) {
    // Empties only the draft. The password parameter must not refer to m_password, or the
    // credentials stored below would be empty; runSignIn passes its own copy.
    setPassword({});
    try {
        std::rethrow_exception(error);
    } catch (const api::AuthFlowError& flow) {
        if (flow.kind() == api::AuthFlowError::Case::accountDeletionPending) {
            setDeletionPending(DeletionPendingState{flow.purgeAfter(), flow.codeCancellable()});
            // Cancelling a deletion sends the e-mail and password together with the code, so the
            // pair is held until the step is left or the user signs out.
            m_deletionCredentials = Credentials{email, password};
            setDeletionCodeInput({});
            setDeletionFailure(std::nullopt);
            // The server did answer, so the connection works even though the sign-in did not
            // complete.
            setOnline(true);
            setPhase(AppPhase::signedOut());
            journal(Kind::state, QStringLiteral("аккаунт: вход в удаляемый аккаунт - ждём код отмены"));
            return;
        }
        if (flow.kind() == api::AuthFlowError::Case::emailVerificationRequired) {
            // The false records that this code step came from a sign-in; runSignUp stores true in
            // the same place.
            setVerification({flow.verificationHandle(), false});
            setCodeInput({});
            setCodeFailure(std::nullopt);
            setOnline(true);
            setPhase(AppPhase::signedOut());
            journal(Kind::state, QStringLiteral("аккаунт: вход ждёт подтверждения почты"));
            return;
        }
    } catch (...) {
    }
    setPhase(AppPhase::signInFailed(message(error)));
}

void AuthState::signUp(bool remember, bool agreed) {
    if (m_busy || m_email.isEmpty() || m_password.isEmpty()) return;
    if (!agreed) {
        setPhase(AppPhase::signInFailed(QStringLiteral(
            "Отметь согласие с политикой персональных данных - без него аккаунт не создаётся")));
        return;
    }
    // Seven characters are refused and eight pass. The check comes before the busy flag and the
    // cleared draft, so the user can extend what was typed.
    if (characterCount(m_password) < 8) {
        setPhase(AppPhase::signInFailed(QStringLiteral("Пароль короче восьми знаков - добавь ещё")));
        return;
    }
    // Registration itself does not open a session, so the choice waits for runConfirmCode.
    m_rememberAfterVerification = remember;
    setBusy(true);
    const QString email = trimmed(m_email);
    // Copied before the draft is cleared; in the other order an empty password would be sent.
    const QString password = m_password;
    setPassword({});
    async::detach(runSignUp(email, password), QStringLiteral("регистрация"), this);
}

// Success leaves the phase alone: storing the handle makes awaitingCode true, and that is what
// moves the user on to the code step.
QCoro::Task<> AuthState::runSignUp(QString email, QString password) {
    const api::AuthService auth = AccountServices::current().auth();
    std::optional<api::RegistrationAcceptance> acceptance;
    std::exception_ptr failure;
    try {
        auto registering = auth.registerAccount(email, password, true);
        acceptance = co_await registering;
    } catch (...) {
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure) {
        setPhase(AppPhase::signInFailed(message(failure)));
        co_return;
    }
    setOnline(true);
    // The acceptance has a value whenever no failure was caught, so it can be dereferenced here
    // and in runResendCode.
    setVerification({acceptance->verificationHandle, true});
    setCodeInput({});
    setCodeFailure(std::nullopt);
    journal(Kind::action, QStringLiteral("аккаунт: создан из приложения, ждём код"));
    call(hooks().tapSound, QStringLiteral("timeline_day_open"));
}

void AuthState::confirmCode() {
    const QString code = trimmed(m_codeInput);
    // The length is measured after trimming, so " 123456 " is accepted while "12345" does nothing.
    if (m_busy || characterCount(code) != 6) return;
    // The handle is dereferenced below, so its absence has to end the call here, with a text that
    // sends the user back to sign-in.
    if (!m_verification.handle) {
        setCodeFailure(
            QStringLiteral("Заявка больше не доступна. Вернись ко входу и войди с почтой и паролем."));
        return;
    }
    setBusy(true);
    setCodeFailure(std::nullopt);
    async::detach(runConfirmCode(*m_verification.handle, code), QStringLiteral("аккаунт: код из письма"),
                  this);
}

QCoro::Task<> AuthState::runConfirmCode(QString handle, QString code) {
    const AccountServices services = AccountServices::current();
    std::exception_ptr failure;
    try {
        // A confirmed code opens the session, so the choice made on the sign-in or registration
        // form takes effect now.
        services.refreshTokens()->setRemembersSession(m_rememberAfterVerification);
        const api::AuthService auth = services.auth();
        listenToSession(auth);
        auto verifying = auth.verifyEmail(handle, code);
        co_await verifying;
    } catch (...) {
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure) {
        // The handle and the typed code are kept, so the user can correct the code or ask for
        // another one.
        setCodeFailure(VerificationCopy::failure(failure));
        co_return;
    }
    // Clearing the handle ends the code step before the phase turns to working. No e-mail check
    // follows, since the code has just confirmed the address.
    setVerification({});
    setCodeInput({});
    setPhase(AppPhase::working());
    startAdminCheck();
    call(hooks().showNotice, QStringLiteral("Почта подтверждена - аккаунт готов"));
    journal(Kind::action, QStringLiteral("аккаунт: почта подтверждена кодом"));
    call(hooks().playSound, QStringLiteral("balink"));
}

void AuthState::resendCode() {
    if (m_busy) return;
    if (!m_verification.handle) {
        setCodeFailure(
            QStringLiteral("Заявка больше не доступна. Вернись ко входу и войди с почтой и паролем."));
        return;
    }
    setBusy(true);
    setCodeFailure(std::nullopt);
    async::detach(runResendCode(*m_verification.handle), QStringLiteral("аккаунт: новый код"), this);
}

QCoro::Task<> AuthState::runResendCode(QString handle) {
    const api::AuthService auth = AccountServices::current().auth();
    std::optional<api::RegistrationAcceptance> acceptance;
    std::exception_ptr failure;
    try {
        auto resending = auth.resendVerification(handle);
        acceptance = co_await resending;
    } catch (...) {
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure) {
        setCodeFailure(VerificationCopy::failure(failure));
        co_return;
    }
    // The answer brings a new handle that replaces the previous one for the next confirmCode.
    // Where the step came from is carried over, so a step begun by registration stays marked as
    // such.
    setVerification({acceptance->verificationHandle, m_verification.startedBySignUp});
    call(hooks().showNotice, QStringLiteral("Если адрес можно подтвердить, письмо придёт."));
}

// The step is cleared here and not left to signOut, which returns early while another operation is
// running.
void AuthState::cancelCode() {
    setVerification({});
    setCodeInput({});
    setCodeFailure(std::nullopt);
    signOut();
}

// --- deletion

void AuthState::leaveDeletion() {
    // The parts of the step are dropped together; without the credentials cancelDeletion does
    // nothing. The phase and the e-mail draft stay as they are.
    setDeletionPending(std::nullopt);
    setDeletionCodeInput({});
    setDeletionFailure(std::nullopt);
    m_deletionCredentials.reset();
}

void AuthState::cancelDeletion() {
    const QString code = trimmed(m_deletionCodeInput);
    // The credentials exist only after a sign-in that met a pending deletion, so this cannot start
    // from any other state.
    if (m_busy || characterCount(code) != 6 || !m_deletionCredentials) return;
    setBusy(true);
    setDeletionFailure(std::nullopt);
    // The coroutine gets its own copy of the pair, because leaveDeletion resets the member before
    // the pair is used for the new sign-in.
    async::detach(runCancelDeletion(*m_deletionCredentials, code), QStringLiteral("аккаунт: отмена удаления"),
                  this);
}

QCoro::Task<> AuthState::runCancelDeletion(Credentials credentials, QString code) {
    const api::AuthService auth = AccountServices::current().auth();
    std::exception_ptr failure;
    try {
        auto cancelling = auth.cancelAccountDeletion(credentials.first, credentials.second, code);
        co_await cancelling;
    } catch (...) {
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure) {
        setDeletionCodeInput({});
        setDeletionFailure(DeletionCopy::failure(failure));
        try {
            std::rethrow_exception(failure);
        } catch (const api::AccountDeletionError& error) {
            // With the code attempts used up, the purge date stays on display but codeCancellable
            // turns false. The step may have been left during the request, hence the test that it
            // still exists.
            if (error.kind() == api::AccountDeletionError::Case::codeExhausted && m_deletionPending)
                setDeletionPending(DeletionPendingState{m_deletionPending->purgeAfter, false});
        } catch (...) {
        }
        co_return;
    }
    journal(Kind::action, QStringLiteral("аккаунт: удаление отменено кодом из письма"));
    leaveDeletion();
    // signIn reads the drafts, so they are filled from the copied pair first. The busy flag was
    // cleared above for the same reason: signIn returns at once while it is set.
    setEmail(credentials.first);
    setPassword(credentials.second);
    call(hooks().showNotice, QStringLiteral("Удаление отменено"));
    // Consent is passed as true because signIn would otherwise stop at its consent message; the
    // remember choice is the one from the attempt that met the deletion.
    signIn(m_rememberAfterVerification, true);
}

// Returns a text only when the caller has something to show. Nothing is returned for a repeated
// press, for success, and for a lost session, which is reported through the phase.
QCoro::Task<std::optional<QString>> AuthState::requestDeletion(QString password) {
    // A second press while the first request is out would ask the server twice.
    if (m_deletionRequested) co_return std::nullopt;
    m_deletionRequested = true;
    const AccountServices services = AccountServices::current();
    std::optional<QDateTime> purge;
    std::exception_ptr failure;
    try {
        const api::AuthService auth = services.auth();
        listenToSession(auth);
        auto requesting = auth.requestAccountDeletion(password, services.client());
        purge = co_await requesting;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the outcome is examined, so every exit below allows another attempt.
    m_deletionRequested = false;
    if (!failure) {
        journal(Kind::action, QStringLiteral("аккаунт: запрошено удаление, очистка через 7 дней (до ") +
                                  purge->toUTC().toString(Qt::ISODate) + QStringLiteral(")"));
        // Set before signOut, which leaves it in place, so it is visible on the sign-in screen
        // until the next signIn removes it.
        setDeletionNotice(
            QStringLiteral("Аккаунт будет удалён ") +
            DeletionCopy::date(*purge, QTimeZone::systemTimeZone()) +
            QStringLiteral(". Код для отмены придёт на почту аккаунта. Файлы на этом компьютере не "
                           "тронуты."));
        signOut();
        co_return std::nullopt;
    }
    // Tells a session that could not be renewed from a refusal of the deletion itself. The latter
    // returns its text and leaves the user signed in.
    bool refreshFailure = false;
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        refreshFailure =
            error.kind() == APIError::Case::refreshFailed || error.kind() == APIError::Case::unauthorized;
    } catch (...) {
    }
    if (!refreshFailure) {
        journal(Kind::failure, QStringLiteral("аккаунт: удаление не запрошено — ") + describe(failure));
        co_return DeletionCopy::failure(failure);
    }
    journal(Kind::failure, QStringLiteral("аккаунт: удаление не запрошено — вход не обновился"));
    // Whether a session is still stored decides the advice: if it is, trying again may work; if
    // not, a new sign-in is needed.
    bool stored = false;
    try {
        auto looking = services.hasStoredSessionOffMain();
        stored = co_await looking;
    } catch (...) {
        const std::exception_ptr store = std::current_exception();
        journal(Kind::failure,
                QStringLiteral("аккаунт: локальное хранилище входа недоступно — ") + describe(store));
        co_return message(store);
    }
    if (stored)
        co_return QStringLiteral(
            "Вход не обновился, аккаунт не удалён. Проверь интернет и попробуй ещё раз.");
    signOut();
    // Must follow signOut, which sets signedOut and would otherwise overwrite this message.
    setPhase(AppPhase::signInFailed(
        QStringLiteral("Вход истёк, аккаунт не удалён. Войди снова и повтори удаление.")));
    co_return std::nullopt;
}

} // namespace sorvel::proto
