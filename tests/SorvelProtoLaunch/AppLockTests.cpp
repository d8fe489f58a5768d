// The app lock over a scripted password check and a manual clock, and its outside triggers
// from ScreenSaver and logind doubles on private buses.

#include "DBusMock.h"
#include "Journal/Trace.h"
#include "Launch/AppLock.h"
#include "Launch/LockEvents.h"
#include "SorvelProto/JournalFiles.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <security/pam_appl.h>

namespace sorvel::test {
namespace {

using proto::AppLock;
using proto::LockEvents;
using namespace std::chrono_literals;

// Builds locks whose password check is a coroutine in the fixture and whose time moves only when a
// test advances it. Settings and the journal are read back to see what a lock stored and wrote.
class AppLockTest : public HomeTest {
protected:
    ManualClock manual;
    // The computer's password here.
    QByteArray right = "matrix-secret";
    // Holds the passwords that reached the check and the word "paused" for each playback pause, in
    // order. One list therefore shows both how often the check ran and that nothing else happened.
    QStringList checked;

    // The setting is written before the lock is built, because a lock takes its starting state
    // from it. With false nothing is written, so the default applies. The callbacks capture the
    // fixture, which outlives the locks the tests hold as locals.
    std::unique_ptr<AppLock> lockOf(bool stored) {
        if (stored) UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.lock"), true);
        AppLock::Owner owner{[this](QByteArray password) -> QCoro::Task<int> {
                                 checked << QString::fromUtf8(password);
                                 co_return password == right ? PAM_SUCCESS : PAM_AUTH_ERR;
                             },
                             true};
        auto lock = std::make_unique<AppLock>(owner, manual.clock(), nullptr);
        lock->pausePlayback = [this] { checked << QStringLiteral("paused"); };
        return lock;
    }
    // The dialog answered as the user does, and the check let through.
    static void type(AppLock& lock, const QString& password) {
        // The lock must already be asking, so enable() or unlock() comes first. A failed ASSERT
        // returns only from this helper, hence the ASSERT_NO_FATAL_FAILURE around its calls.
        ASSERT_FALSE(lock.asking().isEmpty());
        lock.answer(password);
        // This waits for the request to end, so it doesn't fit a wrong password while enabling,
        // where the lock stays busy and asks again.
        ASSERT_TRUE(waitUntil([&] { return !lock.busy(); }));
    }
    [[nodiscard]] static QStringList lockLines() {
        return withoutTimes(readLines(proto::Trace::filePath())).filter(QStringLiteral("замок: "));
    }
};

TEST_F(AppLockTest, PamResultsReadAsTheComputersPassword) {
    // Success has no text at all. A wrong password gets its own message, three refusals share one
    // that says to try later, and the remaining codes are shown with their number.
    struct Case {
        int code;
        std::optional<QString> text;
    } cases[] = {
        {PAM_SUCCESS, std::nullopt},
        {PAM_AUTH_ERR, "Пароль не подошёл. Попробуй ещё раз."},
        {PAM_MAXTRIES, "Пароль сейчас не принимается. Попробуй позже."},
        {PAM_PERM_DENIED, "Пароль сейчас не принимается. Попробуй позже."},
        {PAM_ACCT_EXPIRED, "Пароль сейчас не принимается. Попробуй позже."},
        {PAM_USER_UNKNOWN, QStringLiteral("Не удалось проверить пароль (код %1)").arg(PAM_USER_UNKNOWN)},
        {PAM_SYSTEM_ERR, QStringLiteral("Не удалось проверить пароль (код %1)").arg(PAM_SYSTEM_ERR)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLock::message(c.code), c.text) << c.code;
}

TEST_F(AppLockTest, EnablingAsksThePasswordAndNeverClosesTheLock) {
    auto lock = lockOf(false);
    EXPECT_FALSE(lock->enabled());
    EXPECT_FALSE(lock->locked());
    EXPECT_EQ(lock->opener(), "password");

    lock->enable();
    EXPECT_TRUE(lock->busy());
    EXPECT_EQ(lock->asking(), "включить замок на SORVEL");
    lock->cancelAsking();
    // The cancel is finished asynchronously, so the state is read only once the lock is no longer
    // busy. It is journalled as a refusal, but the user sees no failure.
    ASSERT_TRUE(waitUntil([&] { return !lock->busy(); }));
    EXPECT_FALSE(lock->enabled());
    EXPECT_FALSE(lock->hasFailure()) << "a cancel is no failure";

    // A wrong password keeps the dialog asking, with the reason, for the next one.
    lock->enable();
    lock->answer(QStringLiteral("wrong"));
    // Waits for the failure and not for busy() to drop, since a wrong password leaves this request
    // open and that wait would run out.
    ASSERT_TRUE(waitUntil([&] { return lock->hasFailure(); }));
    EXPECT_FALSE(lock->enabled());
    EXPECT_TRUE(lock->busy());
    EXPECT_EQ(lock->asking(), "включить замок на SORVEL");
    EXPECT_EQ(lock->failure(), "Пароль не подошёл. Попробуй ещё раз.");

    // Answers the same request that took the wrong password, with no second enable(). Success also
    // clears the failure shown before.
    ASSERT_NO_FATAL_FAILURE(type(*lock, QString::fromUtf8(right)));
    EXPECT_FALSE(lock->hasFailure());
    EXPECT_TRUE(lock->enabled());
    EXPECT_FALSE(lock->locked());
    EXPECT_TRUE(lock->asking().isEmpty());
    EXPECT_EQ(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.lock")), true);
    EXPECT_EQ(lockLines(),
              (QStringList{"состояние · замок: включить не вышло - отказ",
                           "состояние · замок: включить не вышло - Пароль не подошёл. Попробуй ещё раз.",
                           "действие · замок: включён (паролем компьютера)"}));

    lock->lockNow(QStringLiteral("по команде"));
    EXPECT_TRUE(lock->locked());
    // The lock is already closed, so this second call must change nothing and add no journal line.
    lock->lockNow(QStringLiteral("по команде"));
    EXPECT_EQ(lockLines().count(QStringLiteral("состояние · замок: заперт (по команде)")), 1) << "once";
    lock->disable();
    EXPECT_FALSE(lock->locked()) << "switching off opens without asking";
    EXPECT_EQ(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.lock")), false);
}

TEST_F(AppLockTest, OnAtStartItStartsClosedAndOpensOnlyWithThePassword) {
    auto lock = lockOf(true);
    EXPECT_TRUE(lock->enabled());
    EXPECT_TRUE(lock->locked());
    lock->unlock();
    EXPECT_EQ(lock->asking(), "открыть SORVEL");
    // A second unlock() while the dialog is open starts no further request: one cancel ends it,
    // and the journal below has a single refusal line for both calls.
    lock->unlock();
    lock->cancelAsking();
    ASSERT_TRUE(waitUntil([&] { return !lock->busy(); }));
    EXPECT_TRUE(lock->locked());
    EXPECT_TRUE(lock->failure().isEmpty());

    // Unlike enabling, a wrong password ends an unlock request. The lock stays closed with the
    // reason shown, and unlock() has to be called again before the next answer.
    lock->unlock();
    ASSERT_NO_FATAL_FAILURE(type(*lock, QStringLiteral("guess")));
    EXPECT_TRUE(lock->locked());
    EXPECT_EQ(lock->failure(), "Пароль не подошёл. Попробуй ещё раз.");
    lock->unlock();
    ASSERT_NO_FATAL_FAILURE(type(*lock, QString::fromUtf8(right)));
    EXPECT_FALSE(lock->locked());
    EXPECT_EQ(lockLines(), (QStringList{"состояние · замок: не открыт - отказ",
                                        "состояние · замок: не открыт - Пароль не подошёл. Попробуй ещё раз.",
                                        "состояние · замок: открыт"}));
    EXPECT_EQ(checked, (QStringList{"guess", QString::fromUtf8(right)})) << "one check per answer";
}

TEST_F(AppLockTest, NineHundredSecondsAwayLockAndComingBackStartsTheCountAgain) {
    auto lock = lockOf(true);
    // Opens the lock directly, with no password check and no journal line, so the lists at the end
    // hold only what the time away caused.
    lock->setLocked(false);
    lock->applicationInactive();
    manual.advance(500s);
    // Advancing the clock only makes a wait due; the event loop has to turn before the code behind
    // it runs.
    spin(10ms);
    lock->applicationActive();
    // The count restarts here, at 500 s on the clock. The next 500 s bring it to 500 of 900, and
    // the 400 s after that reach exactly 900, where the lock closes.
    lock->applicationInactive();
    manual.advance(500s);
    spin(10ms);
    EXPECT_FALSE(lock->locked()) << "1000 s away in all, but only 500 s since the last loss";
    manual.advance(400s);
    spin(10ms);
    EXPECT_TRUE(lock->locked());
    EXPECT_EQ(lockLines(), QStringList{"состояние · замок: заперт (окно давно не открывали)"});
    EXPECT_EQ(checked, QStringList{"paused"}) << "locking pauses the player";
}

TEST_F(AppLockTest, OffItNeverLocksByItself) {
    auto lock = lockOf(false);
    lock->applicationInactive();
    // Longer than the 900 s that close an enabled lock, so it is the switched-off setting that
    // keeps this one open.
    manual.advance(1000s);
    spin(10ms);
    lock->lockNow(QStringLiteral("Компьютер заблокирован"));
    EXPECT_FALSE(lock->locked());
    EXPECT_TRUE(lockLines().isEmpty());
}

TEST_F(AppLockTest, TheScreenLockSleepAndASessionSwitchLockItOverDBus) {
    DBusBusFixture buses(DBusBusFixture::Buses::sessionAndSystem);
    const auto saver = DBusMock::object(
        buses.sessionAddress(), false, QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"));
    const auto logind = DBusMock::logind(buses.systemAddress());
    ASSERT_TRUE(saver->served());
    ASSERT_TRUE(logind->served());
    // The session object has to exist on the mock before LockEvents is built for the id c7; the
    // later calls address it by the path ending in that id.
    logind->call(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.DBus.Mock"),
                 QStringLiteral("AddSession"),
                 {QStringLiteral("c7"), QStringLiteral("seat0"), 1000u, QStringLiteral("anna"), true});

    LockEvents events(buses.session(), buses.system(), QStringLiteral("c7"));
    QSignalSpy locked(&events, &LockEvents::screenLocked);
    QSignalSpy away(&events, &LockEvents::sessionSwitchedAway);
    // Leaves time for the signal subscriptions to be in place, as D-Bus doesn't keep a signal for
    // a receiver that subscribes later.
    spin(300ms);

    // A screen saver that ends sends false, which isn't a lock. Only the true that follows should
    // raise the count to 1, and the coming sleep raises it to 2.
    saver->emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                      QStringLiteral("b"), {false});
    saver->emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                      QStringLiteral("b"), {true});
    ASSERT_TRUE(waitUntil([&] { return locked.count() == 1; }));
    logind->emitSignal(QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                       QStringLiteral("b"), {true});
    ASSERT_TRUE(waitUntil([&] { return locked.count() == 2; }));

    // Session events go to the other signal: a Lock request gives the first count, and the session
    // turning inactive gives the second.
    logind->call(QStringLiteral("/org/freedesktop/login1/session/c7"),
                 QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
    ASSERT_TRUE(waitUntil([&] { return away.count() == 1; }));
    logind->call(QStringLiteral("/org/freedesktop/login1/session/c7"),
                 QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("UpdateProperties"),
                 {QStringLiteral("org.freedesktop.login1.Session"),
                  QVariant::fromValue(QVariantMap{{QStringLiteral("Active"), false}})});
    ASSERT_TRUE(waitUntil([&] { return away.count() == 2; }));
    // A service that can't be found leaves a journal line, so an empty list shows that both were
    // reached.
    EXPECT_TRUE(lockLines().isEmpty()) << "both services answered";

    // The lock itself on the same events.
    auto lock = lockOf(true);
    // A lock with the setting on starts closed, so it must be opened first for the signal to have
    // a visible effect.
    lock->setLocked(false);
    // The lock is the context object, so the connection ends with it and the lambda can't run on a
    // destroyed lock.
    QObject::connect(&events, &LockEvents::screenLocked, lock.get(),
                     [&] { lock->lockNow(QStringLiteral("Компьютер заблокирован")); });
    saver->emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                      QStringLiteral("b"), {true});
    ASSERT_TRUE(waitUntil([&] { return lock->locked(); }));
    EXPECT_EQ(lockLines(), QStringList{"состояние · замок: заперт (Компьютер заблокирован)"});
}

TEST_F(AppLockTest, MissingServicesAreJournalledOnce) {
    DBusBusFixture buses(DBusBusFixture::Buses::sessionAndSystem);
    LockEvents events(buses.session(), buses.system(), QStringLiteral("c7"));
    // No mock runs on these buses, so neither name has an owner. The lines are read without a wait
    // because they are written while LockEvents is being built, the ScreenSaver one first.
    const QStringList lines = lockLines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("org.freedesktop.ScreenSaver")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("logind")));
}

} // namespace
} // namespace sorvel::test
