/*
 * Runs the splash as two detached coroutines steered by flags. start launches entrance, which
 * polls for an exposed window and the logo's first frame, starts the sound and sleeps along the
 * take's times until the splash counts as settled. leaveIfReady is the one gate to leave;
 * entrance, skip and a change of account phase all try it, and it opens once the splash is settled
 * and the account check is over. The settled, leaving and finished flags are never lowered, so
 * later attempts return early.
 */
#include "Launch/LaunchIntroSequence.h"

#include "Account/AuthState.h"
#include "Dictation/ParakeetState.h"
#include "Journal/Trace.h"
#include "Launch/LaunchIntro.h"
#include "Launch/LaunchSound.h"
#include "SorvelDesignSystem/SorvelDesign.h"
#include "SorvelDesignSystem/SorvelLogoIntroItem.h"
#include "SorvelStorage/UserDefaults.h"

#include <QCoro/QCoroTimer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWindow>

namespace sorvel::proto {
namespace {

using std::chrono::milliseconds;

// Fractions of a millisecond are cut off, not rounded: 0.4509 s becomes 450 ms.
milliseconds ms(double seconds) {
    return milliseconds(qint64(seconds * 1000));
}

bool anyWindowExposed() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->isExposed()) return true;
    return false;
}

// The portal's reply is a variant that may hold another variant.
QVariant unwrapped(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

LaunchIntroSequence::LaunchIntroSequence(QObject* parent)
    : LaunchIntroSequence(AuthState::shared(), LaunchIntro::shared(), Clock::monotonic(), parent) {}

LaunchIntroSequence::LaunchIntroSequence(AuthState& auth, LaunchIntro& intro, Clock clock, QObject* parent)
    : QObject(parent)
    , onScreen(&anyWindowExposed)
    , m_auth(auth)
    , m_intro(intro)
    , m_clock(std::move(clock)) {
    // A phase change before the splash has settled does nothing here; entrance tries the gate
    // again when it gets there.
    connect(&m_auth, &AuthState::phaseChanged, this, [this] {
        if (m_started) leaveIfReady();
    });
    readReduceMotion();
}

bool LaunchIntroSequence::checking() const {
    return m_auth.phase().kind == AppPhase::Case::checking;
}

QString LaunchIntroSequence::accessibleName() const {
    return m_isStatusVisible ? QStringLiteral("SORVEL, ") + QString::fromUtf8(statusText).toLower()
                             : QStringLiteral("SORVEL");
}

void LaunchIntroSequence::setLogoStarted(bool started) {
    if (m_logoStarted == started) return;
    m_logoStarted = started;
    Q_EMIT changed();
}

void LaunchIntroSequence::shareTake(QQuickItem* logo) const {
    if (auto* intro = qobject_cast<design::SorvelLogoIntroItem*>(logo)) intro->setTake(m_intro.take());
}

// Reduced motion is the desktop's "no animations"; no portal means motion is allowed. What is
// found here is also the design system's one setting, which every other view reads.
void LaunchIntroSequence::readReduceMotion() {
    // The environment variable wins and spares the D-Bus call. No signal is needed, as this runs
    // in the constructor, before anything can connect.
    if (qEnvironmentVariable("SORVEL_REDUCE_MOTION") == QLatin1String("1")) {
        m_reduceMotion = true;
        design::SorvelDesign::shared().setReduceMotion(true);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // The reply is awaited for at most 500 ms without blocking. The watcher is a child of this
    // object, so a reply that outlives the splash reaches nobody.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 500), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        const QVariant value = unwrapped(reply.arguments().first());
        // Only a plain boolean false asks for reduced motion; an error, an empty reply or another
        // type leaves motion on.
        if (value.userType() != QMetaType::Bool || value.toBool() || m_reduceMotion) return;
        m_reduceMotion = true;
        design::SorvelDesign::shared().setReduceMotion(true);
        Q_EMIT changed();
    });
}

void LaunchIntroSequence::start() {
    if (m_started) return;
    m_started = true;
    // The coroutine runs on after the task handle is dropped, so it gets a QPointer and must check
    // it after each wait.
    auto running = entrance(QPointer(this));
    Q_UNUSED(running);
}

void LaunchIntroSequence::showStatus(int fade) {
    // The first caller sets the fade; a later one cannot restart it.
    if (m_isStatusVisible) return;
    m_statusFade = fade;
    m_isStatusVisible = true;
    Q_EMIT changed();
}

QCoro::Task<> LaunchIntroSequence::entrance(QPointer<LaunchIntroSequence> self) {
    // First launch: the dictation model gets ready in the background while the logo types.
    const QVariant tourDone = UserDefaults::standard()->value(QStringLiteral("sorvel.proto.tourDone"));
    // Only a stored boolean true counts as a finished tour; a missing value or one of another type
    // means first launch.
    if (!(tourDone.userType() == QMetaType::Bool && tourDone.toBool()) &&
        ParakeetState::shared().phase().kind != ParakeetState::Phase::Kind::ready) {
        Trace::write(Trace::Kind::action, QStringLiteral("первый запуск: готовлю диктовку в фоне"));
        ParakeetState::shared().prepare();
    }
    // Waits at most about 180 × 8 = 1440 ms, then goes on as if a window were shown, so a window
    // that is never exposed cannot hold up the start.
    for (int look = 0; look < 180; ++look) {
        if (!self) co_return;
        if (self->onScreen()) break;
        auto pause = QCoro::sleepFor(milliseconds(8));
        co_await pause;
    }
    if (!self) co_return;
    self->m_isOnScreen = true;
    Q_EMIT self->changed();
    // Time zero is the logo's first frame. A splash taken away before it draws ends here, and one
    // that never draws (no frames at all) goes on after two seconds.
    for (int look = 0; look < 334; ++look) {
        if (!self) co_return;
        if (self->m_logoStarted) break;
        auto pause = QCoro::sleepFor(milliseconds(6));
        co_await pause;
    }
    if (!self) co_return;
    self->m_intro.startSound();
    const design::SorvelLaunchTake& take = self->m_intro.take();
    // Fixed here for the whole timeline: a portal answer that comes later updates the property but
    // does not change these times.
    const bool reduced = self->m_reduceMotion;
    const double settledAt = reduced ? 0.45 : take.settled;
    {
        auto wait = self->m_clock.sleep(ms(settledAt));
        co_await wait;
    }
    if (!self) co_return;
    double leaveAt = reduced ? 1.15 : take.exitAt;
    if (self->checking()) {
        self->showStatus(350);
        // Leaves the status line at least 0.85 s on screen. With reduced motion it appears at 0.45
        // s, so leaving moves from 1.15 to 1.3 s and the second sleep grows from 0.7 to 0.85 s.
        leaveAt = std::max(leaveAt, reduced ? 1.3 : take.settled + 0.85);
    }
    if (leaveAt - settledAt > 0) {
        auto wait = self->m_clock.sleep(ms(leaveAt - settledAt));
        co_await wait;
    }
    if (!self) co_return;
    // A skip during the sleeps may have settled the splash already, as it does not stop this
    // coroutine.
    if (!self->m_isSettled) {
        self->m_isSettled = true;
        Q_EMIT self->changed();
    }
    self->leaveIfReady();
}

void LaunchIntroSequence::leaveIfReady() {
    // Settling and the end of the check may come in either order; whichever is second gets
    // through, and the leaving flag lets only one fade start.
    if (!m_isSettled || checking() || m_isLeaving || m_isFinished) return;
    m_isLeaving = true;
    Q_EMIT changed();
    auto running = leave(QPointer(this));
    Q_UNUSED(running);
}

QCoro::Task<> LaunchIntroSequence::leave(QPointer<LaunchIntroSequence> self) {
    // This wait uses a real timer, not the injected clock. The leaving flag is already announced,
    // so the view has these 400 ms to fade before finished is sent.
    auto fade = QCoro::sleepFor(milliseconds(400));
    co_await fade;
    if (!self || self->m_isFinished) co_return;
    self->m_isFinished = true;
    Q_EMIT self->changed();
    Q_EMIT self->finished();
}

void LaunchIntroSequence::skip() {
    if (m_isFinished || m_isLeaving) return;
    LaunchSound& sound = LaunchSound::shared();
    if (sound.isReady() && sound.isPlaying()) sound.fadeOut(0.22);
    // A skip ends the typing but not the account check: while that runs, the status line shows and
    // the gate below stays shut until the phase changes.
    if (!m_isSettled) {
        m_isSettled = true;
        Q_EMIT changed();
        if (checking()) showStatus(250);
    }
    leaveIfReady();
}

} // namespace sorvel::proto
