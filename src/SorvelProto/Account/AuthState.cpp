#include "AuthState.h"

#include "AccountServices.h"
#include "DeletionCopy.h"
#include "Journal/Trace.h"
#include "Limits.h"
#include "ServerLimits.h"
#include "SessionFileError.h"
#include "SorvelAPI/AuthEndpoints.h"
#include "SorvelStorage/UserDefaults.h"
#include "VerificationCopy.h"

#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimeZone>

namespace sorvel::proto {
namespace {

using api::APIError;
using Kind = Trace::Kind;

template <typename Hook, typename... Args>
void call(const Hook& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

AccountHooks& hooks() {
    return AccountHooks::shared();
}

void journal(Kind kind, const QString& text) {
    Trace::write(kind, text);
}

// Kind and payload of any error, for journal lines.
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& known) {
        return known.typeName() + QStringLiteral(": ") + known.traceText();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

bool isTrimmable(QChar ch) {
    return ch == QLatin1Char('\t') || ch.category() == QChar::Separator_Space;
}

// Trimmed of space separators and tabs only: line breaks stay.
QString trimmed(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text.at(start)))
        ++start;
    while (end > start && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

void startAdminCheck() {
    call(hooks().checkAdmin);
}

QCoro::Task<> refreshLimitsThenStart() {
    co_await ServerLimits::refresh();
    ServerLimits::start();
    call(hooks().loadMemoryList);
    call(hooks().loadChats);
}

} // namespace

AuthState& AuthState::shared() {
    static AuthState* state = new AuthState;
    return *state;
}

QString AuthState::sessionExpiredMessage() {
    return QStringLiteral("Вход истёк. Войди снова с почтой и паролем.");
}

// --- properties

void AuthState::setPhase(AppPhase phase) {
    const AppPhase previous = std::exchange(m_phase, std::move(phase));
    if (!(previous == m_phase)) Q_EMIT phaseChanged();
    phaseReaction(previous);
}

void AuthState::phaseReaction(const AppPhase& previous) {
    const bool working = m_phase.kind == AppPhase::Case::working;
    if (!(previous == m_phase)) journal(Kind::state, QStringLiteral("сессия: ") + m_phase.text());
    if (!working) {
        call(hooks().forgetMemoryBank);
        call(hooks().forgetMemoryList);
        return;
    }
    if (previous.kind == AppPhase::Case::working) return;
    if (hooks().journalConsentGiven && hooks().journalConsentGiven()) call(hooks().startJournalUpload);
    if (!m_localOnly) refreshLimitsThenStart();
}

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
    if (!center || center == m_center) return;
    m_center = center;
    // Listeners run on the refreshing thread; the state changes only on the main one.
    QPointer<AuthState> self(this);
    m_invalidations = center->listen([self](const api::AuthSessionInvalidation&) {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->sessionEnded();
            },
            Qt::QueuedConnection);
    });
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
    if (m_phase.kind != AppPhase::Case::working || m_localOnly) return;
    journal(Kind::failure, QStringLiteral("сессия: вход истёк - обновить его не удалось"));
    Limits::shared().setServer(std::nullopt);
    call(hooks().forgetChats);
    call(hooks().forgetSummaries);
    call(hooks().forgetConnections);
    setVerification({});
    setCodeInput({});
    setCodeFailure(std::nullopt);
    setPassword({});
    setPhase(AppPhase::signInFailed(sessionExpiredMessage()));
}

void AuthState::checkSession() {
    setPhase(AppPhase::checking());
    setLocalOnly(false);
    const auto defaults = UserDefaults::standard();
    const QString key = QStringLiteral("sorvel.proto.local");
    const bool wasLocal = defaults->value(key).toBool();
    defaults->remove(key);
    if (wasLocal)
        journal(Kind::state, QStringLiteral("сессия: прежний выбор «без аккаунта» снят - режим убран"));
    runSessionCheck();
}

QCoro::Task<> AuthState::runSessionCheck() {
    const AccountServices services = AccountServices::current();
    std::exception_ptr failure;
    try {
        if (!co_await services.hasStoredSessionOffMain()) {
            setPhase(AppPhase::signedOut());
            co_return;
        }
        const api::AuthService auth = services.auth();
        listenToSession(auth);
        co_await auth.refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        setOnline(true);
        setPhase(AppPhase::working());
        verifyGate();
        startAdminCheck();
        co_return;
    }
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
    setOnline(false);
    setPhase(AppPhase::working());
    startAdminCheck();
}

QCoro::Task<> AuthState::verifyGate() {
    const AccountServices services = AccountServices::current();
    std::optional<api::AuthMeResponseDTO> me;
    try {
        const api::APIClient client = services.client();
        me = co_await client.send(api::AuthEndpoints::me(api::AuthEndpointPaths::djangoIdentityDefaults()));
    } catch (...) {
        co_return;
    }
    if (me->emailVerified.value_or(true)) co_return;
    const api::AuthService auth = services.auth();
    co_await auth.accessTokenStore()->setAccessToken(std::nullopt);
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
        AccountServices::current().refreshTokens()->setRemembersSession(false);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        journal(Kind::failure,
                QStringLiteral("выход: сохранённую сессию удалить не удалось — ") + describe(failure));
        call(hooks().showNotice, message(failure));
        return;
    }
    setBusy(true);
    Limits::shared().setServer(std::nullopt);
    runSignOut();
    call(hooks().forgetChats);
    call(hooks().forgetSummaries);
    call(hooks().forgetConnections);
    setLocalOnly(false);
    setVerification({});
    setCodeInput({});
    setCodeFailure(std::nullopt);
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
        co_await auth.logout();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        journal(Kind::failure, QStringLiteral("выход: серверный или локальный отказ — ") + describe(failure));
        co_await auth.accessTokenStore()->setAccessToken(std::nullopt);
        try {
            auth.refreshTokenStore()->deleteRefreshToken();
        } catch (...) {
            const std::exception_ptr deletion = std::current_exception();
            journal(Kind::failure,
                    QStringLiteral("выход: сохранённую сессию удалить не удалось — ") + describe(deletion));
            call(hooks().showNotice, message(deletion));
        }
    }
    setBusy(false);
}

// --- sign-in, registration, code

void AuthState::signIn(bool remember, bool agreed) {
    if (m_busy || m_email.isEmpty() || m_password.isEmpty()) return;
    if (!agreed) {
        setPhase(AppPhase::signInFailed(QStringLiteral("Отметь согласие с политикой персональных данных")));
        return;
    }
    setDeletionNotice(std::nullopt);
    m_rememberAfterVerification = remember;
    setBusy(true);
    runSignIn(trimmed(m_email), m_password, remember);
}

QCoro::Task<> AuthState::runSignIn(QString email, QString password, bool remember) {
    const AccountServices services = AccountServices::current();
    std::exception_ptr failure;
    try {
        services.refreshTokens()->setRemembersSession(remember);
        const api::AuthService auth = services.auth();
        listenToSession(auth);
        co_await auth.login(email, password);
    } catch (...) {
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure) {
        handleSignInFailure(failure, email, password);
        co_return;
    }
    setPassword({});
    setOnline(true);
    setPhase(AppPhase::working());
    verifyGate();
    startAdminCheck();
    call(hooks().tapSound, QStringLiteral("timeline_day_open"));
}

void AuthState::handleSignInFailure(std::exception_ptr error, const QString& email, const QString& password) {
    setPassword({});
    try {
        std::rethrow_exception(error);
    } catch (const api::AuthFlowError& flow) {
        if (flow.kind() == api::AuthFlowError::Case::accountDeletionPending) {
            setDeletionPending(DeletionPendingState{flow.purgeAfter(), flow.codeCancellable()});
            m_deletionCredentials = Credentials{email, password};
            setDeletionCodeInput({});
            setDeletionFailure(std::nullopt);
            setOnline(true);
            setPhase(AppPhase::signedOut());
            journal(Kind::state, QStringLiteral("аккаунт: вход в удаляемый аккаунт - ждём код отмены"));
            return;
        }
        if (flow.kind() == api::AuthFlowError::Case::emailVerificationRequired) {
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
    if (characterCount(m_password) < 8) {
        setPhase(AppPhase::signInFailed(QStringLiteral("Пароль короче восьми знаков - добавь ещё")));
        return;
    }
    m_rememberAfterVerification = remember;
    setBusy(true);
    const QString email = trimmed(m_email);
    const QString password = m_password;
    setPassword({});
    runSignUp(email, password);
}

QCoro::Task<> AuthState::runSignUp(QString email, QString password) {
    const api::AuthService auth = AccountServices::current().auth();
    std::optional<api::RegistrationAcceptance> acceptance;
    std::exception_ptr failure;
    try {
        acceptance = co_await auth.registerAccount(email, password, true);
    } catch (...) {
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure) {
        setPhase(AppPhase::signInFailed(message(failure)));
        co_return;
    }
    setOnline(true);
    setVerification({acceptance->verificationHandle, true});
    setCodeInput({});
    setCodeFailure(std::nullopt);
    journal(Kind::action, QStringLiteral("аккаунт: создан из приложения, ждём код"));
    call(hooks().tapSound, QStringLiteral("timeline_day_open"));
}

void AuthState::confirmCode() {
    const QString code = trimmed(m_codeInput);
    if (m_busy || characterCount(code) != 6) return;
    if (!m_verification.handle) {
        setCodeFailure(
            QStringLiteral("Заявка больше не доступна. Вернись ко входу и войди с почтой и паролем."));
        return;
    }
    setBusy(true);
    setCodeFailure(std::nullopt);
    runConfirmCode(*m_verification.handle, code);
}

QCoro::Task<> AuthState::runConfirmCode(QString handle, QString code) {
    const AccountServices services = AccountServices::current();
    std::exception_ptr failure;
    try {
        services.refreshTokens()->setRemembersSession(m_rememberAfterVerification);
        const api::AuthService auth = services.auth();
        listenToSession(auth);
        co_await auth.verifyEmail(handle, code);
    } catch (...) {
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure) {
        setCodeFailure(VerificationCopy::failure(failure));
        co_return;
    }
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
    runResendCode(*m_verification.handle);
}

QCoro::Task<> AuthState::runResendCode(QString handle) {
    const api::AuthService auth = AccountServices::current().auth();
    std::optional<api::RegistrationAcceptance> acceptance;
    std::exception_ptr failure;
    try {
        acceptance = co_await auth.resendVerification(handle);
    } catch (...) {
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure) {
        setCodeFailure(VerificationCopy::failure(failure));
        co_return;
    }
    setVerification({acceptance->verificationHandle, m_verification.startedBySignUp});
    call(hooks().showNotice, QStringLiteral("Если адрес можно подтвердить, письмо придёт."));
}

void AuthState::cancelCode() {
    setVerification({});
    setCodeInput({});
    setCodeFailure(std::nullopt);
    signOut();
}

// --- deletion

void AuthState::leaveDeletion() {
    setDeletionPending(std::nullopt);
    setDeletionCodeInput({});
    setDeletionFailure(std::nullopt);
    m_deletionCredentials.reset();
}

void AuthState::cancelDeletion() {
    const QString code = trimmed(m_deletionCodeInput);
    if (m_busy || characterCount(code) != 6 || !m_deletionCredentials) return;
    setBusy(true);
    setDeletionFailure(std::nullopt);
    runCancelDeletion(*m_deletionCredentials, code);
}

QCoro::Task<> AuthState::runCancelDeletion(Credentials credentials, QString code) {
    const api::AuthService auth = AccountServices::current().auth();
    std::exception_ptr failure;
    try {
        co_await auth.cancelAccountDeletion(credentials.first, credentials.second, code);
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
            if (error.kind() == api::AccountDeletionError::Case::codeExhausted && m_deletionPending)
                setDeletionPending(DeletionPendingState{m_deletionPending->purgeAfter, false});
        } catch (...) {
        }
        co_return;
    }
    journal(Kind::action, QStringLiteral("аккаунт: удаление отменено кодом из письма"));
    leaveDeletion();
    setEmail(credentials.first);
    setPassword(credentials.second);
    call(hooks().showNotice, QStringLiteral("Удаление отменено"));
    signIn(m_rememberAfterVerification, true);
}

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
        purge = co_await auth.requestAccountDeletion(password, services.client());
    } catch (...) {
        failure = std::current_exception();
    }
    m_deletionRequested = false;
    if (!failure) {
        journal(Kind::action, QStringLiteral("аккаунт: запрошено удаление, очистка через 7 дней (до ") +
                                  purge->toUTC().toString(Qt::ISODate) + QStringLiteral(")"));
        setDeletionNotice(
            QStringLiteral("Аккаунт будет удалён ") +
            DeletionCopy::date(*purge, QTimeZone::systemTimeZone()) +
            QStringLiteral(". Код для отмены придёт на почту аккаунта. Файлы на этом компьютере не "
                           "тронуты."));
        signOut();
        co_return std::nullopt;
    }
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
    bool stored = false;
    try {
        stored = co_await services.hasStoredSessionOffMain();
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
    setPhase(AppPhase::signInFailed(
        QStringLiteral("Вход истёк, аккаунт не удалён. Войди снова и повтори удаление.")));
    co_return std::nullopt;
}

} // namespace sorvel::proto
