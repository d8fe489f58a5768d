/*
 * Moves the account session between its phases, from the launch check to sign-out. checkSession
 * probes the stored session and refreshes it, and the outcome goes through setPhase, whose
 * reaction starts or stops the work that belongs to a working account. Server work runs in
 * detached coroutines, while the visible state is changed on the main thread. Notices raised by a
 * token refresh arrive as queued calls that end the session or mark it online again. signOut
 * resets the local state at once and leaves the busy flag set until the server part has finished.
 */
#include "AuthState.h"

#include "AccountServices.h"
#include "AuthStateSupport.h"
#include "DeletionCopy.h"
#include "Journal/Trace.h"
#include "Limits.h"
#include "ServerLimits.h"
#include "Services/SessionFileError.h"
#include "SorvelAPI/AuthEndpoints.h"
#include "SorvelMeetings/MeetingSyncCursorStore.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/UserDefaults.h"
#include "VerificationCopy.h"

#include <QJSEngine>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimeZone>

namespace sorvel::proto {
namespace {

using api::APIError;
using namespace AuthStateSupport;

// Fetches the limits once before regular polling starts; the two load hooks also wait for that
// first answer.
QCoro::Task<> refreshLimitsThenStart() {
    auto refreshing = ServerLimits::refresh();
    co_await refreshing;
    // The session may have ended while its first answer was on the way: no poll outlives it.
    const AuthState& auth = AuthState::shared();
    // phaseReaction tested localOnly before the wait, but the event loop ran meanwhile, so both
    // conditions are tested again.
    if (auth.phase().kind != AppPhase::Case::working || auth.localOnly()) co_return;
    ServerLimits::start();
    call(hooks().loadMemoryList);
    call(hooks().loadChats);
}

} // namespace

AuthState& AuthState::shared() {
    // Created on first use and never deleted, so references to it stay valid until the process
    // exits and no destructor runs during static teardown.
    static AuthState* state = new AuthState;
    return *state;
}

AuthState* AuthState::create(QQmlEngine*, QJSEngine*) {
    // The QML engine would otherwise take ownership of the object returned by a singleton factory
    // and delete it with the engine, while C++ code still holds shared().
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QString AuthState::sessionExpiredMessage() {
    return QStringLiteral("Вход истёк. Войди снова с почтой и паролем.");
}

// --- properties

QString AuthState::phaseCase() const {
    // The case name is the text before the first parenthesis: "signInFailed(...)" gives
    // "signInFailed". For "working" indexOf returns -1, and left(-1) returns the whole string.
    const QString text = m_phase.text();
    return text.left(text.indexOf(QLatin1Char('(')));
}

QString AuthState::deletionPendingText() const {
    return m_deletionPending ? DeletionCopy::pending(*m_deletionPending, QTimeZone::systemTimeZone())
                             : QString();
}

void AuthState::setPhase(AppPhase phase) {
    // The new phase is stored before the signal, so a handler that reads phase() sees it. Equality
    // suppresses the signal only; the reaction below runs regardless.
    const AppPhase previous = std::exchange(m_phase, std::move(phase));
    if (!(previous == m_phase)) Q_EMIT phaseChanged();
    phaseReaction(previous);
}

// The stop branch runs for every non-working phase, even a repeated one, while the start branch
// runs only on entry into working. Going from checking to signedOut therefore calls
// ServerLimits::stop() although no poll was started.
void AuthState::phaseReaction(const AppPhase& previous) {
    const bool working = m_phase.kind == AppPhase::Case::working;
    if (!(previous == m_phase)) journal(Kind::state, QStringLiteral("сессия: ") + m_phase.text());
    if (!working) {
        ServerLimits::stop();
        call(hooks().forgetMemoryBank);
        call(hooks().forgetMemoryList);
        return;
    }
    // Setting working over working must not start a second limits task or upload.
    if (previous.kind == AppPhase::Case::working) return;
    // Written once: later entries find the flag already true and skip the write.
    if (const auto defaults = UserDefaults::standard(); !defaults->value(QLatin1String(signedInHereKey)).toBool())
        defaults->setValue(QLatin1String(signedInHereKey), true);
    // The consent hook may be unset, so its presence is tested before it is asked; no hook counts
    // as no consent.
    if (hooks().journalConsentGiven && hooks().journalConsentGiven()) call(hooks().startJournalUpload);
    if (!m_localOnly)
        async::detach(refreshLimitsThenStart(), QStringLiteral("лимиты: первое обновление"), this);
}

// The return leaves the setter itself, so code placed after the macro would run only on a real
// change. It reads the setter's parameter by the name value, and it stores before emitting so that
// handlers see the new state.
#define SORVEL_SETTER(setter, member, signal)                                                                \
    if (member == value) return;                                                                             \
    member = value;                                                                                          \
    Q_EMIT signal();

void AuthState::setOnline(bool value) {
    SORVEL_SETTER(setOnline, m_online, onlineChanged)
}
void AuthState::setLocalOnly(bool value) {
    SORVEL_SETTER(setLocalOnly, m_localOnly, localOnlyChanged)
}
void AuthState::setBusy(bool value) {
    SORVEL_SETTER(setBusy, m_busy, busyChanged)
}
void AuthState::setEmail(const QString& value) {
    SORVEL_SETTER(setEmail, m_email, emailChanged)
}
void AuthState::setPassword(const QString& value) {
    SORVEL_SETTER(setPassword, m_password, passwordChanged)
}
void AuthState::setCodeInput(const QString& value) {
    SORVEL_SETTER(setCodeInput, m_codeInput, codeInputChanged)
}
void AuthState::setDeletionCodeInput(const QString& value) {
    SORVEL_SETTER(setDeletionCodeInput, m_deletionCodeInput, deletionCodeInputChanged)
}
// This setter and the ones below share stepsChanged, so a change to one of them makes QML re-read
// the bindings of the whole code and deletion steps.
void AuthState::setVerification(IdentityVerificationState value) {
    SORVEL_SETTER(setVerification, m_verification, stepsChanged)
}
void AuthState::setCodeFailure(std::optional<QString> value) {
    SORVEL_SETTER(setCodeFailure, m_codeFailure, stepsChanged)
}
void AuthState::setDeletionPending(std::optional<DeletionPendingState> value) {
    SORVEL_SETTER(setDeletionPending, m_deletionPending, stepsChanged)
}
void AuthState::setDeletionFailure(std::optional<QString> value) {
    SORVEL_SETTER(setDeletionFailure, m_deletionFailure, stepsChanged)
}
void AuthState::setDeletionNotice(std::optional<QString> value) {
    SORVEL_SETTER(setDeletionNotice, m_deletionNotice, stepsChanged)
}

#undef SORVEL_SETTER

// --- errors

QString AuthState::message(std::exception_ptr error) {
    // Rethrowing is the way to recover the type behind an exception_ptr, and the pointer must not
    // be null. A matched error with an empty text falls out of the try block and ends at the
    // general sentence below, so the result is never empty for it.
    try {
        std::rethrow_exception(error);
    } catch (const api::AuthFlowError& flow) {
        return flow.errorDescription();
    } catch (const APIError& api) {
        if (api.kind() == APIError::Case::transport)
            return QStringLiteral("Нет связи с сервером: ") + api.text();
        if (api.kind() == APIError::Case::unauthorized)
            return QStringLiteral("Не подошла почта или пароль. Проверь раскладку.");
        const QString text = api.errorDescription();
        if (!text.isEmpty()) return text;
    } catch (const SorvelError& other) {
        if (!other.userText().isEmpty()) return other.userText();
    } catch (...) {
    }
    return QStringLiteral("Войти не удалось");
}

bool AuthState::isSessionRejected(std::exception_ptr error) {
    // True only when the server refused the session: unauthorized, or an HTTP status of 401 or
    // 403. A 500 or a lost connection gives false, which lets runSessionCheck keep the account
    // working offline.
    try {
        std::rethrow_exception(error);
    } catch (const APIError& api) {
        if (api.kind() == APIError::Case::unauthorized) return true;
        return api.kind() == APIError::Case::httpStatus &&
               (api.statusCode() == 401 || api.statusCode() == 403);
    } catch (...) {
    }
    return false;
}

// --- the session as a whole

void AuthState::listenToSession(const api::AuthService& auth) {
    const auto& center = auth.sessionInvalidationCenter();
    // Several operations call this before they use the server, so a center that is already being
    // listened to is left alone. Without a center the present subscriptions stay.
    if (!center || center == m_center) return;
    m_center = center;
    // Listeners run on the refreshing thread; the state changes only on the main one.
    QPointer<AuthState> self(this);
    // The queued call runs later from the event loop, not inside the refresh that reported the
    // failure. The phase may have changed by then, which is why sessionEnded checks it again.
    m_invalidations = center->listen([self](const api::AuthSessionInvalidation&) {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->sessionEnded();
            },
            Qt::QueuedConnection);
    });
    // A successful renewal is what brings an account that started offline back online without a
    // new sign-in.
    m_renewals = center->listenRenewals([self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->setOnline(true);
            },
            Qt::QueuedConnection);
    });
}

// A refresh failed for good while the account worked: both tokens are gone, so the account can
// no longer reach the server; sign-in takes over instead of a window whose every call fails.
void AuthState::sessionEnded() {
    // A notice that arrives after a sign-out, or while the launch check still runs, is dropped
    // here; otherwise it would replace that phase with an expiry message.
    if (m_phase.kind != AppPhase::Case::working || m_localOnly) return;
    journal(Kind::failure, QStringLiteral("сессия: вход истёк - обновить его не удалось"));
    Limits::shared().setServer(std::nullopt);
    call(hooks().forgetChats);
    call(hooks().forgetSummaries);
    call(hooks().forgetConnections);
    call(hooks().forgetAgent);
    call(hooks().forgetAdmin);
    setVerification({});
    setCodeInput({});
    setCodeFailure(std::nullopt);
    setPassword({});
    // The phase goes last, so whoever reacts to it finds the account's data already forgotten. The
    // e-mail draft is kept, unlike in signOut, because the same user is expected to sign in again.
    setPhase(AppPhase::signInFailed(sessionExpiredMessage()));
}

void AuthState::checkSession() {
    // Going back to checking also runs the stop branch of phaseReaction, so polling is halted
    // while the session is examined.
    setPhase(AppPhase::checking());
    setLocalOnly(false);
    const auto defaults = UserDefaults::standard();
    const QString key = QStringLiteral("sorvel.proto.local");
    // Read before the key is removed, so the journal entry below appears once and not on later
    // checks.
    const bool wasLocal = defaults->value(key).toBool();
    defaults->remove(key);
    if (wasLocal)
        journal(Kind::state, QStringLiteral("сессия: прежний выбор «без аккаунта» снят - режим убран"));
    async::detach(runSessionCheck(), QStringLiteral("сессия: проверка"), this);
}

// Ends in one of four ways: no stored session or a refused one gives signedOut, a renewed one
// gives working online, an unreadable store gives signInFailed, and any other failure gives
// working offline.
QCoro::Task<> AuthState::runSessionCheck() {
    const AccountServices services = AccountServices::current();
    std::exception_ptr failure;
    try {
        auto looking = services.hasStoredSessionOffMain();
        if (!co_await looking) {
            setPhase(AppPhase::signedOut());
            co_return;
        }
        const api::AuthService auth = services.auth();
        // Subscribed before the refresh starts, so its own notices are not missed.
        listenToSession(auth);
        auto refreshing = auth.refresh();
        co_await refreshing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        setOnline(true);
        setPhase(AppPhase::working());
        checkVerification();
        startLaunchAdminCheck();
        co_return;
    }
    // A storage error has to be picked out first: isSessionRejected returns false for it, so it
    // would otherwise pass for a lost connection and open the window as working. Other errors are
    // swallowed here and sorted below.
    try {
        std::rethrow_exception(failure);
    } catch (const SessionFileError& error) {
        setPhase(AppPhase::signInFailed(message(failure)));
        journal(Kind::failure,
                QStringLiteral("сессия: локальное хранилище недоступно — ") + describe(failure));
        co_return;
    } catch (...) {
    }
    if (isSessionRejected(failure)) {
        setPhase(AppPhase::signedOut());
        co_return;
    }
    // The server gave no verdict on the session, for example a transport error or a 500, so the
    // account stays usable. The e-mail check is left out because it needs the server's answer.
    setOnline(false);
    setPhase(AppPhase::working());
    startLaunchAdminCheck();
}

void AuthState::checkVerification() {
    async::detach(verifyGate(), QStringLiteral("аккаунт: проверка почты"), this);
}

// Runs after the phase is already working and takes it back only on a definite "not verified". A
// failed request or an answer without the field leaves the account working.
QCoro::Task<> AuthState::verifyGate() {
    const AccountServices services = AccountServices::current();
    std::optional<api::AuthMeResponseDTO> me;
    try {
        const api::APIClient client = services.client();
        auto asking = client.send(api::AuthEndpoints::me(api::AuthEndpointPaths::djangoIdentityDefaults()));
        me = co_await asking;
    } catch (...) {
        co_return;
    }
    if (me->emailVerified.value_or(true)) co_return;
    const api::AuthService auth = services.auth();
    // Both tokens are dropped before the phase changes, so a fresh sign-in, which can lead to the
    // code step, is the way on.
    auto clearing = auth.accessTokenStore()->setAccessToken(std::nullopt);
    co_await clearing;
    try {
        auth.refreshTokenStore()->deleteRefreshToken();
    } catch (...) {
    }
    setPhase(AppPhase::signInFailed(
        QStringLiteral("Почта ещё не подтверждена. Войди снова, чтобы получить код.")));
    journal(Kind::state, QStringLiteral("аккаунт: почта не подтверждена - нужен новый вход"));
}

void AuthState::signOut() {
    if (m_busy) return;
    try {
        // Done before anything else changes: if it throws, the user gets a notice and the account
        // stays exactly as it was.
        AccountServices::current().refreshTokens()->setRemembersSession(false);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        journal(Kind::failure,
                QStringLiteral("выход: сохранённую сессию удалить не удалось — ") + describe(failure));
        call(hooks().showNotice, message(failure));
        return;
    }
    // Must precede the task. A QCoro::Task starts running when it is called, and runSignOut ends
    // by clearing the flag, so setting it afterwards could leave it on for good.
    setBusy(true);
    Limits::shared().setServer(std::nullopt);
    // Not awaited: the sign-in screen appears at once, while the busy flag keeps signIn and signUp
    // from starting until the logout has finished.
    async::detach(runSignOut(), QStringLiteral("выход"), this);
    call(hooks().forgetChats);
    call(hooks().forgetSummaries);
    call(hooks().forgetConnections);
    call(hooks().forgetAgent);
    call(hooks().forgetAdmin);
    // The next account reads the change feed from its start, never from this one's place.
    meetings::MeetingSyncCursorStore::forgetAll(*UserDefaults::standard());
    setLocalOnly(false);
    setVerification({});
    setCodeInput({});
    setCodeFailure(std::nullopt);
    // The deletion notice is deliberately absent from this reset: requestDeletion sets it just
    // before signing out, to be read on the sign-in screen.
    setPhase(AppPhase::signedOut());
    setEmail({});
    setPassword({});
    // The pair was kept only to cancel a deletion; signed out, nothing may use it.
    m_deletionCredentials.reset();
}

QCoro::Task<> AuthState::runSignOut() {
    const api::AuthService auth = AccountServices::current().auth();
    std::exception_ptr failure;
    try {
        auto leaving = auth.logout();
        co_await leaving;
    } catch (...) {
        failure = std::current_exception();
    }
    // co_await is not allowed inside a catch handler, so the exception is carried out here before
    // the tokens are cleared by hand.
    if (failure) {
        journal(Kind::failure, QStringLiteral("выход: серверный или локальный отказ — ") + describe(failure));
        auto clearing = auth.accessTokenStore()->setAccessToken(std::nullopt);
        co_await clearing;
        try {
            auth.refreshTokenStore()->deleteRefreshToken();
        } catch (...) {
            const std::exception_ptr deletion = std::current_exception();
            journal(Kind::failure,
                    QStringLiteral("выход: сохранённую сессию удалить не удалось — ") + describe(deletion));
            // The screen already shows signed out, so a notice is how the user learns that the
            // stored session could not be removed.
            call(hooks().showNotice, message(deletion));
        }
    }
    // Reached with or without a failure; until then further operations are refused.
    setBusy(false);
}

} // namespace sorvel::proto
