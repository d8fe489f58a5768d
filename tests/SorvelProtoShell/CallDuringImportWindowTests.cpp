// A call recorded through the real window while a batch import runs, on a private sound server:
// the call's record goes first and the queue goes on by itself after it, failing no file.

#include "ModelMirrors.h"
#include "SorvelStorage/SorvelStorage.h"
#include "WholeAppFixture.h"
#include "support/PulseAudioFixture.h"
#include "support/TestFiles.h"
#include "support/Tone.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sorvel::test {
namespace {

class CallDuringImportWindowTest : public WholeAppTest {
protected:
    CallDuringImportWindowTest() { pulse.feedTone(Tone{440, 1, 48000, 1, 0.3}); }

    [[nodiscard]] static int queueCount(AppDriver& driver, const char* name) {
        return driver.property(QStringLiteral("ImportQueue"), QString::fromLatin1(name)).toInt();
    }
    // The records in the library file whose processing is over and whose lines are stored.
    [[nodiscard]] static QStringList filedTitles() {
        const QJsonObject library = QJsonDocument::fromJson(readBytes(storage::SorvelStorage::current().dataDirectory() +
                                                                      QStringLiteral("/proto-library.json")))
                                        .object();
        QStringList titles;
        for (const QJsonValue& value : library.value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = value.toObject();
            if (!item.contains(QStringLiteral("processing")) && !item.value(QStringLiteral("turns")).toArray().isEmpty())
                titles.append(item.value(QStringLiteral("title")).toString());
        }
        return titles;
    }

    PulseAudioFixture pulse;
    ModelMirrors mirrors;
};

// Fault mended: «Записать созвон» a few seconds into a batch import failed the rest of the batch
// within seconds (143 of 152 files, «Сейчас разбирается другая запись. Дождись её завершения и
// повтори.»), each with its own «ПОВТОРИТЬ»: the call held the meeting model and the queue took
// the model's refusal for each file's failure; a call started while a file was in the model
// failed its own record instead («processing.failed code=modelUnavailable»). The files wait while
// the call holds the model, the call's record goes first, and the queue goes on by itself: every
// file is done, none failed, and the call is filed.
TEST_F(CallDuringImportWindowTest, ACallStartedDuringABatchImportFailsNoFileAndTheQueueGoesOnAfterIt) {
    // Enough that some still wait when the call stops: with the decoder in its step form the
    // worker got through 40 of them before a call of 4 s had begun and ended.
    constexpr int files = 120;
    const QString folder = home.path() + QStringLiteral("/Звонки");
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i)
        Tone{300.0 + i * 5, 4, 16000, 1, 0.3}.writeWav(folder + QStringLiteral("/Звонок %1.wav").arg(i + 1, 2, 10, QLatin1Char('0')));

    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("modelStatus.meeting.ready")); },
                          std::chrono::seconds(60)))
        << journal().join('\n').toStdString();
    driver.invoke(QStringLiteral("ImportQueue"), QStringLiteral("add"), {QJsonArray{folder}});
    // The call starts while the batch is under way: its first files done, most still to come.
    ASSERT_TRUE(waitUntil([&] { return queueCount(driver, "finished") >= 2; }, std::chrono::seconds(120)))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(record(driver, 4)) << journal().join('\n').toStdString();
    // Files left for the call to hold up; how many depends on how fast the worker is beside the
    // window.
    ASSERT_GT(queueCount(driver, "inWork"), 0) << "the batch was over before the call ended";
    driver.click(QStringLiteral("recordingScreen.stop"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("processingScreen.status"), QStringLiteral("text"),
                                       "РАСШИФРОВКА ГОТОВА", std::chrono::seconds(180)))
        << journal().join('\n').toStdString();

    EXPECT_TRUE(waitUntil([&] { return queueCount(driver, "inWork") == 0; }, std::chrono::seconds(300)))
        << journal().join('\n').toStdString();
    EXPECT_EQ(queueCount(driver, "failed"), 0) << journal().filter(QStringLiteral("queue.")).join('\n').toStdString();
    EXPECT_EQ(queueCount(driver, "finished"), files);
    EXPECT_TRUE(journal().filter(QStringLiteral("queue.transcription.failed")).isEmpty());
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    // The files' records and the call's.
    EXPECT_EQ(filedTitles().size(), files + 1) << filedTitles().join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace sorvel::test
