// The What's new and Stop windows in a real Qt Quick scene under the offscreen platform.

#include "SorvelStorage/UserDefaults.h"
#include "UpdateWorld.h"
#include "Updates/UpdateWindows.h"
#include "Updates/Updates.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Shows the update windows in a real scene and drives them through stored answers instead of a
// network. The QML plugins are linked statically, so they must be imported by name here or the
// scene could not find its types. Each test stores an answer with remember, which also starts
// Updates; look then lets UpdateWindows decide which window to show. The fixture reports build
// 100, and the numbers in the stored answers are chosen around it.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)

using namespace sorvel;
using namespace sorvel::proto;
using namespace sorvel::test;

namespace {

class UpdateWindowsTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so windows goes before the Updates it refers to, and
    // both go before opened and world, which the bindings use.
    UpdateWorld world;
    QList<QUrl> opened;
    std::unique_ptr<Updates> updates;
    std::unique_ptr<UpdateWindows> windows;

    void SetUp() override {
        // Starts from the live bindings and replaces those that would reach outside the test or
        // vary from run to run.
        Updates::Bindings bindings = Updates::live();
        // An empty optional means there is no address to ask, so the stored answer is the only
        // one.
        bindings.address = [] { return std::optional<QUrl>(); };
        bindings.notify = world.notify();
        bindings.journal = world.journalLine();
        bindings.diagnostics = world.diagnostics();
        bindings.prepare = {};
        bindings.clock = world.clock.clock();
        // Records the address and reports success, so no browser is started.
        bindings.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        bindings.channel = ProtoAppVersion::Channel::dev;
        // Every stored answer is measured against this 100: a minimum of 1 is met, a minimum of
        // 101 is not.
        bindings.currentBuild = [] { return 100; };
        bindings.versionText = QStringLiteral("1.3.0 dev");
        updates = std::make_unique<Updates>(std::move(bindings));
        windows = std::make_unique<UpdateWindows>(*updates);
    }

    // The stored answer the launch applies.
    void remember(const QByteArray& word, int seen) {
        // The values must be stored and synced before begin(), which is the step that applies
        // them.
        auto settings = UserDefaults::standard();
        settings->setValue(QStringLiteral("sorvel.proto.update.word"), word);
        settings->setValue(QStringLiteral("sorvel.proto.update.seen"), seen);
        // An hour ahead of the test clock, which these tests do not move, so the stored time stays
        // in the future.
        settings->setValue(QStringLiteral("sorvel.proto.update.next"), world.clock.now().addSecs(3600));
        UserDefaults::sync(*settings);
        updates->begin();
    }

    // Searches all descendants by objectName and accepts a null window. The names are part of the
    // contract with the QML files: after a renaming there the result is null.
    template <typename T = QQuickItem>
    static T* find(QQuickWindow* window, const char* name) {
        return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
};

// The latest build equals the running one and the minimum is 1, so nothing stands in the way of
// the notes.
const QByteArray twoNotes = R"({"latest":100,"minimum":1,"notes":[)"
                            R"({"build":99,"lines":["Быстрее поиск"]},)"
                            R"({"build":100,"name":"1.3.0","date":"5 мая","lines":["Новая лента","Тёмная тема"]}]})";

} // namespace

TEST_F(UpdateWindowsTest, WhatsNewShowsTwoNotesAndItsCloseReleasesThem) {
    remember(twoNotes, 98);
    windows->look();
    QQuickWindow* window = windows->whatsNewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Что нового"));
    EXPECT_EQ(window->size(), QSize(460, 520));
    // Build 98 was the last one seen, so the notes for 99 and 100 are both new.
    EXPECT_EQ(find(window, "whatsNew.notes")->property("count").toInt(), 2);
    // The heading takes its name from the note for build 100; the one for 99 has none.
    EXPECT_EQ(find(window, "whatsNew.title")->property("text").toString(), QStringLiteral("Версия 1.3.0"));

    // Shown once, however often it is asked for.
    windows->showNotes();
    EXPECT_EQ(windows->whatsNewWindow(), window);

    // Closing from the title bar is the button's action: the notes go, and can be asked for again.
    window->close();
    // The window is released through the event loop, not inside close(), so the test has to wait
    // for it.
    ASSERT_TRUE(waitUntil([&] { return windows->whatsNewWindow() == nullptr; }));
    EXPECT_TRUE(updates->whatsNew().isEmpty());
    // With the notes gone, another look finds nothing to show and must not bring the window back.
    windows->look();
    EXPECT_EQ(windows->whatsNewWindow(), nullptr);
}

TEST_F(UpdateWindowsTest, TheStopWindowRefusesClosingAndItsButtonOpensTheAddress) {
    // The minimum of 101 is above the running 100, which calls for the Stop window. The note for
    // build 100 is newer than 98, so there would be notes to show as well.
    remember(R"({"latest":105,"minimum":101,"download":"https://sorvel.ru/get","notes":[{"build":100,"lines":["x"]}]})", 98);
    windows->look();
    // A second look with the window already up must leave it usable.
    windows->look();
    QQuickWindow* stop = windows->stopWindow();
    ASSERT_NE(stop, nullptr);
    // The notes wait while the build is too old.
    EXPECT_EQ(windows->whatsNewWindow(), nullptr);
    EXPECT_EQ(stop->title(), QStringLiteral("Нужно обновление"));
    EXPECT_TRUE(stop->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(stop->flags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(find(stop, "stop.paragraph")->property("text").toString().startsWith(QStringLiteral("У вас версия 1.3.0 dev. ")));

    stop->close();
    // Gives queued events a chance to run, so a window that hid itself a little later would be
    // caught too.
    QCoreApplication::processEvents();
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(windows->stopWindow(), stop);

    // Emits the button's signal by name, which needs no mouse position or layout.
    QMetaObject::invokeMethod(find(stop, "stop.update"), "clicked");
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://sorvel.ru/get"))});
    // Opening the address does not lift the block: the build is still too old, so the window
    // stays.
    EXPECT_EQ(windows->stopWindow(), stop);
}
