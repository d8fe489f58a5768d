// Imports through the real window: a path typed into the add screen's line, a file that lands in
// the watched folder, a batch chosen in the open panel and a recording left without its record all
// become jobs of the queue, shown in the add screen's queue block until they are finished; the
// queue file keeps what is not done. A file that is not audio fails its own row, makes no record
// and leaves the model serving the next. A batch's block makes rows for what the page shows and
// keeps the latest done jobs, and the bell holds one notice for the batch beside its failures.

#include "RealSpeech.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelProto/Processing/OpenPanel.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeakerFixture.h"
#include "WhisperFixture.h"
#include "WholeAppFixture.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"
#include "support/Tone.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <iostream>

namespace sorvel::test {
namespace {

class ImportWindowTest : public WholeAppTest {
protected:
    bool shows(AppDriver& driver, const QString& name) {
        return waitUntil([&] { return driver.isShown(name); }, std::chrono::seconds(15));
    }
    [[nodiscard]] static QStringList titles(AppDriver& driver) {
        QStringList found;
        for (const QJsonValue& row : driver.property(QStringLiteral("ImportQueue"), QStringLiteral("rows")).toArray())
            found.append(row.toObject()[QStringLiteral("title")].toString());
        return found;
    }

    void useSteadyModel(const WhisperMirror& mirror) {
        const auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           mirror.manifestURL().toString());
        ASSERT_TRUE(UserDefaults::sync(*defaults));
    }
    [[nodiscard]] static QStringList recordTitles() {
        QStringList recorded;
        const QJsonObject library =
            QJsonDocument::fromJson(readBytes(storage::SorvelStorage::current().dataDirectory() +
                                              QStringLiteral("/proto-library.json")))
                .object();
        for (const QJsonValue& item : library.value(QStringLiteral("items")).toArray())
            recorded.append(item.toObject().value(QStringLiteral("title")).toString());
        return recorded;
    }
    // A tone encoded by ffmpeg with the given codec.
    void encodedTone(const QString& path, const QString& codec) {
        const QString wav = path + QStringLiteral(".source.wav");
        Tone{440, 3, 16000, 1, 0.3}.writeWav(wav);
        ChildProcess::run(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-i"), wav, QStringLiteral("-c:a"), codec, path},
                          std::chrono::seconds(60));
        QFile::remove(wav);
    }

    const QString watched = home.path() + QStringLiteral("/Входящие");
    const QString unreadable =
        QStringLiteral("Этот аудиофайл не удалось открыть — формат не поддерживается или файл недоступен.");
};

TEST_F(ImportWindowTest, ATypedPathAndAFileInTheWatchedFolderBecomeJobsOfTheAddScreensQueue) {
    ASSERT_TRUE(QDir().mkpath(watched));
    {
        const auto defaults = UserDefaults::standard();
        defaults->setValue(QStringLiteral("sorvel.proto.watch.path"), watched);
        ASSERT_TRUE(UserDefaults::sync(*defaults));
    }
    const QString typed = home.path() + QStringLiteral("/Планёрка.wav");
    Tone{440, 2, 16000, 1, 0.3}.writeWav(typed);

    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.input")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("addScreen.queue"))) << "no jobs, no block";
    // The after-launch block has started the folder's watch.
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("WatchedFolder"), QStringLiteral("watching"), true))
        << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("WatchedFolder"), QStringLiteral("folder")).toString(), watched);

    driver.click(QStringLiteral("addScreen.input"));
    driver.type(typed);
    driver.key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return titles(driver).contains(QStringLiteral("Планёрка")); }))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(shows(driver, QStringLiteral("addScreen.queue")));

    // A file written into the folder is taken once it has settled.
    Tone{660, 2, 16000, 1, 0.3}.writeWav(watched + QStringLiteral("/Созвон.wav"));
    ASSERT_TRUE(waitUntil([&] { return titles(driver).contains(QStringLiteral("Созвон")); }, std::chrono::seconds(30)))
        << journal().join('\n').toStdString();
    EXPECT_EQ(titles(driver).size(), 2);

    // Each job runs to an end, done or failed, one after the other.
    ASSERT_TRUE(waitUntil(
        [&] { return driver.property(QStringLiteral("ImportQueue"), QStringLiteral("inWork")).toInt() == 0; },
        std::chrono::seconds(180)))
        << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("ImportQueue"), QStringLiteral("finished")).toInt(), 2);
    const QStringList lines = journal();
    EXPECT_FALSE(lines.filter(QStringLiteral("импорт: принято 1, уже в работе 0, не подошло 0")).isEmpty())
        << lines.join('\n').toStdString();
    int failed = 0;
    for (const QJsonValue& row : driver.property(QStringLiteral("ImportQueue"), QStringLiteral("rows")).toArray())
        failed += row.toObject()[QStringLiteral("failed")].toBool() ? 1 : 0;

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
    // Only failed jobs wait in the file for a retry.
    QFile file(home.dataHome() + QStringLiteral("/Sorvel/proto-import-queue.json"));
    const QJsonArray saved = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
    EXPECT_EQ(saved.size(), failed);
}

// Faults mended: the open panel started in the folder the program was started from, and wrote
// sizes, types and dates in English, the dates cut off. It starts at home, then in the folder a
// file was last chosen from, and its columns read in Russian, whole.
TEST_F(ImportWindowTest, TheOpenPanelStartsAtHomeThenWhereTheLastFileCameFromAndReadsInRussian) {
    const QString calls = home.path() + QStringLiteral("/Звонки");
    ASSERT_TRUE(QDir().mkpath(calls));
    const QString file = calls + QStringLiteral("/Планёрка.wav");
    Tone{440, 2, 16000, 1, 0.3}.writeWav(file);
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.action.2")));

    const auto openPanel = [&] {
        driver.click(QStringLiteral("addScreen.action.2"));
        QJsonObject panel;
        waitUntil([&] {
            panel = driver.fileDialog();
            return panel.value(QStringLiteral("found")).toBool() &&
                   !panel.value(QStringLiteral("rows")).toArray().isEmpty();
        });
        return panel;
    };
    const QJsonObject first = openPanel();
    ASSERT_TRUE(first.value(QStringLiteral("found")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("directory")).toString(), QDir(home.path()).absolutePath());
    driver.chooseInFileDialog(file);
    ASSERT_TRUE(waitUntil([&] { return titles(driver).contains(QStringLiteral("Планёрка")); }))
        << journal().join('\n').toStdString();

    const QJsonObject second = openPanel();
    ASSERT_TRUE(second.value(QStringLiteral("found")).toBool());
    EXPECT_EQ(second.value(QStringLiteral("directory")).toString(), QDir(calls).absolutePath());
    QJsonArray row;
    for (const QJsonValue& shown : second.value(QStringLiteral("rows")).toArray())
        if (shown.toArray().first().toString() == QStringLiteral("Планёрка.wav")) row = shown.toArray();
    ASSERT_EQ(row.size(), 4) << QJsonDocument(second).toJson().toStdString();
    EXPECT_EQ(row[1].toString(), QStringLiteral("63 КБ"));
    EXPECT_EQ(row[2].toString(), QStringLiteral("Файл WAV"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"))
                    .match(row[3].toString())
                    .hasMatch())
        << row[3].toString().toStdString();
    EXPECT_FALSE(second.value(QStringLiteral("cut")).toBool()) << "a column too narrow for its text";
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

TEST_F(ImportWindowTest, ALeftoverRecordingOfferedAtLaunchGoesToTheQueue) {
    const QString session = home.dataHome() + QStringLiteral("/Sorvel/Recordings/S-left");
    ASSERT_TRUE(QDir().mkpath(session));
    Tone{440, 2, 16000, 1, 0.3}.writeWav(session + QStringLiteral("/Совещание.wav"));

    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("unfinishedStrip.process"))) << journal().join('\n').toStdString();
    driver.click(QStringLiteral("unfinishedStrip.process"));
    ASSERT_TRUE(waitUntil([&] { return titles(driver) == QStringList{QStringLiteral("Совещание")}; }))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(shows(driver, QStringLiteral("addScreen.queue")));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("unfinishedStrip")); }));
    EXPECT_EQ(driver.property(QStringLiteral("UnfinishedSessions"), QStringLiteral("count")).toInt(), 0);

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

// Fault mended: thirty thousand random bytes named .mp3 became a record and ended the worker's
// session, and the home page then said the model had stopped for every later record. The file
// fails its own row with why, makes no record, and the next file is transcribed.
TEST_F(ImportWindowTest, AFileThatIsNotAudioFailsItsRowAloneAndMakesNoRecord) {
    WhisperMirror whisperMirror{whisperSteadyFixtureDirectory()};
    useSteadyModel(whisperMirror);
    const QString damaged = home.path() + QStringLiteral("/Созвон.mp3");
    writeFile(damaged, noiseBytes(30000));
    const QString good = home.path() + QStringLiteral("/Планёрка.wav");
    Tone{440, 3, 16000, 1, 0.3}.writeWav(good);

    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.input")));
    for (const QString& file : {damaged, good}) {
        driver.click(QStringLiteral("addScreen.input"));
        driver.type(file);
        driver.key(QStringLiteral("Return"));
        const QString title = QFileInfo(file).completeBaseName();
        ASSERT_TRUE(waitUntil([&] { return titles(driver).contains(title); })) << journal().join('\n').toStdString();
    }
    ASSERT_TRUE(waitUntil(
        [&] { return driver.property(QStringLiteral("ImportQueue"), QStringLiteral("inWork")).toInt() == 0; },
        std::chrono::seconds(180)))
        << journal().join('\n').toStdString();

    const QJsonArray rows = driver.property(QStringLiteral("ImportQueue"), QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].toObject()[QStringLiteral("failed")].toBool());
    EXPECT_EQ(rows[0].toObject()[QStringLiteral("detail")].toString(), unreadable);
    EXPECT_EQ(driver.property(QStringLiteral("queueSection.detail"), QStringLiteral("text")).toString(), unreadable)
        << "the row shows why";
    EXPECT_TRUE(rows[1].toObject()[QStringLiteral("done")].toBool()) << journal().join('\n').toStdString();

    const QStringList recorded = recordTitles();
    EXPECT_FALSE(recorded.contains(QStringLiteral("Созвон"))) << recorded.join(' ').toStdString();
    EXPECT_TRUE(recorded.contains(QStringLiteral("Планёрка"))) << recorded.join(' ').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("modelStatus.meeting.title"), QStringLiteral("text")).toString(),
              "Модель готова");
    const QStringList lines = journal();
    EXPECT_TRUE(lines.filter(QStringLiteral("batch.session_end reason=exited")).isEmpty()) << lines.join('\n').toStdString();

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Faults mended: in a batch, every .ogg the open panel offered was refused by the transcriber, and
// damaged files whose first frame decoded became records whose transcription failed, while the
// same kind of file imported alone made none; the heading counted failed rows as done, and the
// rows kept their order, so what was still coming sank below what was over. Now the panel's batch
// is read by the transcriber's own rule before any record: the .ogg is transcribed, each damaged
// file fails its own row without a record, failures are counted apart and working rows lead.
TEST_F(ImportWindowTest, ABatchFromTheOpenPanelTranscribesItsSoundAndFailsItsDamagedFilesWithoutRecords) {
    WhisperMirror whisperMirror{whisperSteadyFixtureDirectory()};
    useSteadyModel(whisperMirror);
    encodedTone(home.path() + QStringLiteral("/Планёрка.ogg"), QStringLiteral("libvorbis"));
    encodedTone(home.path() + QStringLiteral("/Итоги.mp3"), QStringLiteral("libmp3lame"));
    Tone{660, 3, 16000, 1, 0.3}.writeWav(home.path() + QStringLiteral("/Обзор.wav"));
    // A recording spoilt a byte in every 500, and random bytes holding one frame header a
    // decoder takes: each decodes a frame, and most of their packets are refused.
    const QString spoilt = home.path() + QStringLiteral("/Сломанный.m4a");
    encodedTone(spoilt, QStringLiteral("aac"));
    QByteArray bytes = readBytes(spoilt);
    for (qsizetype i = 2000; i < bytes.size(); i += 500)
        bytes[i] = char(~bytes[i]);
    writeFile(spoilt, bytes);
    writeFile(home.path() + QStringLiteral("/Шум.aac"), noiseBytes(30000, 53));
    writeFile(home.path() + QStringLiteral("/Созвон.mp3"), noiseBytes(30000));
    const QStringList damaged{QStringLiteral("Шум"), QStringLiteral("Сломанный"), QStringLiteral("Созвон")};
    const QStringList sound{QStringLiteral("Планёрка"), QStringLiteral("Итоги"), QStringLiteral("Обзор")};

    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.action.2")));
    driver.click(QStringLiteral("addScreen.action.2"));
    QJsonObject panel;
    ASSERT_TRUE(waitUntil([&] {
        panel = driver.fileDialog();
        return panel.value(QStringLiteral("found")).toBool() &&
               panel.value(QStringLiteral("rows")).toArray().size() >= 6;
    })) << QJsonDocument(panel).toJson().toStdString();
    QStringList offered;
    for (const QJsonValue& row : panel.value(QStringLiteral("rows")).toArray())
        offered.append(row.toArray().first().toString());
    for (const char* name :
         {"Планёрка.ogg", "Итоги.mp3", "Обзор.wav", "Сломанный.m4a", "Шум.aac", "Созвон.mp3"})
        EXPECT_TRUE(offered.contains(QString::fromUtf8(name)))
            << name << " is not offered: " << offered.join(' ').toStdString();
    // The damaged files first: they finish first, above rows still to come.
    driver.chooseInFileDialog(QStringLiteral("\"Шум.aac\" \"Сломанный.m4a\" \"Планёрка.ogg\" \"Созвон.mp3\" "
                                             "\"Итоги.mp3\" \"Обзор.wav\""));
    ASSERT_TRUE(waitUntil([&] { return titles(driver).size() == 6; })) << journal().join('\n').toStdString();

    const auto rows = [&] {
        return driver.property(QStringLiteral("ImportQueue"), QStringLiteral("rows")).toArray();
    };
    const auto counts = [&] {
        return driver.property(QStringLiteral("queueSection.counts"), QStringLiteral("text")).toString();
    };
    // Each look at the block while jobs are in work: no finished row stands above a working one.
    int mixed = 0;
    QStringList disorder;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonArray now = rows();
            bool finishedSeen = false;
            int working = 0;
            for (const QJsonValue& value : now) {
                const QJsonObject row = value.toObject();
                const bool finished =
                    row[QStringLiteral("done")].toBool() || row[QStringLiteral("failed")].toBool();
                if (!finished && finishedSeen) disorder.append(row[QStringLiteral("title")].toString());
                finishedSeen = finishedSeen || finished;
                working += finished ? 0 : 1;
            }
            if (working > 0 && finishedSeen) ++mixed;
            return working == 0 && now.size() == 6;
        },
        std::chrono::seconds(240)))
        << journal().join('\n').toStdString();
    EXPECT_GT(mixed, 0) << "the block was never seen with finished and working rows at once";
    EXPECT_TRUE(disorder.isEmpty()) << "working rows below finished ones: "
                                    << disorder.join(' ').toStdString();
    EXPECT_EQ(counts(), QStringLiteral("0 в работе · 3 готово · 3 не вышло"));

    const QStringList recorded = recordTitles();
    for (const QJsonValue& value : rows()) {
        const QJsonObject row = value.toObject();
        const QString title = row[QStringLiteral("title")].toString();
        SCOPED_TRACE(title.toStdString());
        if (damaged.contains(title)) {
            EXPECT_TRUE(row[QStringLiteral("failed")].toBool());
            EXPECT_EQ(row[QStringLiteral("detail")].toString(), unreadable);
            EXPECT_FALSE(recorded.contains(title)) << recorded.join(' ').toStdString();
        } else {
            EXPECT_TRUE(sound.contains(title));
            EXPECT_TRUE(row[QStringLiteral("done")].toBool())
                << row[QStringLiteral("detail")].toString().toStdString();
            EXPECT_TRUE(recorded.contains(title)) << recorded.join(' ').toStdString();
        }
    }
    EXPECT_EQ(driver.property(QStringLiteral("modelStatus.meeting.title"), QStringLiteral("text")).toString(),
              "Модель готова");

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: the home page's queue block made a row for every job it had held that day (301
// after two batches of 150) and the window's memory grew with each batch, never given back. The
// block makes rows for the part of the page in view, a scroll brings the others, and once the
// batch is done it lists only the latest ten done jobs while its heading counts them all, and the
// memory the batch's work freed goes back to the system.
TEST_F(ImportWindowTest, TheQueueBlockMakesRowsForWhatThePageShowsAndKeepsTheLatestDoneJobs) {
    WhisperMirror whisperMirror{whisperSteadyFixtureDirectory()};
    useSteadyModel(whisperMirror);
    constexpr int files = 60;
    const QString folder = home.path() + QStringLiteral("/Звонки");
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i)
        Tone{300.0 + i * 5, 1, 16000, 1, 0.3}.writeWav(folder + QStringLiteral("/Звонок %1.wav").arg(i + 1, 2, 10, QLatin1Char('0')));

    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.action.2")));
    driver.invoke(QStringLiteral("ImportQueue"), QStringLiteral("add"), {QJsonArray{folder}});
    const auto ids = [&] {
        QStringList found;
        for (const QJsonValue& row : driver.property(QStringLiteral("ImportQueue"), QStringLiteral("rows")).toArray())
            found.append(row.toObject()[QStringLiteral("id")].toString());
        return found;
    };
    const auto made = [&](const QStringList& listed) {
        int count = 0;
        for (const QString& id : listed)
            count += driver.find(QStringLiteral("queueSection.row.") + id).value(QStringLiteral("found")).toBool() ? 1 : 0;
        return count;
    };
    QStringList listed;
    ASSERT_TRUE(waitUntil([&] {
        listed = ids();
        return listed.size() == files;
    })) << listed.size();
    ASSERT_TRUE(shows(driver, QStringLiteral("queueSection.row.") + listed.first()));
    // A page of about a dozen rows, and a few more the list keeps ready beside them.
    const int first = made(listed);
    EXPECT_LE(first, 30) << "rows made for " << first << " of " << files << " jobs";
    EXPECT_FALSE(driver.find(QStringLiteral("queueSection.row.") + listed.last()).value(QStringLiteral("found")).toBool());

    // Scrolled to the block's end, the last job's row is there to see and press.
    const double end = driver.property(QStringLiteral("addScreen.column"), QStringLiteral("contentHeight")).toDouble() -
                       driver.property(QStringLiteral("addScreen.column"), QStringLiteral("height")).toDouble();
    driver.set(QStringLiteral("addScreen.column"), QStringLiteral("contentY"), end);
    const QString last = ids().last();
    EXPECT_TRUE(shows(driver, QStringLiteral("queueSection.row.") + last)) << journal().join('\n').toStdString();
    driver.set(QStringLiteral("addScreen.column"), QStringLiteral("contentY"), 0);

    ASSERT_TRUE(waitUntil([&] { return driver.property(QStringLiteral("ImportQueue"), QStringLiteral("inWork")).toInt() == 0; },
                          std::chrono::seconds(600)))
        << journal().join('\n').toStdString();
    listed = ids();
    EXPECT_EQ(listed.size(), 10);
    EXPECT_TRUE(waitUntil([&] {
        return driver.property(QStringLiteral("queueSection.counts"), QStringLiteral("text")).toString() ==
               QStringLiteral("0 в работе · %1 готово").arg(files);
    }));
    EXPECT_EQ(recordTitles().size(), files) << "every job's record is in the library";
    // What the batch's work freed goes back to the system once the queue runs dry.
    EXPECT_TRUE(waitUntil([&] { return !journal().filter(QStringLiteral("память: после очереди отдал системе")).isEmpty(); }))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("queueSection.clear")));
    driver.click(QStringLiteral("queueSection.clear"));
    EXPECT_TRUE(waitUntil([&] { return driver.property(QStringLiteral("ImportQueue"), QStringLiteral("count")).toInt() == 0; }));

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: a folder of fifty calls imported put two notices per file into the bell, «<file>
// разобран» and «1 новый спикер в «<file>»», a hundred in all: the bell's forty held only the last
// twenty files, and the failure of the folder's one damaged file was pushed out by them. A batch
// tells each failure as it comes and the rest once, as it ends; a file imported alone still gets
// its own.
TEST_F(ImportWindowTest, AFolderOfCallsImportedLeavesOneNoticeForTheBatchBesideItsFailures) {
    WhisperMirror whisperMirror{whisperSteadyFixtureDirectory()};
    useSteadyModel(whisperMirror);
    constexpr int calls = 50;
    const QString folder = home.path() + QStringLiteral("/Звонки");
    QDir().mkpath(folder);
    // First by its name, so fifty files come after it.
    writeFile(folder + QStringLiteral("/Звонок 00 битый.mp3"), noiseBytes(30000));
    for (int i = 1; i <= calls; ++i)
        Tone{300.0 + i * 5, 1, 16000, 1, 0.3}.writeWav(folder + QStringLiteral("/Звонок %1.wav").arg(i, 2, 10, QLatin1Char('0')));
    const QString alone = home.path() + QStringLiteral("/Планёрка.wav");
    Tone{440, 2, 16000, 1, 0.3}.writeWav(alone);

    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    const auto bell = [&] {
        QList<QJsonObject> notices;
        for (const QJsonValue& row : driver.property(QStringLiteral("NoticeCenter"), QStringLiteral("items")).toArray())
            notices.append(row.toObject());
        return notices;
    };
    const auto said = [](const QList<QJsonObject>& notices) {
        QStringList lines;
        for (const QJsonObject& notice : notices)
            lines.append(notice.value(QStringLiteral("kind")).toString() + QStringLiteral(": ") +
                         notice.value(QStringLiteral("title")).toString() + QStringLiteral(" / ") +
                         notice.value(QStringLiteral("detail")).toString());
        return lines.join('\n').toStdString();
    };
    const auto titled = [](const QList<QJsonObject>& notices, const QString& title) {
        return std::count_if(notices.cbegin(), notices.cend(), [&](const QJsonObject& notice) {
            return notice.value(QStringLiteral("title")).toString() == title;
        });
    };
    const auto importOf = [&](const QString& path) {
        driver.click(QStringLiteral("addScreen.input"));
        driver.type(path);
        driver.key(QStringLiteral("Return"));
    };
    const auto idle = [&](int finished) {
        return waitUntil(
            [&] {
                return driver.property(QStringLiteral("ImportQueue"), QStringLiteral("finished")).toInt() == finished &&
                       driver.property(QStringLiteral("ImportQueue"), QStringLiteral("inWork")).toInt() == 0;
            },
            std::chrono::seconds(600));
    };

    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.input")));
    const qsizetype before = bell().size();
    importOf(folder);
    ASSERT_TRUE(idle(calls + 1)) << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("queueSection.counts"), QStringLiteral("text")).toString(),
              QStringLiteral("0 в работе · %1 готово · 1 не вышло").arg(calls));
    QList<QJsonObject> notices;
    ASSERT_TRUE(waitUntil([&] {
        notices = bell();
        return titled(notices, QStringLiteral("Разобрал %1 файлов").arg(calls)) == 1;
    })) << said(notices);
    EXPECT_EQ(titled(notices, QStringLiteral("Не разобрал Звонок 00 битый")), 1) << said(notices);
    EXPECT_EQ(notices.size(), before + 2) << said(notices);
    const QJsonObject batch = notices.first();
    EXPECT_EQ(batch.value(QStringLiteral("title")).toString(), QStringLiteral("Разобрал %1 файлов").arg(calls));
    EXPECT_EQ(batch.value(QStringLiteral("kind")).toString(), QStringLiteral("ready"));
    EXPECT_EQ(batch.value(QStringLiteral("detail")).toString(),
              QStringLiteral("не разобрал 1 · %1 новых спикеров ещё без имён").arg(calls))
        << said(notices);

    // A file imported alone is told as before: its record, then its speaker to name.
    importOf(alone);
    ASSERT_TRUE(idle(calls + 2)) << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] {
        notices = bell();
        return titled(notices, QStringLiteral("1 новый спикер в «Планёрка»")) == 1;
    })) << said(notices);
    EXPECT_EQ(titled(notices, QStringLiteral("Планёрка разобран")), 1) << said(notices);
    EXPECT_EQ(notices.size(), before + 4) << said(notices);

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
namespace sorvel::test {
namespace {

// Fault mended: of 153 files chosen in the open panel, «импорт: принято 152»: the first of them
// (an MP3 cut at 2 kB, first by its name) was neither queued nor refused. Qt's dialog gives the
// rows selected in its list, and after a folder typed into its name field the list had lost the
// first while the name field still named it. Every file named is taken: each one chosen gets its
// row.
TEST_F(ImportWindowTest, EveryFileChosenInTheOpenPanelIsQueuedOrRefused) {
    const QString in = home.path() + QStringLiteral("/Собрание");
    QDir().mkpath(in);
    const QString first = in + QStringLiteral("/bad-cut-1.mp3");
    encodedTone(first, QStringLiteral("libmp3lame"));
    writeFile(first, readBytes(first).left(2048));
    QString names = QStringLiteral("\"bad-cut-1.mp3\"");
    Tone{660, 1, 16000, 1, 0.3}.writeWav(in + QStringLiteral("/tone"));
    for (int n = 1; n <= 152; ++n) {
        const QString name = QStringLiteral("Запись совещания %1.wav").arg(n, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(QFile::copy(in + QStringLiteral("/tone"), in + QLatin1Char('/') + name));
        names += QStringLiteral(" \"") + name + QLatin1Char('"');
    }
    QFile::remove(in + QStringLiteral("/tone"));

    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.action.2")));
    driver.click(QStringLiteral("addScreen.action.2"));
    ASSERT_TRUE(waitUntil([&] { return driver.fileDialog().value(QStringLiteral("found")).toBool(); }));
    // The folder typed into the name field, as a person pastes it, then the files named there.
    driver.chooseInFileDialog(in);
    ASSERT_TRUE(waitUntil([&] {
        const QJsonObject panel = driver.fileDialog();
        return panel.value(QStringLiteral("directory")).toString() == in &&
               panel.value(QStringLiteral("rows")).toArray().size() == 153;
    }));
    driver.chooseInFileDialog(names);
    ASSERT_TRUE(waitUntil([&] { return !journal().filter(QStringLiteral("импорт: принято")).isEmpty(); }))
        << journal().join('\n').toStdString();
    EXPECT_EQ(journal().filter(QStringLiteral("импорт: принято")).first(),
              QStringLiteral("действие · импорт: принято 153, уже в работе 0, не подошло 0"));
    // The cut file has its row, whatever its end.
    EXPECT_TRUE(waitUntil([&] { return titles(driver).contains(QStringLiteral("bad-cut-1")); }))
        << titles(driver).join(' ').toStdString();
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

TEST(OpenPanelNames, EveryNameOfTheNameFieldIsChosenOnceBesideWhatTheDialogGives) {
    const QString folder = QDir::tempPath() + QStringLiteral("/sorvel-open-panel-names");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const char* name : {"a.wav", "b c.mp3", "d.wav"}) writeFile(folder + QLatin1Char('/') + QString::fromUtf8(name), "x");
    EXPECT_EQ(proto::OpenPanel::typedNames(QStringLiteral("\"a.wav\" \"b c.mp3\"")),
              (QStringList{QStringLiteral("a.wav"), QStringLiteral("b c.mp3")}));
    EXPECT_EQ(proto::OpenPanel::typedNames(QStringLiteral("d.wav")), QStringList{QStringLiteral("d.wav")});
    EXPECT_TRUE(proto::OpenPanel::typedNames(QStringLiteral("  ")).isEmpty());
    // The dialog lost the first name; a name of nothing is not made up.
    EXPECT_EQ(proto::OpenPanel::chosenFiles({folder + QStringLiteral("/b c.mp3"), folder + QStringLiteral("/d.wav")},
                                            QStringLiteral("\"a.wav\" \"b c.mp3\" \"d.wav\" \"gone.wav\""), folder),
              (QStringList{folder + QStringLiteral("/b c.mp3"), folder + QStringLiteral("/d.wav"), folder + QStringLiteral("/a.wav")}));
    QDir(folder).removeRecursively();
}

// Fault mended: a long file of one voice, its lines 1.5 s apart, came out of an import as one
// paragraph of minutes (a 12-minute file was four turns, the last one eight minutes long). Typed
// into the add screen, it is a record of its lines, each a turn of its own.
class LongTalkImportWindowTest : public WholeAppTest {
protected:
    LongTalkImportWindowTest() {
        speakers.publish(diarizationModel, SpeakerMirror::archive({QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")},
                                                                  {}, QStringLiteral("model"), speakerFeaturesDirectory()));
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           whisperMirror.manifestURL().toString());
        defaults->setValue(QLatin1String(meetings::PyannoteMirror::manifestOverrideKey),
                           speakers.manifestURL(diarizationModel).toString());
        defaults->setValue(QStringLiteral("sorvel.proto.language"), QStringLiteral("Английский"));
        defaults->sync();
    }

    WhisperMirror whisperMirror{realModel(QStringLiteral("whisper-tiny-int8"))};
    SpeakerMirror speakers;
};

TEST_F(LongTalkImportWindowTest, ALongTalkOfOneVoiceIsARecordOfItsLines) {
    const OneVoiceTalk& talk = OneVoiceTalk::get(4 * 60);
    const QString file = home.path() + QStringLiteral("/Доклад.wav");
    ASSERT_TRUE(QFile::copy(talk.path, file));

    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("addScreen.input")); }, std::chrono::seconds(15)));
    driver.click(QStringLiteral("addScreen.input"));
    driver.type(file);
    driver.key(QStringLiteral("Return"));
    const auto queue = [&](const char* property) {
        return driver.property(QStringLiteral("ImportQueue"), QLatin1String(property)).toInt();
    };
    ASSERT_TRUE(waitUntil([&] { return queue("finished") == 1 && queue("inWork") == 0; }, std::chrono::seconds(400)))
        << journal().join('\n').toStdString();
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));

    QJsonArray turns;
    const QJsonObject library = QJsonDocument::fromJson(readBytes(storage::SorvelStorage::current().dataDirectory() +
                                                                  QStringLiteral("/proto-library.json")))
                                    .object();
    for (const QJsonValue& item : library.value(QStringLiteral("items")).toArray())
        if (item.toObject().value(QStringLiteral("title")).toString() == QStringLiteral("Доклад"))
            turns = item.toObject().value(QStringLiteral("turns")).toArray();
    ASSERT_FALSE(turns.isEmpty()) << journal().join('\n').toStdString();
    std::vector<std::pair<QString, QString>> listed;
    for (const QJsonValue& value : turns)
        listed.emplace_back(value.toObject().value(QStringLiteral("time")).toString(),
                            value.toObject().value(QStringLiteral("text")).toString());
    for (const QString& fault : talk.faultsOfTurns(listed)) ADD_FAILURE() << fault.toStdString();
}

} // namespace
} // namespace sorvel::test
