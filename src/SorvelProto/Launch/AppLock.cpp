#include "Launch/AppLock.h"

#include "Detail/ShotWindow.h"
#include "Journal/Trace.h"
#include "Launch/LockEvents.h"
#include "Launch/PamCheck.h"
#include "Playback/Sound.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/UserDefaults.h"

#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QJSEngine>
#include <QTimer>
#include <QWindow>
#include <security/pam_appl.h>

namespace sorvel::proto {
namespace {

constexpr auto kIdle = std::chrono::seconds(900);
const QString kKey = QStringLiteral("sorvel.proto.lock");

bool storedSwitch() {
    const QVariant value = UserDefaults::standard()->value(kKey);
    return value.userType() == QMetaType::Bool && value.toBool();
}

void wipe(QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    bytes.detach();
    explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

AppLock::Owner AppLock::Owner::pam() {
    const QString service = PamCheck::service();
    const QString user = PamCheck::userName();
    return {[service, user](QByteArray password) -> QCoro::Task<int> {
                auto checking = async::offThread(
                    [service, user, password]() mutable { return PamCheck::check(service, user, password); });
                const int code = co_await checking;
                wipe(password);
                co_return code;
            },
            PamCheck::available(service, user)};
}

AppLock& AppLock::shared() {
    static AppLock* lock = [] {
        auto* made = new AppLock(Owner::pam(), Clock::continuous(), nullptr);
        // After the start-up has opened the journal's launch: the watch writes its own lines.
        QTimer::singleShot(0, made, [made] {
            auto* events = new LockEvents(made);
            const auto lock = [made] { made->lockNow(QStringLiteral("Компьютер заблокирован")); };
            connect(events, &LockEvents::screenLocked, made, lock);
            connect(events, &LockEvents::sessionSwitchedAway, made, lock);
        });
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(application, &QGuiApplication::applicationStateChanged, made,
                    [made](Qt::ApplicationState state) {
                        if (state == Qt::ApplicationActive)
                            made->applicationActive();
                        else
                            made->applicationInactive();
                    });
        return made;
    }();
    return *lock;
}

AppLock* AppLock::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

AppLock::AppLock(Owner owner, Clock clock, LockEvents* events, QObject* parent)
    : QObject(parent)
    , m_owner(std::move(owner))
    , m_clock(std::move(clock)) {
    m_enabled = storedSwitch();
    m_locked = m_enabled;
    if (events) {
        events->setParent(this);
        const auto lock = [this] { lockNow(QStringLiteral("Компьютер заблокирован")); };
        connect(events, &LockEvents::screenLocked, this, lock);
        connect(events, &LockEvents::sessionSwitchedAway, this, lock);
    }
}

AppLock::~AppLock() {
    *m_gone = true;
    wipe(m_typed);
}

void AppLock::setLocked(bool locked) {
    if (m_locked == locked) return;
    m_locked = locked;
    Q_EMIT lockedChanged();
    // Opened from outside (switched off): the password it was asking for is not needed.
    if (!locked && m_busy) cancelAsking();
}

void AppLock::setEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
}

void AppLock::setFailure(std::optional<QString> failure) {
    if (m_failure == failure) return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

void AppLock::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void AppLock::setAsking(const QString& reason) {
    if (m_asking == reason) return;
    m_asking = reason;
    Q_EMIT askingChanged();
}

void AppLock::store(bool enabled) {
    UserDefaults::standard()->setValue(kKey, enabled);
}

std::optional<QString> AppLock::message(int code) {
    switch (code) {
    case PAM_SUCCESS:
        return std::nullopt;
    case PAM_AUTH_ERR:
        return QStringLiteral("Пароль не подошёл. Попробуй ещё раз.");
    case PAM_MAXTRIES:
    case PAM_PERM_DENIED:
    case PAM_ACCT_EXPIRED:
        return QStringLiteral("Пароль сейчас не принимается. Попробуй позже.");
    default:
        return QStringLiteral("Не удалось проверить пароль (код %1)").arg(code);
    }
}

QCoro::Task<AppLock::Outcome> AppLock::askOwner(QString reason, bool keepOpen) {
    const std::shared_ptr<bool> gone = m_gone;
    setAsking(reason);
    auto answer = qCoro(this, &AppLock::answered);
    const bool cancelled = co_await answer;
    if (*gone) co_return Outcome{};
    if (cancelled) {
        setAsking({});
        co_return Outcome{};
    }
    // The dialog stays up while its answer is checked.
    QByteArray password = std::exchange(m_typed, {});
    m_checking = true;
    m_cancelledWhileChecking = false;
    auto checking = m_owner.check(std::move(password));
    const int code = co_await checking;
    if (*gone) co_return Outcome{};
    m_checking = false;
    Outcome outcome{code == PAM_SUCCESS, message(code)};
    outcome.again = !outcome.ok && keepOpen && !m_cancelledWhileChecking;
    if (!outcome.again) setAsking({});
    co_return outcome;
}

void AppLock::answer(const QString& password) {
    // An empty password is never handed to PAM: it can only fail, and it would end the asking.
    if (m_asking.isEmpty() || m_checking || password.isEmpty()) return;
    wipe(m_typed);
    m_typed = password.toUtf8();
    Q_EMIT answered(false);
}

void AppLock::cancelAsking() {
    if (m_asking.isEmpty()) return;
    // A check under way finishes first; its dialog then closes whatever it says.
    if (m_checking) {
        m_cancelledWhileChecking = true;
        return;
    }
    Q_EMIT answered(true);
}

void AppLock::enable() {
    if (m_enabled || m_busy) return;
    setBusy(true);
    setFailure(std::nullopt);
    auto running = enabling();
    Q_UNUSED(running);
}

QCoro::Task<> AppLock::enabling() {
    const std::shared_ptr<bool> gone = m_gone;
    for (;;) {
        // A wrong password keeps the dialog open, saying why, for the next try.
        auto asking = askOwner(QStringLiteral("включить замок на SORVEL"), true);
        const Outcome outcome = co_await asking;
        if (*gone) co_return;
        if (outcome.ok) {
            setBusy(false);
            setFailure(std::nullopt);
            setEnabled(true);
            setLocked(false);
            store(true);
            Trace::write(Trace::Kind::action, QStringLiteral("замок: включён (паролем компьютера)"));
            co_return;
        }
        setFailure(outcome.message);
        Trace::write(Trace::Kind::state, QStringLiteral("замок: включить не вышло - ") +
                                             outcome.message.value_or(QStringLiteral("отказ")));
        if (!outcome.again) break;
    }
    setBusy(false);
}

void AppLock::disable() {
    if (!m_enabled) return;
    setEnabled(false);
    setLocked(false);
    setFailure(std::nullopt);
    ++m_idleTicket;
    store(false);
    Trace::write(Trace::Kind::action, QStringLiteral("замок: выключен"));
}

void AppLock::lockNow(const QString& reason) {
    if (!m_enabled || m_locked) return;
    setLocked(true);
    setFailure(std::nullopt);
    if (pausePlayback) pausePlayback();
    closeSideWindows();
    Trace::write(Trace::Kind::state, QStringLiteral("замок: заперт (") + reason + QLatin1Char(')'));
}

void AppLock::closeSideWindows() {
    ShotWindow::shared().close();
    if (closeWidgetPanel) closeWidgetPanel();
    // The main window shows the lock screen; the floating widget, the dictation pill and the
    // captions stay, as they show nothing of the records.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->objectName() == QLatin1String("mainWindow")) continue;
        if (window->property("sorvelWidgetPanel").toBool()) continue;
        window->hide();
    }
}

void AppLock::unlock() {
    if (!m_locked || m_busy) return;
    setBusy(true);
    setFailure(std::nullopt);
    auto running = unlocking();
    Q_UNUSED(running);
}

QCoro::Task<> AppLock::unlocking() {
    const std::shared_ptr<bool> gone = m_gone;
    auto asking = askOwner(QStringLiteral("открыть SORVEL"), false);
    const Outcome outcome = co_await asking;
    if (*gone) co_return;
    setBusy(false);
    if (outcome.ok) {
        setLocked(false);
        Trace::write(Trace::Kind::state, QStringLiteral("замок: открыт"));
        Sound::expand.tap();
        co_return;
    }
    setFailure(outcome.message);
    Trace::write(Trace::Kind::state,
                 QStringLiteral("замок: не открыт - ") + outcome.message.value_or(QStringLiteral("отказ")));
}

void AppLock::applicationInactive() {
    if (!m_enabled || m_locked) return;
    auto running = idle(++m_idleTicket);
    Q_UNUSED(running);
}

void AppLock::applicationActive() {
    ++m_idleTicket;
}

QCoro::Task<> AppLock::idle(qint64 ticket) {
    const std::shared_ptr<bool> gone = m_gone;
    auto wait = m_clock.sleep(kIdle);
    co_await wait;
    if (*gone) co_return;
    if (ticket == m_idleTicket && m_enabled && !m_locked) lockNow(QStringLiteral("окно давно не открывали"));
}

} // namespace sorvel::proto
