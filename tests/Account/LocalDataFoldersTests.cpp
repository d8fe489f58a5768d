/*
 * Checks how the speech model folders are revealed: those that exist go to the desktop's file
 * manager over D-Bus, and if there are none the user gets a notice. The fixture names two folders
 * under the test home and collects notices through the account hooks, while a fake file manager on
 * a private bus records the calls.
 */
#include "Account/AccountServices.h"
#include "Account/LocalDataFolders.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QDBusConnection>
#include <QDir>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

namespace sorvel::test {

// Stands in for the desktop's file manager on the private bus and keeps what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry per call, holding that call's whole list of URIs.
    QList<QStringList> shown;

public Q_SLOTS:
    // The slot's name and argument types are what the bus publishes as the method, so changing
    // either breaks the call.
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

namespace {

class LocalDataFoldersTest : public HomeTest {
protected:
    void SetUp() override {
        proto::LocalDataFolders::setSpeechModels(
            {home.path() + QStringLiteral("/dictation"), home.path() + QStringLiteral("/downloads")});
        proto::AccountHooks::shared().showNotice = [this](const QString& text) { notices.append(text); };
    }
    // The notice hook captures the fixture, so it must be dropped before the fixture is destroyed.
    void TearDown() override { proto::AccountHooks::shared() = {}; }

    DBusBusFixture buses;
    QStringList notices;
};

TEST_F(LocalDataFoldersTest, TheFileManagerShowsTheFoldersThatExist) {
    FakeFileManager manager;
    QDBusConnection service = buses.connect(buses.sessionAddress(), QStringLiteral("file-manager"));
    // The object is registered before the name, so whoever sees the name can already reach the
    // object.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // Creates one of the two folders, so the missing one has to be left out of the call.
    QDir().mkpath(home.path() + QStringLiteral("/downloads"));

    proto::LocalDataFolders::revealSpeechModels(buses.session());
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown.first(),
              QStringList{QUrl::fromLocalFile(home.path() + QStringLiteral("/downloads")).toString()});
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(LocalDataFoldersTest, NoFolderGivesANotice) {
    proto::LocalDataFolders::revealSpeechModels(buses.session());
    // Checked without waiting: the notice is given before the call returns.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Модели речи на этом компьютере не скачаны")});
}

} // namespace
} // namespace sorvel::test

#include "LocalDataFoldersTests.moc"
