// The updater in the real executable: the about page's check downloads and verifies the offered
// package, and a feed whose minimum is above the running build raises the Stop window at the next
// launch. The package is the install copy itself packed as the next build with the development
// key, which test builds carry as their update key.

#include "../SorvelProtoShell/WholeAppFixture.h"
#include "PackageWriter.h"
#include "support/BuildTree.h"
#include "support/LoopbackHttpServer.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

class UpdatesAppTest : public WholeAppTest {
protected:
    void SetUp() override {
        binary = installCopy();
        const QString tree = QDir::cleanPath(QFileInfo(binary).path() + QStringLiteral("/.."));
        package = home.path() + QStringLiteral("/served/SORVEL-2.sorvelpkg");
        QDir().mkpath(QFileInfo(package).path());
        package::PackOptions options;
        options.build = 2;
        options.compressionLevel = 0;
        package::pack(tree, sourceDirectory() + QStringLiteral("/tools/SorvelPackage/dev-key/update-dev.pem"), package, options);
        feed.setHandler([this](const HttpRequest& request) {
            HttpResponse response;
            if (request.path() == "/app/linux/SORVEL-2.sorvelpkg") {
                response.bodyFile = package;
                return response;
            }
            const QByteArray download = feed.url(QStringLiteral("/app/linux/SORVEL-2.sorvelpkg")).toEncoded();
            return HttpResponse::json(R"({"latest":2,"latestName":"1.0","minimum":)" + QByteArray::number(minimum) +
                                      R"(,"download":")" + download + R"(","notes":[{"build":2,"lines":["Новое"]}]})");
        });
    }

    void start() {
        QProcessEnvironment variables = environment();
        variables.insert(QStringLiteral("SORVEL_UPDATE_URL"), feed.url(QStringLiteral("/app/linux/update.json")).toString());
        app = std::make_unique<ChildProcess>(binary, QStringList{}, variables);
        app->start();
        driver = std::make_unique<AppDriver>(socket);
    }

    void quit() {
        driver->quit();
        ASSERT_TRUE(app->process().waitForFinished(20000));
        driver.reset();
        app.reset();
    }

    QString shot(const QString& name) {
        const QString folder = buildDirectory() + QStringLiteral("/test-output");
        QDir().mkpath(folder);
        return folder + u'/' + name;
    }

    QString binary;
    QString package;
    qint64 minimum = 1;
    LoopbackHttpServer feed;
    std::unique_ptr<ChildProcess> app;
    std::unique_ptr<AppDriver> driver;
};

TEST_F(UpdatesAppTest, TheAboutPageChecksDownloadsAndVerifiesAndAnUnsupportedBuildIsStopped) {
    start();
    ASSERT_TRUE(driver->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    driver->click(QStringLiteral("nav.settings"));
    driver->click(QStringLiteral("settingsSection.appearance"));
    ASSERT_TRUE(waitUntil([&] { return driver->isShown(QStringLiteral("about.check")); }, std::chrono::seconds(10)));
    // The launch has fetched it in the background already; the button asks the feed again. The row
    // lies below the window's fold, so its button is pressed rather than clicked at a place.
    const int launchRequests = feed.requestCount();
    driver->invoke(QStringLiteral("about.check"), QStringLiteral("clicked"));
    ASSERT_TRUE(waitUntil([&] { return feed.requestCount() > launchRequests; }, std::chrono::seconds(10)));
    ASSERT_TRUE(driver->waitForProperty(QStringLiteral("about.updates"), QStringLiteral("detail"),
                                        "Версия 1.0 скачана и проверена"))
        << journal().join('\n').toStdString();
    const QStringList lines = journal();
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("обновления: версия 1.0 (2) скачана и проверена")));
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/.cache/company.dumo.sorvel/Updates/SORVEL-2.sorvelpkg")));
    const double bottom = driver->property(QStringLiteral("settingsScroll"), QStringLiteral("contentHeight")).toDouble() -
                          driver->property(QStringLiteral("settingsScroll"), QStringLiteral("height")).toDouble();
    driver->set(QStringLiteral("settingsScroll"), QStringLiteral("contentY"), bottom);
    EXPECT_TRUE(driver->isShown(QStringLiteral("about.check")));
    driver->grab(shot(QStringLiteral("about-update-ready.png")));

    // The feed now says build 1 is no longer supported: the check raises the Stop window, and the
    // next launch raises it again two seconds in, from the stored answer alone.
    minimum = 2;
    driver->invoke(QStringLiteral("about.check"), QStringLiteral("clicked"));
    ASSERT_TRUE(waitUntil([&] { return driver->isShown(QStringLiteral("stop.update")); }, std::chrono::seconds(20)))
        << journal().join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
    const int asked = feed.requestCount();
    start();
    ASSERT_TRUE(driver->passLaunch());
    ASSERT_TRUE(waitUntil([&] { return driver->isShown(QStringLiteral("stop.update")); }, std::chrono::seconds(20)))
        << journal().join('\n').toStdString();
    EXPECT_EQ(feed.requestCount(), asked) << "the stored answer was enough";
    driver->grab(shot(QStringLiteral("update-stop.png")), QStringLiteral("updates.stop"));
    ASSERT_NO_FATAL_FAILURE(quit());
}

} // namespace
} // namespace sorvel::test
