// Installing the ready update through a scripted installer whose file work is the real one:
// staging beside the target, the exchange in temporary folders, the record across the restart.

#include "Platform/Process/ChildStarts.h"
#include "Platform/Process/SpawnedProcess.h"
#include "SorvelStorage/UserDefaults.h"
#include "UpdateFixtures.h"
#include "UpdateWorld.h"
#include "Updates/UpdateDownload.h"
#include "Updates/UpdateInstall.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using namespace sorvel::test;

namespace {

class UpdateInstallFlowTest : public ::testing::Test {
protected:
    UpdateWorld world;
    ThrowawayKey key = ThrowawayKey::make();
    QString running = world.home.path() + QStringLiteral("/.local/opt/sorvel");
    std::optional<QString> busyReason;
    std::optional<QString> quitBusyReason;
    UpdatePlacement placement{UpdatePlacement::Case::replaceable, running};
    bool quits = true;
    // Whether a real child process was refused while the quit was asked for.
    std::optional<bool> refusedAtQuit;
    qint64 current = 1;
    bool opens = true;
    QStringList calls;
    std::unique_ptr<UpdateDownload> download;

    void TearDown() override { sorvel::platform::ChildStarts::unblock(); }

    static bool refusesChildren() {
        try {
            const auto started = sorvel::platform::SpawnedProcess::spawn(QStringLiteral("/bin/true"), {});
            return false;
        } catch (const std::exception&) {
            return true;
        }
    }

    void SetUp() override {
        // The installed build 1.
        QDir().mkpath(running + QStringLiteral("/share/sorvel"));
        QFile info(running + QStringLiteral("/share/sorvel/Info.json"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(R"({"CFBundleIdentifier":"company.dumo.sorvel","CFBundleVersion":"1"})");
        info.close();
        make();
        QDir().mkpath(UpdateDownload::cacheFolder());
        writeSamplePackage(UpdateDownload::cacheFolder(), key, 2, QStringLiteral("1.4.0"));
        UpdateWord word;
        word.latest = 2;
        download->prepare(word, UpdateTrigger::background);
        ASSERT_TRUE(waitUntil([&] { return !download->working(); }));
        ASSERT_EQ(download->phase().which, UpdateDownload::Phase::Case::ready);
    }

    void make() {
        UpdateDownload::Bindings bindings = world.downloadBindings();
        bindings.package.inspect = [this](QString image) { return UpdateImage::inspect(image, key.publicRaw); };
        bindings.package.verifyImage = [this](QString image) { return UpdateImage::verifyImage(image, key.publicRaw); };
        bindings.package.open = [this](const QString&) {
            calls.append(QStringLiteral("open"));
            return opens;
        };
        bindings.currentBuild = [this] { return current; };
        UpdateInstaller& installer = bindings.installer;
        installer.busy = [this] { return busyReason; };
        installer.quitBusy = [this] { return quitBusyReason; };
        installer.running = [this] { return running; };
        installer.placement = [this](qint64) { return placement; };
        installer.stage = [this](QString image, QString target) {
            calls.append(QStringLiteral("stage"));
            return UpdateInstall::stage(image, target, key.publicRaw);
        };
        installer.stageNow = [this](const QString& image, const QString& target, double limit) {
            calls.append(QStringLiteral("stageNow"));
            return UpdateInstall::stageWithin(image, target, key.publicRaw, limit);
        };
        installer.startRelaunch = [this](const QString&) {
            calls.append(QStringLiteral("relaunch"));
            auto handle = std::make_shared<UpdateRelaunch>();
            handle->running = [] { return true; };
            handle->stop = [this] { calls.append(QStringLiteral("stop")); };
            return std::optional(handle);
        };
        installer.swap = [this](const UpdateStaged& staged, const QString& target) {
            calls.append(QStringLiteral("swap"));
            UpdateInstall::exchange(staged.app, target);
        };
        installer.place = [](const UpdateStaged&, const QString&) { throw UpdateFailure::storage(); };
        installer.trash = [this](const QString& path) {
            calls.append(QStringLiteral("trash ") + QFileInfo(path).fileName());
            return UpdateInstall::trash(path);
        };
        installer.discard = [this](const QString& path) {
            calls.append(QStringLiteral("discard"));
            UpdateInstall::discard(path);
        };
        installer.quit = [this] {
            calls.append(QStringLiteral("quit"));
            refusedAtQuit = refusesChildren();
            return quits;
        };
        download = std::make_unique<UpdateDownload>(std::move(bindings));
    }

    std::optional<qint64> installedBuild() const {
        const auto info = UpdateInstall::installedInfo(running);
        return info ? std::optional(info->second) : std::nullopt;
    }
    QVariantMap record() const { return UserDefaults::standard()->value(QStringLiteral("sorvel.proto.update.installed")).toMap(); }
};

} // namespace

TEST_F(UpdateInstallFlowTest, WorkUnderWayPostponesAndLeavesTheUpdateReady) {
    busyReason = QStringLiteral("Сейчас идёт запись — установить обновление можно, когда она закончится.");
    runTask(download->install());
    EXPECT_EQ(world.notices.last(), *busyReason);
    EXPECT_EQ(world.journal.last(), QStringLiteral("состояние обновления: установка 1.4.0 отложена - ") + *busyReason);
    EXPECT_EQ(download->phase().which, UpdateDownload::Phase::Case::ready);
    EXPECT_FALSE(download->installing());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(UpdateInstallFlowTest, TheReadyUpdateIsExchangedRecordedAndTheApplicationQuits) {
    runTask(download->install());
    EXPECT_EQ(calls, (QStringList{"stage", "relaunch", "swap", "quit"}));
    EXPECT_EQ(installedBuild(), 2);
    // Nothing starts from the exchanged tree on the way out.
    EXPECT_EQ(refusedAtQuit, true);
    EXPECT_TRUE(refusesChildren());
    const QVariantMap stored = record();
    EXPECT_EQ(stored.value(QStringLiteral("build")).toLongLong(), 2);
    EXPECT_EQ(stored.value(QStringLiteral("from")).toLongLong(), 1);
    const QString old = stored.value(QStringLiteral("old")).toString();
    EXPECT_EQ(UpdateInstall::installedInfo(old)->second, 1);
    EXPECT_TRUE(world.journal.contains(QStringLiteral("действие обновления: поставил 1.4.0 (2), перезапускаюсь")));

    // The relaunched build 2 reports and trashes the previous copy.
    calls.clear();
    current = 2;
    make();
    download->finishInstall();
    EXPECT_TRUE(world.journal.contains(QStringLiteral("состояние обновления: обновление поставлено, сборка 1 → 2")));
    EXPECT_EQ(calls, QStringList{"trash SORVEL"});
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(old).absolutePath()));
    EXPECT_TRUE(record().isEmpty());
}

TEST_F(UpdateInstallFlowTest, AQuitThatDoesNotComePutsThePreviousCopyBack) {
    quits = false;
    runTask(download->install());
    EXPECT_EQ(calls, (QStringList{"stage", "relaunch", "swap", "quit", "stop", "swap", "discard"}));
    EXPECT_EQ(installedBuild(), 1);
    // Refused while the new copy was in place, allowed again once the previous one is back.
    EXPECT_EQ(refusedAtQuit, true);
    EXPECT_FALSE(refusesChildren());
    EXPECT_TRUE(record().isEmpty());
    EXPECT_EQ(world.notices.last(),
              QStringLiteral("Не получилось перезапустить SORVEL, старая версия на месте. Нажмите «Установить» ещё раз."));
    EXPECT_EQ(world.warnings.last().second.value(QStringLiteral("error_kind")), QStringLiteral("quit"));
    EXPECT_TRUE(QDir(QFileInfo(running).absolutePath()).entryList({QStringLiteral(".sorvel-stage-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

TEST_F(UpdateInstallFlowTest, ATargetThatCannotBeWrittenIsHandedOver) {
    placement = {UpdatePlacement::Case::noPermission, {}};
    runTask(download->install());
    EXPECT_EQ(calls, QStringList{"open"});
    EXPECT_EQ(download->openedBuild(), 2);
    EXPECT_EQ(download->pendingInstall(), std::nullopt);
    EXPECT_EQ(world.notices.last(), QStringLiteral("Нет прав заменить SORVEL в этой папке. Показал пакет в файловом менеджере — "
                                                   "закройте SORVEL и поставьте новую версию из него."));
    EXPECT_EQ(world.warnings.last().second.value(QStringLiteral("error_kind")), QStringLiteral("permissions"));
}

TEST_F(UpdateInstallFlowTest, AMissingPackageIsFetchedAgain) {
    QFile::remove(download->phase().ready->image);
    runTask(download->install());
    EXPECT_TRUE(world.journal.contains(QStringLiteral("ОТКАЗ обновления: копия 2 перед установкой - пропала, качаю заново")));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !download->working(); }));
    EXPECT_NE(download->phase().which, UpdateDownload::Phase::Case::ready);
}

TEST_F(UpdateInstallFlowTest, OnQuitTheRunningCopyIsExchangedForTheNextStart) {
    download->installOnQuit();
    EXPECT_EQ(calls, (QStringList{"stageNow", "swap"}));
    EXPECT_EQ(installedBuild(), 2);
    EXPECT_EQ(world.journal.last(), QStringLiteral("действие обновления: при выходе поставил 1.4.0 (2) - откроется при следующем запуске"));
    EXPECT_FALSE(download->installing());
}

TEST_F(UpdateInstallFlowTest, OnQuitARecordingOrAnotherTargetLeavesEverything) {
    quitBusyReason = QStringLiteral("идёт запись");
    download->installOnQuit();
    EXPECT_EQ(world.journal.last(), QStringLiteral("состояние обновления: при выходе 1.4.0 не ставлю - идёт запись"));
    quitBusyReason.reset();
    placement = {UpdatePlacement::Case::fresh, world.home.path() + QStringLiteral("/elsewhere")};
    download->installOnQuit();
    EXPECT_EQ(world.journal.last(),
              QStringLiteral("состояние обновления: при выходе 1.4.0 не ставлю - само заменить нельзя, остаётся «Установить»"));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(installedBuild(), 1);
}

TEST_F(UpdateInstallFlowTest, AnotherBuildAfterTheRelaunchIsReportedAndNothingIsTrashed) {
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.update.installed"),
                                       QVariantMap{{QStringLiteral("build"), 5}, {QStringLiteral("old"), running}});
    download->finishInstall();
    EXPECT_EQ(world.journal.last(), QStringLiteral("ОТКАЗ обновления: после замены на 5 запустилась сборка 1"));
    EXPECT_EQ(world.warnings.last().second.value(QStringLiteral("error_kind")), QStringLiteral("relaunch_old"));
    EXPECT_TRUE(record().isEmpty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(running));
}

TEST_F(UpdateInstallFlowTest, AnOldPathThatIsNotOurStagedCopyIsNeverTrashed) {
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.update.installed"),
                                       QVariantMap{{QStringLiteral("build"), 1}, {QStringLiteral("from"), 0},
                                                   {QStringLiteral("old"), world.home.path()}});
    download->finishInstall();
    EXPECT_EQ(world.journal.last(), QStringLiteral("состояние обновления: обновление поставлено, сборка 0 → 1"));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(world.home.path()));
}
