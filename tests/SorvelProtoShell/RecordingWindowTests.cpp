// A recording through the real window on a private sound server: an application's sound picked
// in the picker, the live page with its chips, clock and mark, the stop into the processing
// screen with the session's three tracks on disk; and a recording cut short by SIGKILL, offered
// again after the relaunch and moved to the Trash from the home strip.

#include "WholeAppFixture.h"
#include "support/BuildTree.h"
#include "support/PulseAudioFixture.h"
#include "support/Tone.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <csignal>

namespace sorvel::test {
namespace {

class RecordingWindowTest : public WholeAppTest {
protected:
    RecordingWindowTest() {
        pulse.feedTone(Tone{440, 1, 48000, 1, 0.3});
        test::Tone{660, 120, 48000, 2, 0.2}.writeWav(playerFile);
    }

    [[nodiscard]] QString recordings() const {
        return home.dataHome() + QStringLiteral("/Sorvel/Recordings");
    }
    [[nodiscard]] QStringList sessions() const {
        return QDir(recordings()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    bool shows(AppDriver& driver, const QString& name,
               std::chrono::seconds timeout = std::chrono::seconds(15)) {
        return waitUntil([&] { return driver.isShown(name); }, timeout);
    }
    // The picker's cell of an application, once its refresh lists it as sounding.
    int cellOf(AppDriver& driver, const QString& id) {
        int found = -1;
        waitUntil(
            [&] {
                const QJsonArray apps =
                    driver.property(QStringLiteral("RecordingSetup"), QStringLiteral("apps")).toArray();
                for (int i = 0; i < apps.size(); ++i) {
                    const QJsonObject app = apps[i].toObject();
                    if (app[QStringLiteral("id")].toString() == id &&
                        app[QStringLiteral("sounding")].toBool())
                        found = i;
                }
                return found >= 0;
            },
            std::chrono::seconds(15));
        return found;
    }

    PulseAudioFixture pulse;
    const QString playerFile = home.path() + QStringLiteral("/meet.wav");
};

TEST_F(RecordingWindowTest, AnApplicationPickedInThePickerIsRecordedUpToTheProcessingScreen) {
    auto player =
        pulse.play(playerFile, {}, {"application.id=org.example.Meet", "application.name=Example Meet"});
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.action.3")));

    driver.click(QStringLiteral("addScreen.action.3"));
    ASSERT_TRUE(shows(driver, QStringLiteral("appPicker.card")));
    const int cell = cellOf(driver, QStringLiteral("org.example.Meet"));
    ASSERT_GE(cell, 0) << "the player is listed as sounding";
    const QString cellName = QStringLiteral("appPicker.cell.%1").arg(cell);
    ASSERT_TRUE(shows(driver, cellName));
    driver.click(cellName);

    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("recordingScreen")));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("appPicker.card")); }))
        << "the picker closes once the recording runs";
    EXPECT_TRUE(driver.isShown(QStringLiteral("recordingScreen.source.0")));
    EXPECT_TRUE(driver.isShown(QStringLiteral("recordingScreen.source.1")));
    EXPECT_EQ(driver.property(QStringLiteral("RecordingSetup"), QStringLiteral("appName")), "Example Meet");
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >= 2;
        },
        std::chrono::seconds(15)))
        << "the clock runs";
    EXPECT_EQ(driver.property(QStringLiteral("recordingScreen.status"), QStringLiteral("text")),
              "ИДЁТ ЗАПИСЬ");

    driver.click(QStringLiteral("recordingScreen.mark"));
    ASSERT_TRUE(waitUntil([&] {
        return driver.property(QStringLiteral("RecordingState"), QStringLiteral("marks")).toArray().size() ==
               1;
    }));

    // The live page as a user sees it, kept in the build tree.
    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);
    driver.grab(shots + QStringLiteral("/live-recording.png"));

    driver.click(QStringLiteral("recordingScreen.stop"));
    ASSERT_TRUE(shows(driver, QStringLiteral("processingScreen"))) << journal().join('\n').toStdString();
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("addMode"), "processing"));
    // The screen comes at the press; the title is the record's once the recorder has stopped.
    QString title;
    EXPECT_TRUE(waitUntil([&] {
        title = driver.property(QStringLiteral("processingScreen.title"), QStringLiteral("text")).toString();
        return title.startsWith(QStringLiteral("Example Meet · "));
    })) << title.toStdString();

    ASSERT_EQ(sessions().size(), 1);
    const QDir session(recordings() + QLatin1Char('/') + sessions().first());
    ASSERT_TRUE(waitUntil([&] { return session.exists(QStringLiteral("mixed-whisper.m4a")); },
                          std::chrono::seconds(20)));
    EXPECT_TRUE(session.exists(QStringLiteral("microphone.caf")));
    EXPECT_TRUE(session.exists(QStringLiteral("system.m4a")));
    const QStringList lines = journal();
    EXPECT_TRUE(lines.contains(QStringLiteral("действие · «Записать» - источник app")));
    EXPECT_FALSE(lines.filter(QStringLiteral("действие · «Стоп» на ")).isEmpty());

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

TEST_F(RecordingWindowTest, ARecordingCutShortByAKillIsOfferedAfterTheRelaunchAndGoesToTheTrash) {
    const QString binary = installCopy();
    {
        ChildProcess app(binary, {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
        ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.action.1")));
        driver.click(QStringLiteral("addScreen.action.1"));
        ASSERT_TRUE(
            driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
            << journal().join('\n').toStdString();
        ASSERT_TRUE(waitUntil(
            [&] {
                return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >=
                       3;
            },
            std::chrono::seconds(15)));
        ::kill(pid_t(app.pid()), SIGKILL);
        ASSERT_TRUE(app.process().waitForFinished(10000));
    }
    ASSERT_EQ(sessions().size(), 1);
    const QString session = sessions().first();

    ChildProcess again(binary, {}, environment());
    again.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(shows(driver, QStringLiteral("unfinishedStrip"), std::chrono::seconds(20)))
        << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("unfinishedStrip.title"), QStringLiteral("text")),
              "Одна запись без расшифровки");
    QJsonObject notice;
    for (const QJsonValue& row :
         driver.property(QStringLiteral("NoticeCenter"), QStringLiteral("items")).toArray())
        if (row.toObject()[QStringLiteral("title")].toString() == QStringLiteral("1 запись без расшифровки"))
            notice = row.toObject();
    ASSERT_FALSE(notice.isEmpty()) << "the notice centre holds the launch's notice";
    EXPECT_EQ(notice[QStringLiteral("kind")].toString(), "conflict");
    const QString weight =
        driver.property(QStringLiteral("UnfinishedSessions"), QStringLiteral("weight")).toString();
    EXPECT_NE(weight, "пусто");
    EXPECT_TRUE(notice[QStringLiteral("detail")].toString().contains(weight));

    driver.click(QStringLiteral("unfinishedStrip.trash"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("undoNotice"),
                                       "В Корзине: 1 запись"));
    EXPECT_FALSE(QFileInfo::exists(recordings() + QLatin1Char('/') + session));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files/") + session));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/info/") + session +
                                  QStringLiteral(".trashinfo")));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("unfinishedStrip")); }));

    driver.quit();
    ASSERT_TRUE(again.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
