// The launch as a fresh profile sees it: the typed logo with its sound over the first screen, on
// a private X server and a private sound server, driven through the test driver.

#include "WholeAppFixture.h"
#include "support/PulseAudioFixture.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class LaunchWindowTest : public WholeAppTest {
protected:
    // A fresh profile: nothing has turned the splash off.
    LaunchWindowTest() { QFile::remove(home.configHome() + QStringLiteral("/company.dumo.sorvel.json")); }

    [[nodiscard]] int ownStreams() const {
        return int(pulse.pactl({"list", "sink-inputs"}).count("media.name = \"QtmPulseStream"));
    }

    PulseAudioFixture pulse;
};

TEST_F(LaunchWindowTest, AFreshProfilePlaysTheIntroWithItsSoundAndEscapeSkipsIt) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.isShown(QStringLiteral("launchIntro")));
    EXPECT_EQ(driver.property(QStringLiteral("LaunchIntro"), QStringLiteral("isRunning")), true);
    // The sound starts with the logo's first frame, into the private server's null sink.
    EXPECT_TRUE(waitUntil([&] { return journal().contains(QStringLiteral("состояние · заставка: машинка пошла")); },
                          10s))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return ownStreams() > 0; }, 5s));

    driver.key(QStringLiteral("Escape"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("LaunchIntro"), QStringLiteral("isRunning"), false, 5s));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("launchIntro")); }, 5s));
    EXPECT_TRUE(driver.isShown(QStringLiteral("consentLayer"))) << "the first screen lay under it";
    EXPECT_TRUE(waitUntil([&] { return ownStreams() == 0; }, 5s)) << "the skipped sound fades out";

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

} // namespace
} // namespace sorvel::test
