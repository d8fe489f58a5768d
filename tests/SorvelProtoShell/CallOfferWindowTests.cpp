// A call seen by the real application on a private X server and sound server: a paplay child
// tagged with the test client's program name raises the widget with the offer and its full ring,
// the countdown starts the recording; the checkbox turns automatic recording off and the record
// button starts it by hand.

#include "WholeAppFixture.h"
#include "support/BuildTree.h"
#include "support/PulseAudioFixture.h"
#include "support/Tone.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace sorvel::test {
namespace {

// One name serves three places: the Exec line of the desktop entry, SORVEL_CALL_APP in the app's
// environment, and the binary name the paplay stream reports. If they differ, the stream no longer
// matches the program the app is told to treat as a call.
const QString callApp = QStringLiteral("sorvel-test-call");

class CallOfferWindowTest : public WholeAppTest {
protected:
    CallOfferWindowTest() {
        pulse.feedTone(Tone{440, 1, 48000, 1, 0.3});
        Tone{330, 120, 48000, 2, 0.2}.writeWav(tone);
        const QString applications = home.dataHome() + QStringLiteral("/applications");
        QDir().mkpath(applications);
        QFile entry(applications + QStringLiteral("/telemost.desktop"));
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        // arg() replaces %1 and leaves %U in the text, because a place marker needs a digit. The
        // name is Cyrillic, hence the explicit UTF-8. The QFile closes when the constructor
        // returns, so the entry is on disk before a test body starts the app.
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Телемост\nExec=%1 %U\n").arg(callApp).toUtf8());
    }
    // Extends the base fixture's environment instead of replacing it. The log folder is set to a
    // path inside the test's own home, so conference logs of the machine running the test play no
    // part.
    QProcessEnvironment callEnvironment() const {
        QProcessEnvironment environment = WholeAppTest::environment();
        environment.insert(QStringLiteral("SORVEL_CALL_APP"), callApp);
        environment.insert(QStringLiteral("SORVEL_TELEMOST_LOGS"), home.path() + QStringLiteral("/telemost"));
        return environment;
    }
    // The caller owns the returned child and keeps it in a local for the rest of the test; a
    // discarded result would destroy the ChildProcess at once.
    std::unique_ptr<ChildProcess> call() const {
        return pulse.play(tone, {}, {QStringLiteral("application.process.binary=") + callApp});
    }
    bool offered(AppDriver& driver) {
        return driver.waitForProperty(QStringLiteral("CallAutoRecord"), QStringLiteral("offering"), true,
                                      std::chrono::seconds(20));
    }

    PulseAudioFixture pulse;
    // Must stay below pulse: members are initialised in declaration order, and this path is built
    // from pulse.folder(). The constructor body then writes the wave file here.
    const QString tone = pulse.folder() + QStringLiteral("/call.wav");
};

TEST_F(CallOfferWindowTest, ACallIsOfferedWithAFullRingAndRecordedWhenTheCountdownEnds) {
    ChildProcess app(installCopy(), {}, callEnvironment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    // The sound starts after sign-in, so the offer appears in a session that is already signed in.
    const auto playing = call();
    ASSERT_TRUE(offered(driver)) << journal().join('\n').toStdString();
    // The widget opens to the offer with its ring while the countdown runs.
    EXPECT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("callOffer.ring")); }));
    EXPECT_EQ(driver.property(QStringLiteral("callOffer.title"), QStringLiteral("text")), "НАЧИНАЮ ЗАПИСЬ");
    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);
    // The picture is checked for being non-empty and is left in the build directory to look at; it
    // is not compared with a reference image.
    EXPECT_FALSE(driver.grab(shots + QStringLiteral("/call-offer.png"), QStringLiteral("widget.floatingPanel")).isEmpty());

    // Nothing is clicked after the offer, so the recording has to come from the countdown. The
    // journal line below names 5 s, and the 20 s limit leaves room for a slow machine.
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true,
                                       std::chrono::seconds(20)))
        << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("CallAutoRecord"), QStringLiteral("offering")), false);
    // contains() on a string list compares whole entries, so a changed word or number in the
    // journal text fails here.
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · созвон: начался - предлагаю записать через 5 с")));
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · созвон: начинаю запись")));
}

TEST_F(CallOfferWindowTest, TheCheckboxStoresThePreferenceAndTheRecordButtonStartsTheCall) {
    ChildProcess app(installCopy(), {}, callEnvironment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    const auto playing = call();
    ASSERT_TRUE(offered(driver)) << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("callOffer.never")); }));
    driver.click(QStringLiteral("callOffer.never"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("CallAutoRecord"), QStringLiteral("autoRecord"), false));
    // Clearing the checkbox has to end the running countdown too: no seconds left and no ring, not
    // just a changed preference.
    EXPECT_EQ(driver.property(QStringLiteral("CallAutoRecord"), QStringLiteral("left")), 0);
    EXPECT_FALSE(driver.isShown(QStringLiteral("callOffer.ring")));
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · созвон: автозапись выключена")));
    // Stored in the standard defaults at once.
    const QString settings = home.configHome() + QStringLiteral("/" SORVEL_APP_ID ".json");
    EXPECT_TRUE(waitUntil([&] {
        QFile file(settings);
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QJsonValue stored = QJsonDocument::fromJson(file.readAll()).object().value(
            QStringLiteral("sorvel.proto.call.autorecord"));
        // isBool() is needed because toBool() gives false for a missing key as well. Without it,
        // an absent or half-written value would pass for a stored "off"; with it, waitUntil polls
        // again.
        return stored.isBool() && !stored.toBool();
    }));

    // Automatic recording is off and the countdown stands at 0, so the click is what starts this
    // recording.
    driver.click(QStringLiteral("callOffer.record"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true,
                                       std::chrono::seconds(20)))
        << journal().join('\n').toStdString();
}

} // namespace
} // namespace sorvel::test
