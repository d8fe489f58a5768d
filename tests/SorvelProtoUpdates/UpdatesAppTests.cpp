// The updater in the real executable: the about page's check downloads and verifies the offered
// package, a feed whose minimum is above the running build raises the Stop window (again at the next
// launch), «Установить» swaps, relaunches into the new build and trashes the old tree (also in the
// tree the install target lays out), quitting
// with the update ready puts it in place for the next launch, and an install tree that cannot be
// written hands the package over. The package is the install copy itself packed as the next build
// with the development key, which test builds carry as their update key.

#include "../SorvelProtoShell/WholeAppFixture.h"
#include "PackageWriter.h"
#include "support/BuildTree.h"
#include "support/LoopbackHttpServer.h"

#include "support/DBusBusFixture.h"

#include <QDBusConnection>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>
#include <unistd.h>

namespace sorvel::test {

// The desktop's file manager on the private bus: what it was asked to show.
class ShownFiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList items;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { items.append(uris); }
    void ShowFolders(const QStringList& uris, const QString&) { items.append(uris); }
};

namespace {

class UpdatesAppTest : public WholeAppTest {
protected:
    void SetUp() override {
        binary = installCopy();
        offer(2);
        feed.setHandler([this](const HttpRequest& request) {
            HttpResponse response;
            const QString name = QStringLiteral("/app/linux/SORVEL-%1.sorvelpkg").arg(offered);
            if (request.path() == name.toUtf8()) {
                response.bodyFile = package;
                return response;
            }
            const QByteArray download = feed.url(name).toEncoded();
            const QByteArray build = QByteArray::number(offered);
            return HttpResponse::json(R"({"latest":)" + build + R"(,"latestName":"1.0","minimum":)" + QByteArray::number(minimum) +
                                      R"(,"download":")" + download + R"(","notes":[{"build":)" + build + R"(,"lines":["Новое"]}]})");
        });
    }

    // The feed offers the running tree packed as that build with the development key.
    void offer(qint64 build) {
        offered = build;
        package = home.path() + QStringLiteral("/served/SORVEL-%1.sorvelpkg").arg(build);
        QDir().mkpath(QFileInfo(package).path());
        package::PackOptions options;
        options.build = build;
        options.compressionLevel = 0;
        package::pack(tree(), sourceDirectory() + QStringLiteral("/tools/SorvelPackage/dev-key/update-dev.pem"), package, options);
    }

    // The application, or a wrapper that ends by running it (the wrapper's arguments, then the
    // executable's path).
    void start(const QStringList& wrapper = {}) {
        QProcessEnvironment variables = environment();
        variables.insert(QStringLiteral("SORVEL_UPDATE_URL"), feed.url(QStringLiteral("/app/linux/update.json")).toString());
        app = wrapper.isEmpty() ? std::make_unique<ChildProcess>(binary, QStringList{}, variables)
                                : std::make_unique<ChildProcess>(wrapper.first(), wrapper.mid(1) << binary, variables);
        app->start();
        driver = std::make_unique<AppDriver>(socket);
    }

    // Signed in, with the verified update offered in the sidebar.
    void untilOffered() {
        ASSERT_TRUE(driver->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        // The package is downloaded and verified first: on a loaded machine that takes a while.
        ASSERT_TRUE(waitUntil([&] { return driver->isShown(QStringLiteral("updateOffer.install")); }, std::chrono::seconds(150)))
            << journal().join('\n').toStdString();
    }

    [[nodiscard]] QString tree() const { return QDir::cleanPath(QFileInfo(binary).path() + QStringLiteral("/..")); }
    [[nodiscard]] QByteArray installedInfo() const {
        QFile info(tree() + QStringLiteral("/share/sorvel/Info.json"));
        return info.open(QIODevice::ReadOnly) ? info.readAll() : QByteArray();
    }
    [[nodiscard]] QStringList stagingFolders() const {
        return QDir(QFileInfo(tree()).absolutePath()).entryList({QStringLiteral(".sorvel-stage-*")}, QDir::Dirs | QDir::Hidden);
    }
    [[nodiscard]] bool journalHas(const QString& line) const { return journal().join('\n').contains(line); }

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
    qint64 offered = 2;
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

    // The feed now says builds below 3 are no longer supported: the check raises the Stop window.
    // Quitting installs the ready build 2 on the way out, and build 2 raises the Stop window again
    // two seconds into its launch, from the stored answer alone.
    minimum = 3;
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
    EXPECT_TRUE(journal().join('\n').contains(QStringLiteral("обновления: обновление поставлено, сборка 1 → 2")));
    driver->grab(shot(QStringLiteral("update-stop.png")), QStringLiteral("updates.stop"));
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(UpdatesAppTest, InstallSwapsRelaunchesIntoTheNewBuildAndTrashesTheOldTree) {
    start();
    ASSERT_TRUE(driver->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    driver->click(QStringLiteral("nav.settings"));
    driver->click(QStringLiteral("settingsSection.appearance"));
    ASSERT_TRUE(driver->waitForProperty(QStringLiteral("about.updates"), QStringLiteral("detail"), "Версия 1.0 скачана и проверена"))
        << journal().join('\n').toStdString();
    ASSERT_EQ(driver->property(QStringLiteral("about.updateOffer"), QStringLiteral("title")).toString(), QStringLiteral("Установить"));
    // The sidebar offers it too.
    ASSERT_TRUE(waitUntil([&] { return driver->isShown(QStringLiteral("updateOffer.install")); }, std::chrono::seconds(5)));
    EXPECT_EQ(driver->property(QStringLiteral("updateOffer.version"), QStringLiteral("text")).toString(), QStringLiteral("1.0"));
    EXPECT_EQ(driver->property(QStringLiteral("updateOffer.status"), QStringLiteral("text")).toString(), QStringLiteral("Сейчас 0.0.0 dev"));
    // Grown to its full height once its animation is over.
    EXPECT_TRUE(waitUntil([&] { return driver->property(QStringLiteral("nav.updateOfferSlot"), QStringLiteral("height")).toDouble() > 100; }));
    driver->grab(shot(QStringLiteral("update-offer-card.png")));
    driver->invoke(QStringLiteral("about.updateOffer"), QStringLiteral("clicked"));
    ASSERT_TRUE(app->process().waitForFinished(30000)) << journal().join('\n').toStdString();
    driver.reset();
    app.reset();

    // The relaunch script opens the swapped tree: build 2 reports and trashes the old tree.
    const QString installed = QFileInfo(binary).path() + QStringLiteral("/..");
    ASSERT_TRUE(waitUntil([&] { return journal().join('\n').contains(QStringLiteral("обновления: обновление поставлено, сборка 1 → 2")); },
                          std::chrono::seconds(60)))
        << journal().join('\n').toStdString();
    QFile info(installed + QStringLiteral("/share/sorvel/Info.json"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("\"2\""));
    // Trashed right after that line.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files/SORVEL/bin/SorvelProto")); }));
    // The application menu's entry and metainfo were placed from the new tree before that.
    QFile entry(home.dataHome() + QStringLiteral("/applications/company.dumo.sorvel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" + QFile::encodeName(QDir::cleanPath(installed)) + "/bin/SorvelProto\""));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/metainfo/company.dumo.sorvel.metainfo.xml")));
    const QDir opt(QFileInfo(QDir::cleanPath(installed)).absolutePath());
    EXPECT_TRUE(waitUntil([&] { return opt.entryList({QStringLiteral(".sorvel-stage-*")}, QDir::Dirs | QDir::Hidden).isEmpty(); }))
        << opt.entryList(QDir::AllEntries | QDir::Hidden).join(' ').toStdString();
    AppDriver relaunched(socket);
    relaunched.quit();
    EXPECT_TRUE(waitUntil([&] { return journal().last().contains(QStringLiteral("выход")); })) << journal().last().toStdString();
}

TEST_F(UpdatesAppTest, BuildHundredPlacedByTheInstallTargetUpdatesItselfToTheNext) {
    const QString prefix = home.path() + QStringLiteral("/.local/opt/sorvel");
    QProcess install;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("HOME"), home.path());
    variables.insert(QStringLiteral("XDG_DATA_HOME"), home.dataHome());
    variables.remove(QStringLiteral("DESTDIR"));
    variables.remove(QStringLiteral("SORVEL_DESKTOP_DATA_HOME"));
    install.setProcessEnvironment(variables);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), buildDirectory(), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(180000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    // The installed build as build 100 of a release whose server is the identity double.
    binary = prefix + QStringLiteral("/bin/SorvelProto");
    QFile info(prefix + QStringLiteral("/share/sorvel/Info.json"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
    info.write(infoNaming(identity.baseURL()).replace(R"("CFBundleVersion": "1")", R"("CFBundleVersion": "100")"));
    info.close();
    offer(101);
    // A metainfo that the update must bring up to date.
    const QString metainfo = home.dataHome() + QStringLiteral("/metainfo/company.dumo.sorvel.metainfo.xml");
    QFile stale(metainfo);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stale.write("stale");
    stale.close();

    start();
    ASSERT_NO_FATAL_FAILURE(untilOffered());
    driver->invoke(QStringLiteral("updateOffer.install"), QStringLiteral("clicked"));
    // It puts the new tree in place before it ends: on a loaded machine that copy takes a while.
    ASSERT_TRUE(app->process().waitForFinished(150000)) << journal().join('\n').toStdString();
    driver.reset();
    app.reset();

    ASSERT_TRUE(waitUntil([&] { return journalHas(QStringLiteral("обновления: обновление поставлено, сборка 100 → 101")); },
                          std::chrono::seconds(60)))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(installedInfo().contains("\"101\"")) << installedInfo().toStdString();
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files/SORVEL/bin/SorvelProto")); }));
    QFile placed(metainfo);
    QFile fresh(prefix + QStringLiteral("/share/sorvel/desktop/company.dumo.sorvel.metainfo.xml"));
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly) && fresh.open(QIODevice::ReadOnly));
    EXPECT_EQ(placed.readAll(), fresh.readAll());
    EXPECT_TRUE(waitUntil([&] { return stagingFolders().isEmpty(); })) << stagingFolders().join(' ').toStdString();
    AppDriver relaunched(socket);
    relaunched.quit();
    EXPECT_TRUE(waitUntil([&] { return journal().last().contains(QStringLiteral("выход")); })) << journal().last().toStdString();
}

TEST_F(UpdatesAppTest, QuittingWithTheUpdateReadyPutsItInPlaceForTheNextLaunch) {
    start();
    ASSERT_NO_FATAL_FAILURE(untilOffered());
    ASSERT_NO_FATAL_FAILURE(quit());

    // Exchanged on the way out, the previous tree kept beside it until the next launch.
    EXPECT_TRUE(journalHas(QStringLiteral("обновления: SORVEL закрывается - ставлю 1.0 (2)"))) << journal().join('\n').toStdString();
    EXPECT_TRUE(journalHas(QStringLiteral("обновления: при выходе поставил 1.0 (2) - откроется при следующем запуске")));
    EXPECT_TRUE(installedInfo().contains("\"2\"")) << installedInfo().toStdString();
    ASSERT_EQ(stagingFolders().size(), 1);

    // The next launch is build 2: it reports, and the previous tree goes to the Trash.
    start();
    ASSERT_TRUE(driver->passLaunch());
    ASSERT_TRUE(waitUntil([&] { return journalHas(QStringLiteral("обновления: обновление поставлено, сборка 1 → 2")); },
                          std::chrono::seconds(20)))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files/SORVEL/bin/SorvelProto")); }));
    EXPECT_TRUE(waitUntil([&] { return stagingFolders().isEmpty(); })) << stagingFolders().join(' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(UpdatesAppTest, AnInstallTreeThatCannotBeWrittenHandsThePackageOverInTheFileManager) {
    // The install tree and ~/.local/opt, where an update would go instead, cannot be written: for
    // root only a read-only mount does that, in a mount namespace of the application's own.
    const QString userOpt = home.path() + QStringLiteral("/.local/opt");
    ASSERT_TRUE(QDir().mkpath(userOpt));
    const QString optFolder = QFileInfo(tree()).absolutePath();
    QStringList wrapper;
    if (::geteuid() == 0) {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "running as root, and no mount namespace can be made here to make the install tree read-only";
        wrapper = {QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                   QStringLiteral("-c"),
                   QStringLiteral("for folder in \"$1\" \"$2\"; do mount --bind \"$folder\" \"$folder\" && "
                                  "mount -o remount,bind,ro \"$folder\" || exit 97; done; exec \"$3\""),
                   QStringLiteral("sorvel-read-only"), optFolder, userOpt};
    } else {
        ASSERT_TRUE(QFile::setPermissions(optFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        ASSERT_TRUE(QFile::setPermissions(userOpt, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    struct Writable {
        QStringList folders;
        ~Writable() {
            for (const QString& folder : folders) QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    } writable{{optFolder, userOpt}};

    DBusBusFixture buses;
    sessionBus = buses.sessionAddress();
    ShownFiles fileManager;
    QDBusConnection service = buses.connect(buses.sessionAddress(), QStringLiteral("file-manager"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    start(wrapper);
    ASSERT_NO_FATAL_FAILURE(untilOffered());
    // The bottom buttons of the test's short window lie over the card: the button is pressed.
    driver->invoke(QStringLiteral("updateOffer.install"), QStringLiteral("clicked"));
    const QString package = home.path() + QStringLiteral("/.cache/company.dumo.sorvel/Updates/SORVEL-2.sorvelpkg");
    ASSERT_TRUE(waitUntil([&] { return !fileManager.items.isEmpty(); }, std::chrono::seconds(20))) << journal().join('\n').toStdString();
    EXPECT_EQ(fileManager.items, QStringList{QUrl::fromLocalFile(package).toString()});
    // The notice follows the hand-over to the file manager, which the double may hear first.
    EXPECT_TRUE(waitUntil([&] {
        return journalHas(QStringLiteral("Показал пакет в файловом менеджере — закройте SORVEL и поставьте новую версию из него."));
    })) << journal().join('\n').toStdString();
    EXPECT_TRUE(journalHas(QStringLiteral("обновления: 1.0 придётся ставить вручную")));
    // Handed over, the card is gone; the tree and ~/.local/opt are as they were, and SORVEL runs on.
    EXPECT_TRUE(waitUntil([&] { return !driver->isShown(QStringLiteral("updateOffer.install")); }));
    EXPECT_TRUE(installedInfo().contains("\"1\"")) << installedInfo().toStdString();
    EXPECT_TRUE(stagingFolders().isEmpty());
    EXPECT_TRUE(QDir(userOpt).isEmpty());
    EXPECT_EQ(app->process().state(), QProcess::Running);
    ASSERT_NO_FATAL_FAILURE(quit());
}

} // namespace
} // namespace sorvel::test

#include "UpdatesAppTests.moc"
