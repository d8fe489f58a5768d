// A recording whose data folder sits on a small disk, through the real window on a private sound
// server: the warning before «Записать», the recording that stops when the disk fills, what the
// window and the widget say, the record filed with what was kept, and the next recording once
// there is room again.

#include "LoopbackMirror.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelRecorder/DiskSpaceWatch.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeakerFixture.h"
#include "WhisperFixture.h"
#include "ModelMirrors.h"
#include "WholeAppFixture.h"
#include "support/PrivateMounts.h"
#include "support/PulseAudioFixture.h"
#include "support/Tone.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <csignal>

namespace sorvel::test {
namespace {

class FullDiskWindowTest : public WholeAppTest {
protected:
    [[nodiscard]] static QString dataFolder() { return storage::SorvelStorage::current().dataDirectory(); }
    [[nodiscard]] static QJsonObject storedRecord(int id) {
        const QJsonObject library =
            QJsonDocument::fromJson(readBytes(dataFolder() + QStringLiteral("/proto-library.json"))).object();
        for (const QJsonValue& item : library.value(QStringLiteral("items")).toArray())
            if (item.toObject().value(QStringLiteral("id")).toInt() == id) return item.toObject();
        return {};
    }
    [[nodiscard]] static QStringList sessions() {
        return QDir(dataFolder() + QStringLiteral("/Recordings"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    }
};

// Fault mended: with the disk full the recording broke with «Не удалось записать локальный
// аудиофайл.», its stop was never confirmed, the widget said «Сохраняю запись…» for good, nothing
// was filed, nothing said the disk was full, and no recording started again until a restart.
TEST_F(FullDiskWindowTest, ARecordingStopsWhenTheDiskFillsFilesWhatItKeptAndTheNextStartsOnceThereIsRoom) {
    runInPrivateMounts();
}

TEST_F(FullDiskWindowTest,
       DISABLED_Mounted_ARecordingStopsWhenTheDiskFillsFilesWhatItKeptAndTheNextStartsOnceThereIsRoom) {
    constexpr int64_t megabyte = 1024 * 1024;
    const TmpfsMount disk(dataFolder(), recorder::DiskSpaceWatch::floor + 24 * megabyte);
    PulseAudioFixture pulse;
    // The meeting model does not come: processing files the record and says why it stops there.
    LoopbackMirror mirror;
    mirror.publish(QStringLiteral("/whisper/manifest.json"), HttpResponse::empty(503));
    auto defaults = UserDefaults::standard();
    defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                       mirror.url(QStringLiteral("/whisper/manifest.json")).toString());
    defaults->sync();

    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("addScreen.action.1")); },
                          std::chrono::seconds(15)));

    // Room for a few seconds of recording besides what its stop needs to save it.
    const QString filler = dataFolder() + QStringLiteral("/filler");
    fillUntilFree(filler, recorder::DiskSpaceWatch::floor + 2 * megabyte);
    const QString warning = QStringLiteral("Места на диске хватит меньше чем на минуту записи");
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("addScreen.spaceWarning"), QStringLiteral("text"),
                                       warning, std::chrono::seconds(30)));
    EXPECT_TRUE(driver.isShown(QStringLiteral("addScreen.spaceWarning"))) << "said before «Записать»";

    driver.click(QStringLiteral("addScreen.action.1"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
        << journal().join('\n').toStdString();
    // Fed from now on: a pipe fed before keeps its sound for the first reader, who would write
    // seconds of it at once.
    pulse.feedTone(Tone{440, 1, 48000, 1, 0.3});
    EXPECT_TRUE(waitUntil([&] { return journal().contains(QStringLiteral("плашка · ") + warning); }))
        << "and once more as it starts";

    // The disk fills: the recording stops by itself, saying so and how much it kept.
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), false,
                                       std::chrono::seconds(90)))
        << freeBytes(dataFolder()) << " bytes free\n"
        << journal().join('\n').toStdString();
    QString reason;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList broke = journal().filter(QStringLiteral("ОТКАЗ · запись прервалась: "));
        if (!broke.isEmpty()) reason = broke.first().section(QStringLiteral("запись прервалась: "), 1);
        return !broke.isEmpty();
    })) << journal().join('\n').toStdString();
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("^На диске не осталось места - сохранено (\\d+) с записи$"),
                           QRegularExpression::UseUnicodePropertiesOption)
            .match(reason);
    ASSERT_TRUE(said.hasMatch()) << reason.toStdString();
    const int kept = said.captured(1).toInt();
    const QString told = QStringLiteral("Запись прервалась: ") + reason;
    // The hand-over waits for the stop's mix, and the window for the first frames of the screens
    // the stop brings up, which software GL compiles for seconds on a busy machine.
    EXPECT_TRUE(waitUntil([&] { return journal().filter(QStringLiteral("плашка · ") + told).size() == 2; },
                          std::chrono::seconds(30)))
        << "told as it breaks and once more after the hand-over\n"
        << journal().join('\n').toStdString();
    QJsonObject notice;
    for (const QJsonValue& row :
         driver.property(QStringLiteral("NoticeCenter"), QStringLiteral("items")).toArray())
        if (row.toObject()[QStringLiteral("title")].toString() == QStringLiteral("Запись прервалась"))
            notice = row.toObject();
    EXPECT_EQ(notice[QStringLiteral("detail")].toString(), reason);
    EXPECT_TRUE(journal().filter(QStringLiteral("Остановка записи не подтверждена")).isEmpty())
        << journal().join('\n').toStdString();
    EXPECT_FALSE(driver.property(QStringLiteral("AppState"), QStringLiteral("startingRecording")).toBool());

    // What was kept is filed as a record, its length the one said.
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem"))
                       .toInt() > 0;
        },
        std::chrono::seconds(30)))
        << journal().join('\n').toStdString();
    const int produced =
        driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem")).toInt();
    const QJsonObject record = storedRecord(produced);
    ASSERT_FALSE(record.isEmpty()) << "record " << produced << " is in the library file";
    EXPECT_NEAR(record.value(QStringLiteral("duration")).toDouble(), kept, 1.0);
    ASSERT_EQ(sessions().size(), 1);
    const QString session = dataFolder() + QStringLiteral("/Recordings/") + sessions().first();
    const std::optional<double> mixed =
        recorder::AudioFileDuration::seconds(session + QStringLiteral("/mixed-whisper.m4a"));
    ASSERT_TRUE(mixed.has_value());
    EXPECT_NEAR(*mixed, kept, 1.5) << "the mixed track holds what was said to be kept\n"
                                   << journal().join('\n').toStdString();
    const QJsonObject metadata =
        QJsonDocument::fromJson(readBytes(session + QStringLiteral("/session.json"))).object();
    EXPECT_EQ(metadata.value(QStringLiteral("state")).toObject().value(QStringLiteral("name")).toString(),
              "stopped");

    // The widget says it too, and leaves «Сохраняю запись…» for the saved record.
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("widget.saved.title"), QStringLiteral("text"),
                                       "Запись сохранена", std::chrono::seconds(30)));
    EXPECT_EQ(driver.property(QStringLiteral("widget.saved.hint"), QStringLiteral("text")).toString(), told);

    // Room again: the widget's start records at once, with no restart.
    ASSERT_TRUE(QFile::remove(filler));
    // The recording opened the widget's card; it stays open.
    ASSERT_EQ(driver.property(QStringLiteral("WidgetLayout"), QStringLiteral("mode")).toString(), "compact");
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("widget.footer.start")); }));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("widget.footer.startTitle"), QStringLiteral("text"),
                                       "НАЧАТЬ ЗАПИСЬ"));
    driver.click(QStringLiteral("widget.footer.start"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return sessions().size() == 2; }));
    driver.click(QStringLiteral("widget.footer.stop"));
    EXPECT_TRUE(
        driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), false));

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: an import on a full disk failed with «Не удалось сохранить запись до расшифровки:
// <data folder>/.proto-library.json.tmp-…: No space left on device», a temporary's path in
// English. It says the disk is full in the words the recording uses.
TEST_F(FullDiskWindowTest, AnImportOnAFullDiskSaysTheDiskIsFullInTheRecordingsWords) {
    runInPrivateMounts();
}

TEST_F(FullDiskWindowTest, DISABLED_Mounted_AnImportOnAFullDiskSaysTheDiskIsFullInTheRecordingsWords) {
    constexpr int64_t megabyte = 1024 * 1024;
    const TmpfsMount disk(dataFolder(), recorder::DiskSpaceWatch::floor + 8 * megabyte);
    const QString typed = home.path() + QStringLiteral("/Планёрка.wav");
    Tone{440, 3, 16000, 1, 0.3}.writeWav(typed);
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("addScreen.input")); },
                          std::chrono::seconds(15)));

    const QString filler = dataFolder() + QStringLiteral("/filler");
    fillUntilFree(filler, 0);
    driver.click(QStringLiteral("addScreen.input"));
    driver.type(typed);
    driver.key(QStringLiteral("Return"));
    const QString said = QStringLiteral("На диске не осталось места - запись не сохранилась до расшифровки");
    QJsonObject row;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonArray rows =
                driver.property(QStringLiteral("ImportQueue"), QStringLiteral("rows")).toArray();
            row = rows.isEmpty() ? QJsonObject() : rows.first().toObject();
            return row.value(QStringLiteral("failed")).toBool();
        },
        std::chrono::seconds(60)))
        << journal().join('\n').toStdString();
    EXPECT_EQ(row.value(QStringLiteral("detail")).toString(), said);
    QJsonObject notice;
    for (const QJsonValue& item :
         driver.property(QStringLiteral("NoticeCenter"), QStringLiteral("items")).toArray())
        if (item.toObject()[QStringLiteral("title")].toString() == QStringLiteral("Не разобрал Планёрка"))
            notice = item.toObject();
    EXPECT_EQ(notice.value(QStringLiteral("detail")).toString(), said);
    // The journal keeps what the system said, for whoever looks into it.
    EXPECT_FALSE(journal()
                     .filter(QStringLiteral("queue.begin_failed"))
                     .filter(QStringLiteral("No space left on device"))
                     .isEmpty())
        << journal().join('\n').toStdString();

    ASSERT_TRUE(QFile::remove(filler));
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// The models on loopback mirrors, so a recording is transcribed once there is room.
class FullDiskTranscriptionTest : public FullDiskWindowTest {
protected:
    // The record's processing is over and its lines are stored.
    [[nodiscard]] static bool filed(int id) {
        const QJsonObject record = storedRecord(id);
        return !record.isEmpty() && !record.contains(QStringLiteral("processing")) &&
               !record.value(QStringLiteral("turns")).toArray().isEmpty();
    }
    [[nodiscard]] static std::optional<double> seconds(const QString& file) {
        return recorder::AudioFileDuration::seconds(file);
    }

    ModelMirrors mirrors;
    WhisperMirror& whisperMirror = mirrors.whisper;
    SpeakerMirror& speakerMirror = mirrors.speaker;
};

// Fault mended: a recording whose mixed track met a full disk at «Остановить» was not filed
// («Запись не сохранилась - расшифровывать нечего») though its tracks were whole; «Повторить
// расшифровку» did nothing and «Открыть запись» opened another record. It is filed from its
// tracks, says the disk is full, and once there is room the retry makes the mix and transcribes it;
// the record's page, open meanwhile, then shows the player, not «Файла записи нет».
TEST_F(FullDiskTranscriptionTest, ARecordingWhoseMixMeetsAFullDiskIsFiledAndTranscribedOnceThereIsRoom) {
    runInPrivateMounts();
}

TEST_F(FullDiskTranscriptionTest,
       DISABLED_Mounted_ARecordingWhoseMixMeetsAFullDiskIsFiledAndTranscribedOnceThereIsRoom) {
    constexpr int64_t megabyte = 1024 * 1024;
    const TmpfsMount disk(dataFolder(), recorder::DiskSpaceWatch::floor + 24 * megabyte);
    PulseAudioFixture pulse;
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("addScreen.action.1")); },
                          std::chrono::seconds(15)));
    driver.click(QStringLiteral("addScreen.action.1"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
        << journal().join('\n').toStdString();
    pulse.feedTone(Tone{440, 1, 48000, 1, 0.3});
    constexpr int recorded = 30;
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >=
                   recorded;
        },
        std::chrono::seconds(recorded + 30)));

    // Room for the session file and the record, not for half a minute of mix (about 0.5 MB).
    const QString filler = dataFolder() + QStringLiteral("/filler");
    fillUntilFree(filler, 200 * 1024);
    driver.click(QStringLiteral("recordingScreen.stop"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), false,
                                       std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure")).toString() ==
                   QStringLiteral("На диске не осталось места - звук записи не собрался из дорожек");
        },
        std::chrono::seconds(60)))
        << driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure"))
               .toString()
               .toStdString()
        << '\n'
        << freeBytes(dataFolder()) << " bytes free\n"
        << journal().join('\n').toStdString();
    EXPECT_TRUE(journal().filter(QStringLiteral("расшифровывать нечего")).isEmpty());
    EXPECT_FALSE(journal().filter(QStringLiteral("смешанная дорожка не собралась")).isEmpty())
        << "the mix did meet the full disk\n"
        << journal().join('\n').toStdString();

    // Filed: the record holds the session's mixed track's place, the tracks are whole.
    const int produced =
        driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem")).toInt();
    ASSERT_GT(produced, 0) << journal().join('\n').toStdString();
    ASSERT_EQ(sessions().size(), 1);
    const QString session = dataFolder() + QStringLiteral("/Recordings/") + sessions().first();
    const QString mixed = session + QStringLiteral("/mixed-whisper.m4a");
    EXPECT_EQ(storedRecord(produced).value(QStringLiteral("audioPath")).toString(), mixed);
    const std::optional<double> microphone = seconds(session + QStringLiteral("/microphone.caf"));
    ASSERT_TRUE(microphone.has_value());
    EXPECT_GE(*microphone, recorded - 1.0);
    EXPECT_TRUE(driver.isShown(QStringLiteral("processingScreen.retry")));

    // Room again: the retry makes the mix from the tracks and transcribes the record it opens.
    ASSERT_TRUE(QFile::remove(filler));
    driver.click(QStringLiteral("processingScreen.retry"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("currentID"), produced));
    EXPECT_TRUE(waitUntil([&] { return filed(produced); }, std::chrono::seconds(180)))
        << journal().join('\n').toStdString();
    const std::optional<double> made = seconds(mixed);
    ASSERT_TRUE(made.has_value());
    EXPECT_NEAR(*made, *microphone, 1.5) << "the mix holds the whole recording";
    // Opened before the mix was made, the record's page plays it without being opened again.
    EXPECT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("detail.playerBar")); }, std::chrono::seconds(30)))
        << journal().join('\n').toStdString();
    EXPECT_FALSE(driver.isShown(QStringLiteral("detail.missingFileRow")));

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: the unfinished strip offered a session's mixed track that the stop had left
// empty, and its «Разобрать» failed on it. The job makes the mix from the tracks and transcribes it.
TEST_F(FullDiskTranscriptionTest, AnUnfinishedRecordingWhoseMixIsEmptyIsMadeFromItsTracksByTheStrip) {
    const QString binary = installWithWorker();
    {
        PulseAudioFixture pulse;
        pulse.feedTone(Tone{440, 1, 48000, 1, 0.3});
        ChildProcess app(binary, {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
        ASSERT_TRUE(record(driver, 4)) << journal().join('\n').toStdString();
        ::kill(pid_t(app.pid()), SIGKILL);
        ASSERT_TRUE(app.process().waitForFinished(10000));
    }
    ASSERT_EQ(sessions().size(), 1);
    const QString session = dataFolder() + QStringLiteral("/Recordings/") + sessions().first();
    const QString mixed = session + QStringLiteral("/mixed-whisper.m4a");
    // What a full disk left of the mix at the stop.
    {
        QFile empty(mixed);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    const std::optional<double> microphone = seconds(session + QStringLiteral("/microphone.caf"));
    ASSERT_TRUE(microphone.has_value());

    ChildProcess app(binary, {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("unfinishedStrip.process")); },
                          std::chrono::seconds(20)))
        << journal().join('\n').toStdString();
    driver.click(QStringLiteral("unfinishedStrip.process"));
    int produced = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonObject library =
                QJsonDocument::fromJson(readBytes(dataFolder() + QStringLiteral("/proto-library.json")))
                    .object();
            for (const QJsonValue& item : library.value(QStringLiteral("items")).toArray())
                if (item.toObject().value(QStringLiteral("audioPath")).toString() == mixed)
                    produced = item.toObject().value(QStringLiteral("id")).toInt();
            return produced > 0 && filed(produced);
        },
        std::chrono::seconds(180)))
        << driver.property(QStringLiteral("ImportQueue"), QStringLiteral("rows")).toArray().size()
        << " rows\n"
        << journal().join('\n').toStdString();
    const std::optional<double> made = seconds(mixed);
    ASSERT_TRUE(made.has_value());
    EXPECT_NEAR(*made, *microphone, 1.5);

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: with no room at all at «Остановить» the recording was not filed and nothing said
// why («Запись не сохранилась - расшифровывать нечего»); the next start offered it, and its
// «Разобрать» failed on the empty mix. The stop says the disk is full, and once there is room the
// strip's «Разобрать» makes the mix from the tracks and transcribes it.
TEST_F(FullDiskTranscriptionTest, ARecordingStoppedOnAFullDiskIsOfferedAndTranscribedOnceThereIsRoom) {
    runInPrivateMounts();
}

TEST_F(FullDiskTranscriptionTest,
       DISABLED_Mounted_ARecordingStoppedOnAFullDiskIsOfferedAndTranscribedOnceThereIsRoom) {
    constexpr int64_t megabyte = 1024 * 1024;
    const TmpfsMount disk(dataFolder(), recorder::DiskSpaceWatch::floor + 24 * megabyte);
    PulseAudioFixture pulse;
    const QString binary = installWithWorker();
    const QString filler = dataFolder() + QStringLiteral("/filler");
    {
        ChildProcess app(binary, {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("addScreen.action.1")); },
                              std::chrono::seconds(15)));
        driver.click(QStringLiteral("addScreen.action.1"));
        ASSERT_TRUE(
            driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true));
        pulse.feedTone(Tone{440, 1, 48000, 1, 0.3});
        ASSERT_TRUE(waitUntil(
            [&] {
                return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >=
                       5;
            },
            std::chrono::seconds(30)));
        fillUntilFree(filler, 0);
        ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"),
                                           false, std::chrono::seconds(30)))
            << journal().join('\n').toStdString();
        const QString said = QStringLiteral(
            "Запись сохранена, но не удалось закрепить её в библиотеке: на диске не осталось места");
        EXPECT_TRUE(waitUntil(
            [&] {
                return driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure"))
                           .toString() == said;
            },
            std::chrono::seconds(60)))
            << driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure"))
                   .toString()
                   .toStdString()
            << '\n'
            << journal().join('\n').toStdString();
        EXPECT_TRUE(journal().filter(QStringLiteral("расшифровывать нечего")).isEmpty());
        ASSERT_TRUE(QFile::remove(filler));
        driver.quit();
        ASSERT_TRUE(app.process().waitForFinished(20000));
    }
    ASSERT_EQ(sessions().size(), 1);
    const QString session = dataFolder() + QStringLiteral("/Recordings/") + sessions().first();
    const QString mixed = session + QStringLiteral("/mixed-whisper.m4a");
    const std::optional<double> microphone = seconds(session + QStringLiteral("/microphone.caf"));
    ASSERT_TRUE(microphone.has_value());

    // Room again: the next start offers the recording, and «Разобрать» makes its mix and transcribes it.
    ChildProcess app(binary, {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("unfinishedStrip.process")); },
                          std::chrono::seconds(20)))
        << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("unfinishedStrip.title"), QStringLiteral("text")),
              "Одна запись без расшифровки");
    driver.click(QStringLiteral("unfinishedStrip.process"));
    int produced = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonObject library =
                QJsonDocument::fromJson(readBytes(dataFolder() + QStringLiteral("/proto-library.json")))
                    .object();
            for (const QJsonValue& item : library.value(QStringLiteral("items")).toArray())
                if (item.toObject().value(QStringLiteral("audioPath")).toString() == mixed)
                    produced = item.toObject().value(QStringLiteral("id")).toInt();
            return produced > 0 && filed(produced);
        },
        std::chrono::seconds(180)))
        << journal().join('\n').toStdString();
    const std::optional<double> made = seconds(mixed);
    ASSERT_TRUE(made.has_value());
    EXPECT_NEAR(*made, *microphone, 1.5);
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: a recording stopped on a full disk («Запись сохранена, но не удалось закрепить
// её в библиотеке: на диске не осталось места») kept both tracks and no mix, and once there was
// room «Повторить расшифровку» did nothing (no journal line) and «Открыть запись» opened another
// record; only the next start's strip filed it. With room again the page's own «Повторить
// расшифровку» files it from its tracks, without a restart, and opens it; «Открыть запись»
// stays away while there is no record to open. The record's page, opened before the mix was
// made, said «Файла записи нет» until it was opened again; it shows the player.
TEST_F(FullDiskTranscriptionTest, ARecordingStoppedOnAFullDiskIsFiledByThePagesRetryOnceThereIsRoom) {
    runInPrivateMounts();
}

TEST_F(FullDiskTranscriptionTest, DISABLED_Mounted_ARecordingStoppedOnAFullDiskIsFiledByThePagesRetryOnceThereIsRoom) {
    constexpr int64_t megabyte = 1024 * 1024;
    const TmpfsMount disk(dataFolder(), recorder::DiskSpaceWatch::floor + 24 * megabyte);
    PulseAudioFixture pulse;
    const QString filler = dataFolder() + QStringLiteral("/filler");
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("addScreen.action.1")); },
                          std::chrono::seconds(15)));
    driver.click(QStringLiteral("addScreen.action.1"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true));
    pulse.feedTone(Tone{440, 1, 48000, 1, 0.3});
    ASSERT_TRUE(waitUntil(
        [&] { return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >= 5; },
        std::chrono::seconds(30)));
    fillUntilFree(filler, 0);
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), false,
                                       std::chrono::seconds(30)))
        << journal().join('\n').toStdString();
    const QString said =
        QStringLiteral("Запись сохранена, но не удалось закрепить её в библиотеке: на диске не осталось места");
    ASSERT_TRUE(waitUntil(
        [&] { return driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure")).toString() == said; },
        std::chrono::seconds(60)))
        << driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure")).toString().toStdString() << '\n'
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("processingScreen.retry")); }, std::chrono::seconds(15)));
    EXPECT_FALSE(driver.isShown(QStringLiteral("processingScreen.open"))) << "no record to open yet";
    ASSERT_EQ(sessions().size(), 1);
    const QString session = dataFolder() + QStringLiteral("/Recordings/") + sessions().first();
    const QString mixed = session + QStringLiteral("/mixed-whisper.m4a");
    const std::optional<double> microphone = seconds(session + QStringLiteral("/microphone.caf"));
    ASSERT_TRUE(microphone.has_value());

    // Room again, the same window: the page's retry files the recording from its tracks.
    ASSERT_TRUE(QFile::remove(filler));
    driver.click(QStringLiteral("processingScreen.retry"));
    int produced = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonObject library =
                QJsonDocument::fromJson(readBytes(dataFolder() + QStringLiteral("/proto-library.json"))).object();
            for (const QJsonValue& item : library.value(QStringLiteral("items")).toArray())
                if (item.toObject().value(QStringLiteral("audioPath")).toString() == mixed)
                    produced = item.toObject().value(QStringLiteral("id")).toInt();
            return produced > 0 && filed(produced);
        },
        std::chrono::seconds(180)))
        << driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure")).toString().toStdString() << '\n'
        << journal().join('\n').toStdString();
    EXPECT_FALSE(journal().filter(QStringLiteral("processing.retry_unfiled")).isEmpty());
    const std::optional<double> made = seconds(mixed);
    ASSERT_TRUE(made.has_value());
    EXPECT_NEAR(*made, *microphone, 1.5) << "the mix holds the whole recording";
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("currentID"), produced)) << "the retry opens it";
    // The page opened before the mix was made; it plays the mix, without being opened again.
    EXPECT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("detail.playerBar")); }, std::chrono::seconds(30)))
        << "player state " << QJsonDocument(QJsonArray{driver.property(QStringLiteral("Playback"), QStringLiteral("state"))}).toJson().toStdString() << '\n'
        << journal().join('\n').toStdString();
    EXPECT_FALSE(driver.isShown(QStringLiteral("detail.missingFileRow")));
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: a disk that filled while a recording was processed said «Не удалось сохранить
// состояние разбора: <data folder>/.proto-library.json.tmp-…: No space left on device», a
// temporary's path in English, and with room back its «ПОВТОРИТЬ РАСШИФРОВКУ» said «Не удалось
// сохранить повторный разбор: Сейчас разбирается другая запись…» while nothing was processed:
// the failure could not be written either, so the record's attempt stayed in work and refused
// every retranscription. The page says the disk is full, and its retry writes the failure first
// and transcribes the record.
TEST_F(FullDiskTranscriptionTest, ARecordWhoseStateMeetsAFullDiskInItsProcessingIsTranscribedByTheRetry) {
    runInPrivateMounts();
}

TEST_F(FullDiskTranscriptionTest, DISABLED_Mounted_ARecordWhoseStateMeetsAFullDiskInItsProcessingIsTranscribedByTheRetry) {
    constexpr int64_t megabyte = 1024 * 1024;
    const TmpfsMount disk(dataFolder(), recorder::DiskSpaceWatch::floor + 24 * megabyte);
    PulseAudioFixture pulse;
    const QString filler = dataFolder() + QStringLiteral("/filler");
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("addScreen.action.1")); },
                          std::chrono::seconds(15)));
    driver.click(QStringLiteral("addScreen.action.1"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true));
    pulse.feedTone(Tone{440, 1, 48000, 1, 0.3});
    ASSERT_TRUE(waitUntil(
        [&] { return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >= 5; },
        std::chrono::seconds(30)));
    driver.click(QStringLiteral("recordingScreen.stop"));
    // The record is made at the stop; the disk fills during the saving step that follows.
    int produced = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            produced = driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem")).toInt();
            return produced > 0;
        },
        std::chrono::seconds(30)))
        << journal().join('\n').toStdString();
    fillUntilFree(filler, 0);
    const QString said = QStringLiteral("Не удалось сохранить состояние разбора: на диске не осталось места");
    ASSERT_TRUE(waitUntil(
        [&] { return driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure")).toString() == said; },
        std::chrono::seconds(60)))
        << driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure")).toString().toStdString() << '\n'
        << journal().join('\n').toStdString();
    EXPECT_FALSE(journal().filter(QStringLiteral("No space left on device")).isEmpty()) << "the system's words in the journal";

    ASSERT_TRUE(QFile::remove(filler));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("processingScreen.retry")); }, std::chrono::seconds(15)));
    driver.click(QStringLiteral("processingScreen.retry"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("currentID"), produced))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return filed(produced); }, std::chrono::seconds(180))) << journal().join('\n').toStdString();
    EXPECT_TRUE(journal().filter(QStringLiteral("Сейчас разбирается другая запись")).isEmpty());
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
