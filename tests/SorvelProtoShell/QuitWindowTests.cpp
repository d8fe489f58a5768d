// Quitting through the real window: a clean quit is no crash at the next start, a quit while a
// recording is saved or processed asks, and a closed window lets that work finish before the
// application ends. Ctrl+Q through the X server right after the stop is taken, the question
// quits when its work ends first, and work cut by «Выйти» or a kill goes on at the next start.

#include "../SorvelProtoLibrary/MeetingsLibrary.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "WhisperFixture.h"
#include "WholeAppFixture.h"
#include "XKeyboard.h"
#include "XScreen.h"
#include "support/PulseAudioFixture.h"
#include "support/TestFiles.h"
#include "support/Tone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <iostream>
#include <thread>

namespace sorvel::test {
namespace {

class QuitWindowTest : public WholeAppTest {
protected:
    QuitWindowTest() {
        pulse.feedTone(Tone{440, 1, 48000, 1, 0.3});
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           whisperMirror.manifestURL().toString());
        defaults->sync();
    }

    // A recording of two seconds, stopped.
    static bool recordAndStop(AppDriver& driver) {
        if (!record(driver, 2)) return false;
        driver.click(QStringLiteral("recordingScreen.stop"));
        return true;
    }
    bool shows(AppDriver& driver, const QString& name, std::chrono::seconds timeout = std::chrono::seconds(15)) {
        return waitUntil([&] { return driver.isShown(name); }, timeout);
    }
    [[nodiscard]] QJsonArray storedItems() const {
        return QJsonDocument::fromJson(readBytes(storage::SorvelStorage::current().dataDirectory() +
                                                 QStringLiteral("/proto-library.json")))
            .object()
            .value(QStringLiteral("items"))
            .toArray();
    }

    // A library of that many meetings, each with its lines, as the application writes it.
    void writeMeetings(int count) const {
        const QString data = home.dataHome() + QStringLiteral("/Sorvel");
        writeFile(data + QStringLiteral("/proto-library.json"),
                  proto::LibraryStore::encode(meetingsLibrary(count, data + QStringLiteral("/Recordings"))));
    }
    // The screen is read at every kLightStep-th pixel of every kLightStep-th row.
    static constexpr int kLightStep = 16;
    // The quit question's shade over the window: most of what was lit is darker by half.
    static bool dimmed(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& now) {
        if (before.size() != now.size()) return false;
        int lit = 0;
        int darker = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] < 48) continue;
            ++lit;
            if (now[i] * 10 < before[i] * 7) ++darker;
        }
        return lit > 0 && darker * 2 > lit;
    }

    PulseAudioFixture pulse;
    WhisperMirror whisperMirror{whisperSteadyFixtureDirectory()};
};

// Fault mended: what the shutdown wrote after the quit line (a note saved on the way out) made
// the next start report the run as a crash.
TEST_F(QuitWindowTest, ACleanQuitIsNoCrashAtTheNextStart) {
    const QString binary = installCopy();
    {
        ChildProcess app(binary, {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
        driver.invoke(QStringLiteral("AppState"), QStringLiteral("newNote"));
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("noteEditor.body")); }))
            << "the new note's editor opens";
        driver.click(QStringLiteral("noteEditor.body"));
        driver.type(QStringLiteral("Купить молоко"));
        // Before the note's own save: it is written on the way out.
        driver.key(QStringLiteral("Ctrl+Q"));
        ASSERT_TRUE(app.process().waitForFinished(20000)) << journal().join('\n').toStdString();
        EXPECT_EQ(app.process().exitCode(), 0);
    }
    const QStringList first = journal();
    const qsizetype quitAt = first.lastIndexOf(QStringLiteral("состояние · ————— выход —————"));
    ASSERT_GE(quitAt, 0) << first.join('\n').toStdString();
    EXPECT_TRUE(first.mid(quitAt).contains(QStringLiteral("действие · заметка дописана перед уходом")))
        << "the shutdown wrote after the quit line: " << first.join('\n').toStdString();

    ChildProcess again(binary, {}, environment());
    again.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    const QStringList lines = journal();
    EXPECT_EQ(lines.filter(QStringLiteral("————— запуск приложения")).size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("прошлый запуск оборвался")).isEmpty()) << lines.join('\n').toStdString();
    driver.quit();
    ASSERT_TRUE(again.process().waitForFinished(20000));
}

// Fault mended: Ctrl+Q and the window's close ended the application at once while a stopped
// recording was saved or processed, so its record was never made. Ctrl+Q asks; a closed window
// hides and the application ends by itself once the record is done.
TEST_F(QuitWindowTest, AQuitWhileARecordingIsProcessedAsksAndAClosedWindowLetsItFinish) {
    // The model arrives slowly: the processing waits for it long after the window is closed.
    whisperMirror.slowModelDownload(40, std::chrono::milliseconds(400));
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(recordAndStop(driver)) << journal().join('\n').toStdString();
    driver.key(QStringLiteral("Ctrl+Q"));
    ASSERT_TRUE(shows(driver, QStringLiteral("quitConfirm"))) << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("quitConfirm.title"), QStringLiteral("text")).toString(),
              "Расшифровка ещё идёт");
    EXPECT_TRUE(driver.isShown(QStringLiteral("quitConfirm.later")));
    QDir().mkpath(buildDirectory() + QStringLiteral("/test-output"));
    driver.grab(buildDirectory() + QStringLiteral("/test-output/quit-confirm-processing.png"));
    driver.click(QStringLiteral("quitConfirm.stay"));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("quitConfirm")); }));
    EXPECT_EQ(app.process().state(), QProcess::Running);

    driver.closeWindow();
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("QuitGuard"), QStringLiteral("waiting"), true))
        << journal().join('\n').toStdString();
    EXPECT_FALSE(driver.property(QStringLiteral("mainWindow"), QStringLiteral("visible")).toBool());
    EXPECT_EQ(app.process().state(), QProcess::Running) << "the work goes on with the window closed";

    ASSERT_TRUE(app.process().waitForFinished(180000)) << journal().join('\n').toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
    const QJsonArray items = storedItems();
    ASSERT_EQ(items.size(), 1) << journal().join('\n').toStdString();
    EXPECT_FALSE(items[0].toObject().contains(QStringLiteral("processing"))) << "the processing ended before the quit";
    const QStringList lines = journal();
    EXPECT_FALSE(lines.filter(QStringLiteral("окно закрыто во время разбора: выйду, когда он закончится")).isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("состояние · ————— выход —————")) << lines.join('\n').toStdString();
}

// Fault mended: Ctrl+Q pressed while a stopped recording was being saved opened the question,
// and the moment between the save and the processing, when nothing seemed to run, took it away
// again (while the durable begin held the interface, so nothing was seen at all). The keys come
// through the X server, as a person's do.
TEST_F(QuitWindowTest, CtrlQRightAfterStopIsTakenAndTheQuestionOutlivesTheHandOver) {
    whisperMirror.slowModelDownload(40, std::chrono::milliseconds(400));
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    XKeyboard keys(display.display());
    ASSERT_TRUE(keys.connected());
    ASSERT_TRUE(recordAndStop(driver)) << journal().join('\n').toStdString();
    const QStringList quit{QStringLiteral("Control_L"), QStringLiteral("q")};
    keys.press(quit);
    keys.release(quit);
    ASSERT_TRUE(shows(driver, QStringLiteral("quitConfirm"))) << journal().join('\n').toStdString();
    // The hand-over, where nothing seemed to run for a moment, is over once the processing runs.
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("QuitGuard"), QStringLiteral("work"), "processing",
                                       std::chrono::seconds(30)))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(driver.isShown(QStringLiteral("quitConfirm"))) << "the question is still open once the processing runs";
    EXPECT_EQ(driver.property(QStringLiteral("quitConfirm.title"), QStringLiteral("text")).toString(),
              "Расшифровка ещё идёт");
    EXPECT_TRUE(driver.isShown(QStringLiteral("quitConfirm.later")));

    driver.click(QStringLiteral("quitConfirm.quit"));
    ASSERT_TRUE(app.process().waitForFinished(20000)) << journal().join('\n').toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
}

// Over a library of a thousand records, Ctrl+Q through the X server right after the stop, while
// the stopped recording becomes a record and its processing begins. How long the question took
// to show (as the driver sees it, so an upper bound) and the longest stall journalled are printed,
// not asserted.
TEST_F(QuitWindowTest, CtrlQOverAThousandRecordsRightAfterStopShowsTheQuestion) {
    writeMeetings(1000);
    whisperMirror.slowModelDownload(40, std::chrono::milliseconds(400));
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    XKeyboard keys(display.display());
    ASSERT_TRUE(keys.connected());
    ASSERT_TRUE(recordAndStop(driver)) << journal().join('\n').toStdString();
    const QStringList quit{QStringLiteral("Control_L"), QStringLiteral("q")};
    const auto pressed = std::chrono::steady_clock::now();
    keys.press(quit);
    keys.release(quit);
    ASSERT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("quitConfirm")); }, std::chrono::seconds(30)))
        << journal().join('\n').toStdString();
    const auto shown = std::chrono::steady_clock::now() - pressed;
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("QuitGuard"), QStringLiteral("work"), "processing",
                                       std::chrono::seconds(30)))
        << journal().join('\n').toStdString();
    int longest = 0;
    static const QRegularExpression stall(QStringLiteral("интерфейс не отвечал (\\d+) мс"));
    for (const QString& line : journal().filter(QStringLiteral("интерфейс не отвечал")))
        longest = std::max(longest, stall.match(line).captured(1).toInt());
    std::cout << "Ctrl+Q to its question over 1000 records: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(shown).count()
              << " ms; longest stall journalled: " << longest << " ms\n";
    EXPECT_EQ(driver.property(QStringLiteral("quitConfirm.title"), QStringLiteral("text")).toString(),
              "Расшифровка ещё идёт");
    driver.click(QStringLiteral("quitConfirm.quit"));
    ASSERT_TRUE(app.process().waitForFinished(20000)) << journal().join('\n').toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_EQ(storedItems().size(), 1001) << "every record is still in the file after the quit";
}

// Fault mended: Ctrl+Q half a second after a three-minute call's stop showed its question after
// 0.72-0.87 s. Ctrl+Q through the X server as a person presses it after a call: half a second after
// its stop, and the moment its mix is done and the recording goes to its processing. Each time the
// question reaches the screen, read from the X server by the test whether the application answers
// meanwhile or not; how long it took is printed, not asserted.
TEST_F(QuitWindowTest, CtrlQAfterAThreeMinuteCallsStopShowsTheQuestion) {
    // A day's library; the model arrives slowly, so the processing still runs after the last question.
    writeMeetings(300);
    whisperMirror.slowModelDownload(40, std::chrono::milliseconds(400));
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    XScreen screen(display.display());
    XKeyboard keys(display.display());
    ASSERT_TRUE(keys.connected() && screen.connected());
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(record(driver, 180)) << journal().join('\n').toStdString();

    // Ctrl+Q, the question on the screen, and «Продолжить» by Escape; how long the question took.
    const auto ask = [&](const char* when) {
        const std::vector<std::uint8_t> before = screen.light(kLightStep);
        const QStringList quit{QStringLiteral("Control_L"), QStringLiteral("q")};
        keys.press(quit);
        const auto pressed = std::chrono::steady_clock::now();
        keys.release(quit);
        ASSERT_TRUE(waitUntil([&] { return dimmed(before, screen.light(kLightStep)); }, std::chrono::seconds(30)))
            << when << "\n" << journal().join('\n').toStdString();
        std::cout << "Ctrl+Q " << when << " to its question on the screen: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count()
                  << " ms\n";
        EXPECT_EQ(driver.property(QStringLiteral("quitConfirm.title"), QStringLiteral("text")).toString(),
                  "Расшифровка ещё идёт");
        driver.key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("quitConfirm")); }));
        ASSERT_TRUE(waitUntil([&] { return !dimmed(before, screen.light(kLightStep)); }));
    };
    const auto readTime = std::chrono::steady_clock::now();
    screen.light(kLightStep);
    std::cout << "the screen is read every "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - readTime).count()
              << " ms or so\n";

    driver.click(QStringLiteral("recordingScreen.stop"));
    // When the person presses it: no condition to wait for.
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
    ASSERT_NO_FATAL_FAILURE(ask("half a second after a three-minute call's stop"));
    const QString mixed = QStringLiteral("состояние · запись: смешанная дорожка собрана");
    ASSERT_TRUE(waitUntil([&] { return journal().contains(mixed); }, std::chrono::seconds(60)))
        << journal().join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(ask("as the call's mix is done"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("QuitGuard"), QStringLiteral("work"), "processing",
                                       std::chrono::seconds(30)))
        << "the processing goes on after «Продолжить»";
    for (const QString& line : journal().filter(QStringLiteral("интерфейс не отвечал")))
        std::cout << line.toStdString() << "\n";

    driver.key(QStringLiteral("Ctrl+Q"));
    ASSERT_TRUE(shows(driver, QStringLiteral("quitConfirm")));
    driver.click(QStringLiteral("quitConfirm.quit"));
    ASSERT_TRUE(app.process().waitForFinished(60000)) << journal().join('\n').toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
}

// Fault mended: when the work ended while the question was open, the card vanished and the
// application stayed; the person's «Выйти» fell on empty space. Asked to quit, it quits.
TEST_F(QuitWindowTest, AQuestionWhoseWorkEndsFirstQuitsAsAsked) {
    whisperMirror.slowModelDownload(40, std::chrono::milliseconds(400));
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(recordAndStop(driver)) << journal().join('\n').toStdString();
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("QuitGuard"), QStringLiteral("work"), "processing"))
        << journal().join('\n').toStdString();
    driver.key(QStringLiteral("Ctrl+Q"));
    ASSERT_TRUE(shows(driver, QStringLiteral("quitConfirm"))) << journal().join('\n').toStdString();

    ASSERT_TRUE(app.process().waitForFinished(180000)) << journal().join('\n').toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
    const QJsonArray items = storedItems();
    ASSERT_EQ(items.size(), 1) << journal().join('\n').toStdString();
    EXPECT_FALSE(items[0].toObject().contains(QStringLiteral("processing"))) << "the processing ended before the quit";
    const QStringList lines = journal();
    EXPECT_FALSE(lines.filter(QStringLiteral("выход: работа закончилась")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("состояние · ————— выход —————")) << lines.join('\n').toStdString();
}

// Fault mended: a recording's processing cut by «Выйти» or by a crash was only marked failed at
// the next start («Разбор не дошёл до конца…») and nothing took it up again. It goes on, and the
// window says so; an import's goes on with its job, which the queue brings back.
struct Cut {
    bool import;
    bool killed;
};

class CutWorkTest : public QuitWindowTest, public ::testing::WithParamInterface<Cut> {
protected:
    // The one record, inside its transcription as the library file keeps it.
    [[nodiscard]] bool transcribing() const {
        const QJsonArray items = storedItems();
        return items.size() == 1 &&
               items[0].toObject().value(QStringLiteral("processing")).toObject().value(QStringLiteral("phase")) ==
                   QStringLiteral("transcribing");
    }
    [[nodiscard]] bool filed() const {
        const QJsonArray items = storedItems();
        return items.size() == 1 && !items[0].toObject().contains(QStringLiteral("processing")) &&
               !items[0].toObject().value(QStringLiteral("turns")).toArray().isEmpty();
    }
};

TEST_P(CutWorkTest, WorkCutShortGoesOnAtTheNextStart) {
    const Cut cut = GetParam();
    // The model arrives slowly: the work still waits for it when it is cut.
    whisperMirror.slowModelDownload(40, std::chrono::milliseconds(400));
    const QString file = home.path() + QStringLiteral("/Планёрка.wav");
    Tone{440, 3, 16000, 1, 0.3}.writeWav(file);
    const QString binary = installWithWorker();
    {
        ChildProcess app(binary, {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
        if (cut.import) {
            ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.input")));
            driver.click(QStringLiteral("addScreen.input"));
            driver.type(file);
            driver.key(QStringLiteral("Return"));
        } else {
            ASSERT_TRUE(recordAndStop(driver)) << journal().join('\n').toStdString();
        }
        ASSERT_TRUE(waitUntil([&] { return transcribing(); }, std::chrono::seconds(30)))
            << journal().join('\n').toStdString();
        if (cut.killed) {
            app.process().kill();
        } else {
            driver.key(QStringLiteral("Ctrl+Q"));
            ASSERT_TRUE(shows(driver, QStringLiteral("quitConfirm"))) << journal().join('\n').toStdString();
            EXPECT_EQ(driver.property(QStringLiteral("quitConfirm.message"), QStringLiteral("text")).toString(),
                      "Если выйти сейчас, разбор прервётся и продолжится при следующем запуске. Или скрой окно - "
                      "SORVEL доделает разбор и выйдет сам.");
            driver.click(QStringLiteral("quitConfirm.quit"));
        }
        ASSERT_TRUE(app.process().waitForFinished(20000)) << journal().join('\n').toStdString();
    }
    ASSERT_TRUE(transcribing()) << "the work was cut";

    ChildProcess again(binary, {}, environment());
    again.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    if (!cut.import)
        EXPECT_TRUE(waitUntil(
            [&] { return !journal().filter(QStringLiteral("плашка · Продолжаю прерванный разбор: «")).isEmpty(); }))
            << journal().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return filed(); }, std::chrono::seconds(180))) << journal().join('\n').toStdString();
    EXPECT_EQ(storedItems().size(), 1) << "the same record goes on; no second one is made";
    driver.quit();
    ASSERT_TRUE(again.process().waitForFinished(20000));
}

INSTANTIATE_TEST_SUITE_P(QuitOrKill, CutWorkTest,
                         ::testing::Values(Cut{false, false}, Cut{false, true}, Cut{true, false}, Cut{true, true}),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                             return std::string(info.param.import ? "Import" : "Recording") +
                                    (info.param.killed ? "Killed" : "Quit");
                         });

// Fault mended: between the stop and the hand-over to processing (the tracks being closed) the
// processing page still showed the last run's end, so the page behind the quit question told of
// the previous record's finished processing while the new one was being saved. It shows the
// stopped recording being saved from the stop on.
TEST_F(QuitWindowTest, FromTheStopOnTheProcessingPageShowsTheRecordingBeingSaved) {
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    // A first recording taken to its end: the page says so.
    ASSERT_TRUE(record(driver, 2)) << journal().join('\n').toStdString();
    driver.click(QStringLiteral("recordingScreen.stop"));
    const auto status = [&] {
        return driver.property(QStringLiteral("processingScreen.status"), QStringLiteral("text"))
            .toString()
            .toStdString();
    };
    ASSERT_TRUE(waitUntil([&] { return status() == "РАСШИФРОВКА ГОТОВА"; }, std::chrono::seconds(120)))
        << journal().join('\n').toStdString();

    driver.click(QStringLiteral("processingScreen.next"));
    ASSERT_TRUE(
        driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true));
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >= 2;
        },
        std::chrono::seconds(20)));
    driver.click(QStringLiteral("recordingScreen.stop"));
    // Read before anything else happens: the stop has only begun closing the tracks.
    EXPECT_EQ(status(), "РАСШИФРОВЫВАЮ НА ЭТОМ КОМПЬЮТЕРЕ");
    EXPECT_TRUE(driver.isShown(QStringLiteral("processingScreen.track"))) << "the saving step runs";
    EXPECT_TRUE(driver.isShown(QStringLiteral("processingScreen.cancel")));
    driver.key(QStringLiteral("Ctrl+Q"));
    ASSERT_TRUE(shows(driver, QStringLiteral("quitConfirm"))) << journal().join('\n').toStdString();
    EXPECT_EQ(status(), "РАСШИФРОВЫВАЮ НА ЭТОМ КОМПЬЮТЕРЕ");
    driver.click(QStringLiteral("quitConfirm.quit"));
    ASSERT_TRUE(app.process().waitForFinished(60000)) << journal().join('\n').toStdString();
}

} // namespace
} // namespace sorvel::test
