// A recording through the real window on a private sound server: an application's sound picked
// in the picker, the live page with its chips, clock and mark, the stop into the processing
// screen, the transcript made by the real worker and diarizer from models on loopback mirrors,
// and the record opened in the library; and a recording cut short by SIGKILL, offered again after
// the relaunch and moved to the Trash from the home strip, or processed under a record's name. A
// call judged by its whole track, and the retry of a silent one judged by the same rule. A
// minute's call of two voices as two speakers, the other side named by his print; a browser-like
// call's ringtone and notification as nobody's voice. A failed
// record's lane row transcribes it again. A headset unplugged mid-call gives way on the page to
// the microphone the call goes on from.

#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/VoiceModelMirror.h"
#include "SorvelProto/People/Voiceprints.h"
#include "SorvelProto/Titles/AutoTitle.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/SpeakerEmbedder.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "RealSpeech.h"
#include "RoomCall.h"
#include "SpeakerFixture.h"
#include "WhisperFixture.h"
#include "ModelMirrors.h"
#include "WholeAppFixture.h"
#include "support/BuildTree.h"
#include "support/PulseAudioFixture.h"
#include "support/TestFiles.h"
#include "support/Tone.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
#include <QRegularExpression>
#include <QSize>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <csignal>
#include <set>
#include <thread>

namespace sorvel::test {
namespace {

// A stereo 16-bit PCM WAV of interleaved samples.
void writeStereoWav(const QString& path, const std::vector<float>& samples) {
    QByteArray data;
    for (const float sample : samples) {
        const auto value = int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767));
        data.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + data.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(48000) << quint32(48000 * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(data.size());
    bytes.append(data);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

class RecordingWindowTest : public WholeAppTest {
protected:
    RecordingWindowTest()
        : RecordingWindowTest(Tone{440, 1, 48000, 1, 0.3}) {}
    // The microphone hears that tone, looped, from before the application starts: the pipe
    // keeps what was fed before a recording reads it.
    explicit RecordingWindowTest(const Tone& microphone) {
        pulse.feedTone(microphone);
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

    // The record of that id in the library file, or nothing.
    [[nodiscard]] QJsonObject storedRecord(int id) const {
        const QJsonObject library = QJsonDocument::fromJson(readBytes(storage::SorvelStorage::current().dataDirectory() +
                                                                      QStringLiteral("/proto-library.json")))
                                        .object();
        for (const QJsonValue& item : library.value(QStringLiteral("items")).toArray())
            if (item.toObject().value(QStringLiteral("id")).toInt() == id) return item.toObject();
        return {};
    }

    // The record's processing is over and its lines are stored.
    [[nodiscard]] bool filed(int id) const {
        const QJsonObject record = storedRecord(id);
        return !record.contains(QStringLiteral("processing")) && !record.value(QStringLiteral("turns")).toArray().isEmpty();
    }

    // A recording of three seconds ended by SIGKILL, as a crash ends it.
    void recordAndKill(const QString& binary) {
        ChildProcess app(binary, {}, environment());
        app.start();
        AppDriver driver(socket);
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
        ASSERT_TRUE(record(driver, 3)) << journal().join('\n').toStdString();
        ::kill(pid_t(app.pid()), SIGKILL);
        ASSERT_TRUE(app.process().waitForFinished(10000));
    }

    // Stops the recording and waits for its session to be filed (nothing when it is not); then, in
    // steps of 10 ms of its system track, whether a 40 ms window about the step carries that tone at half its amplitude.
    std::vector<bool> stopAndHearInSystemTrack(AppDriver& driver, double frequency, double amplitude) {
        driver.click(QStringLiteral("recordingScreen.stop"));
        if (!driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), false) ||
            !waitUntil([&] { return sessions().size() == 1; }))
            return {};
        const QDir session(recordings() + QLatin1Char('/') + sessions().first());
        if (!waitUntil([&] { return session.exists(QStringLiteral("mixed-whisper.m4a")); }, std::chrono::seconds(20)))
            return {};
        const std::vector<float> track =
            whisper::AudioDecoder::decode(session.filePath(QStringLiteral("system.m4a")));
        constexpr int kRate = whisper::AudioDecoder::sampleRate;
        constexpr int kStep = kRate / 100;
        constexpr int kWindow = 4 * kStep;
        const double w = 2 * M_PI * frequency / kRate;
        std::vector<bool> present;
        for (size_t at = 0; at + kWindow <= track.size(); at += kStep) {
            double s1 = 0, s2 = 0;
            for (size_t i = at; i < at + kWindow; ++i) {
                const double s0 = track[i] + 2 * std::cos(w) * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            present.push_back(2 * std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / kWindow >
                              amplitude / 2);
        }
        return present;
    }

    // The models make run serves, which tell voices apart, in place of the random ones.
    void publishFeatureModels() {
        const QString features = speakerFeaturesDirectory();
        speakerMirror.publish(diarizationModel,
                              SpeakerMirror::archive({QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")},
                                                     {}, QStringLiteral("model"), features));
        speakerMirror.publish(voiceModel,
                              SpeakerMirror::archive({QStringLiteral("embedding.onnx")}, {}, QStringLiteral("model"), features));
    }

    PulseAudioFixture pulse;
    const QString playerFile = home.path() + QStringLiteral("/meet.wav");
    ModelMirrors mirrors;
    WhisperMirror& whisperMirror = mirrors.whisper;
    SpeakerMirror& speakerMirror = mirrors.speaker;
};

// Fault mended: the models' card stood first in the home page's left column, flush under the
// page's top line, so the page looked opened scrolled with «Модель готова» cut at its top. The
// card stands where it belongs, under «Запись» in the actions column, whole below that label.
TEST_F(RecordingWindowTest, TheHomePageShowsTheModelsWholeUnderItsRecordGroup) {
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    const QString ready = QStringLiteral("modelStatus.meeting.ready");
    ASSERT_TRUE(shows(driver, ready, std::chrono::seconds(60))) << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("modelStatus.meeting.title"), QStringLiteral("text")).toString(),
              "Модель готова");
    const auto place = [&](const QString& name) {
        const QJsonObject found = driver.find(name);
        return QRectF(found[QStringLiteral("x")].toDouble(), found[QStringLiteral("y")].toDouble(),
                      found[QStringLiteral("width")].toDouble(), found[QStringLiteral("height")].toDouble());
    };
    const QRectF status = place(ready);
    const QRectF label = place(QStringLiteral("addScreen.recordLabel"));
    const QRectF column = place(QStringLiteral("addScreen.actions"));
    EXPECT_TRUE(column.contains(status)) << "in the actions column, whole";
    EXPECT_GE(status.top(), label.bottom()) << "under «Запись»";
    EXPECT_LT(status.bottom(), place(QStringLiteral("addScreen.action.1")).top())
        << "above «Записать созвон»";
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

TEST_F(RecordingWindowTest, AnApplicationPickedInThePickerIsRecordedTranscribedAndOpenedInTheLibrary) {
    auto player =
        pulse.play(playerFile, {}, {"application.id=org.example.Meet", "application.name=Example Meet"});
    ChildProcess app(installWithWorker(), {}, environment());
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

    // Both lines of the wave move: the microphone's tone and the picked application's sound.
    const auto level = [&](const QString& which) {
        return driver.property(QStringLiteral("recordingScreen.wave"), which).toDouble();
    };
    EXPECT_TRUE(waitUntil([&] { return level(QStringLiteral("mic")) > 0.4 && level(QStringLiteral("system")) > 0.4; },
                          std::chrono::seconds(15)))
        << "microphone " << level(QStringLiteral("mic")) << ", call " << level(QStringLiteral("system"));
    EXPECT_TRUE(driver.property(QStringLiteral("recordingScreen.wave"), QStringLiteral("animates")).toBool());
    // The widget's forms as this desktop has them.
    EXPECT_EQ(driver.property(QStringLiteral("recordingScreen.widget.1.title"), QStringLiteral("text")),
              "ВВЕРХУ ЭКРАНА");
    EXPECT_EQ(driver.property(QStringLiteral("recordingScreen.widget.3.title"), QStringLiteral("text")), "В ТРЕЕ");

    EXPECT_FALSE(driver.isShown(QStringLiteral("recordingScreen.markCount")));
    const auto buttonsAt = [&] {
        return QPointF(driver.find(QStringLiteral("recordingScreen.stop")).value(QStringLiteral("x")).toDouble(),
                       driver.find(QStringLiteral("recordingScreen.stop")).value(QStringLiteral("y")).toDouble());
    };
    // Fault mended: the first mark's count made room for itself and the page moved up 17 points
    // under the pointer; so did the first screenshot's receipt.
    const QPointF buttons = buttonsAt();
    driver.click(QStringLiteral("recordingScreen.mark"));
    ASSERT_TRUE(waitUntil([&] {
        return driver.property(QStringLiteral("RecordingState"), QStringLiteral("marks")).toArray().size() ==
               1;
    }));
    EXPECT_TRUE(driver.isShown(QStringLiteral("recordingScreen.markCount")));
    EXPECT_EQ(driver.property(QStringLiteral("recordingScreen.markCount"), QStringLiteral("text")), "1 отметка");
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(buttonsAt(), buttons) << "the buttons keep their place as the first mark is counted";

    // A screenshot says it was taken, and when.
    EXPECT_FALSE(driver.isShown(QStringLiteral("recordingScreen.shotReceipt")));
    driver.click(QStringLiteral("recordingScreen.shot"));
    EXPECT_TRUE(shows(driver, QStringLiteral("recordingScreen.shotReceipt"))) << journal().join('\n').toStdString();
    const QString shotTime =
        driver.property(QStringLiteral("recordingScreen.shotTime"), QStringLiteral("text")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(shotTime).hasMatch())
        << shotTime.toStdString();
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(buttonsAt(), buttons) << "and as the screenshot's receipt shows";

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

    // The worker transcribes, the diarizer separates the voices, and the steps reach the end.
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("processingScreen.status"), QStringLiteral("text"),
                                       "РАСШИФРОВКА ГОТОВА", std::chrono::seconds(180)))
        << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("ProcessingState"), QStringLiteral("step")).toInt(), 3);
    EXPECT_FALSE(driver.isShown(QStringLiteral("processingScreen.hint"))) << "a finished run continues no more";
    driver.grab(shots + QStringLiteral("/processing-done.png"));
    EXPECT_EQ(title, proto::AutoTitle::withDate(QStringLiteral("Example Meet"), QDateTime::currentDateTime()));
    ASSERT_TRUE(shows(driver, QStringLiteral("processingScreen.open")));
    const int produced = driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem")).toInt();

    driver.click(QStringLiteral("processingScreen.open"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("route"), "library"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("currentID"), produced))
        << "the library opens on the new record";
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("currentTitle")).toString(), title);
    EXPECT_TRUE(shows(driver, QStringLiteral("detailScreen")));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("processingScreen")); }));
    driver.grab(shots + QStringLiteral("/record-opened.png"));

    // With the processing over, nothing needs the meeting model: the captions take the speech
    // runtime from it.
    driver.click(QStringLiteral("menuBar.record"));
    ASSERT_TRUE(shows(driver, QStringLiteral("menu.captions.row")));
    EXPECT_EQ(driver.property(QStringLiteral("menu.captions.row"), QStringLiteral("text")), "Живые субтитры");
    driver.click(QStringLiteral("menu.captions.row"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("LiveCaptions"), QStringLiteral("running"), true));
    EXPECT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("LiveCaptions"), QStringLiteral("elapsed")).toDouble() > 1 ||
                   !driver.property(QStringLiteral("LiveCaptions"), QStringLiteral("running")).toBool();
        },
        std::chrono::seconds(90)));
    EXPECT_TRUE(driver.property(QStringLiteral("LiveCaptions"), QStringLiteral("running")).toBool())
        << driver.property(QStringLiteral("LiveCaptions"), QStringLiteral("failure")).toString().toStdString();
    EXPECT_FALSE(journal().filter(QStringLiteral("batch.session_end reason=shutdown")).isEmpty())
        << "the idle worker was let go";
    driver.click(QStringLiteral("menuBar.record"));
    ASSERT_TRUE(shows(driver, QStringLiteral("menu.captions.row")));
    driver.click(QStringLiteral("menu.captions.row"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("LiveCaptions"), QStringLiteral("running"), false));

    const QJsonObject record = storedRecord(produced);
    ASSERT_FALSE(record.isEmpty()) << "record " << produced << " is in the library file";
    EXPECT_EQ(record.value(QStringLiteral("title")).toString(), title);
    EXPECT_FALSE(record.contains(QStringLiteral("processing"))) << "the attempt is over";
    const QJsonArray turns = record.value(QStringLiteral("turns")).toArray();
    ASSERT_FALSE(turns.isEmpty());
    for (const QJsonValue& turn : turns)
        EXPECT_FALSE(turn.toObject().value(QStringLiteral("text")).toString().trimmed().isEmpty());
    // The mark went from the record's pending marks into the marks file.
    EXPECT_FALSE(record.contains(QStringLiteral("pendingMarks")));
    const QJsonObject marks = QJsonDocument::fromJson(readBytes(storage::SorvelStorage::current().dataDirectory() +
                                                                QStringLiteral("/proto-record-marks.json")))
                                  .object();
    EXPECT_EQ(marks.value(QString::number(produced)).toArray().size(), 1);
    EXPECT_TRUE(session.exists(QStringLiteral("microphone.caf")));
    EXPECT_TRUE(session.exists(QStringLiteral("system.m4a")));
    EXPECT_TRUE(session.exists(QStringLiteral("mixed-whisper.m4a")));
    EXPECT_EQ(QDir(session.filePath(QStringLiteral("shots"))).entryList(QDir::Files).size(), 1);

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

TEST_F(RecordingWindowTest, TheFloatingWidgetRecordsMarksAndLeadsFromTheSavedRecordToTheMomentInTheTranscript) {
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    const QString widget = QStringLiteral("WidgetController");
    const QString layout = QStringLiteral("WidgetLayout");

    // A fresh profile: the floating widget, collapsed to its logo; a click opens its card.
    ASSERT_TRUE(driver.waitForProperty(widget, QStringLiteral("form"), "Плавающий"));
    ASSERT_TRUE(shows(driver, QStringLiteral("widget.handle")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("widget.card")));
    driver.click(QStringLiteral("widget.handle"));
    ASSERT_TRUE(driver.waitForProperty(layout, QStringLiteral("mode"), "compact"));
    ASSERT_TRUE(shows(driver, QStringLiteral("widget.footer.start")));
    EXPECT_EQ(driver.property(QStringLiteral("widget.footer.startTitle"), QStringLiteral("text")), "НАЧАТЬ ЗАПИСЬ");

    driver.click(QStringLiteral("widget.footer.start"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(driver.waitForProperty(layout, QStringLiteral("page"), "record"));
    ASSERT_TRUE(shows(driver, QStringLiteral("widget.record.mark")));
    EXPECT_EQ(driver.property(QStringLiteral("widget.record.status"), QStringLiteral("text")), "Встреча записывается");
    EXPECT_EQ(driver.property(QStringLiteral("widget.record.source"), QStringLiteral("text")),
              "Микрофон + звук компьютера");
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("widget.footer.clock"), QStringLiteral("text")).toString() >=
                   QStringLiteral("00:02");
        },
        std::chrono::seconds(15)))
        << "the footer's clock ticks";

    // A minimised main window during the recording brings the widget forward.
    driver.invoke(QStringLiteral("mainWindow"), QStringLiteral("showMinimized"));
    EXPECT_TRUE(waitUntil([&] {
        return journal().contains(QStringLiteral("состояние · окно свернули во время записи - вышел виджет"));
    })) << journal().join('\n').toStdString();
    driver.invoke(QStringLiteral("mainWindow"), QStringLiteral("showNormal"));

    driver.click(QStringLiteral("widget.record.mark"));
    QString feedback;
    EXPECT_TRUE(waitUntil([&] {
        feedback = driver.property(QStringLiteral("widget.record.feedback"), QStringLiteral("text")).toString();
        return QRegularExpression(QStringLiteral("^Момент отмечен · 00:0\\d$")).match(feedback).hasMatch();
    })) << feedback.toStdString();
    const int moment = driver.property(QStringLiteral("RecordingState"), QStringLiteral("lastMark")).toInt();

    // A note of 100 characters keeps its first 80.
    driver.click(QStringLiteral("widget.record.sign"));
    ASSERT_TRUE(shows(driver, QStringLiteral("widget.record.note")));
    driver.click(QStringLiteral("widget.record.note"));
    // The press asks the display for the keyboard; the driver's keys, unlike a person's, do not
    // wait behind that in the display's queue, so they wait until the field holds it.
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("widget.record.note"), QStringLiteral("activeFocus"), true));
    const QString note = QStringLiteral("budget ").repeated(15).left(100);
    driver.type(note, QStringLiteral("widget.floatingPanel"));
    EXPECT_TRUE(waitUntil([&] {
        return driver.property(QStringLiteral("widget.record.note"), QStringLiteral("text")).toString() == note.left(80);
    })) << driver.property(QStringLiteral("widget.record.note"), QStringLiteral("text")).toString().toStdString();
    driver.click(QStringLiteral("widget.record.done"));
    EXPECT_EQ(driver.property(QStringLiteral("widget.record.sign"), QStringLiteral("title")), "Изменить");

    // The widget on its record page as a user sees it, kept in the build tree.
    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);
    EXPECT_FALSE(driver.grab(shots + QStringLiteral("/widget-record-page.png"), QStringLiteral("widget.floatingPanel"))
                     .isEmpty());

    driver.click(QStringLiteral("widget.footer.stop"));
    ASSERT_TRUE(driver.waitForProperty(layout, QStringLiteral("page"), "saved")) << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("widget.saved.title"), QStringLiteral("text")), "Сохраняю запись…");
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("widget.saved.title"), QStringLiteral("text"), "Запись сохранена",
                                       std::chrono::seconds(60)))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("widget.saved.return")));
    EXPECT_EQ(driver.property(QStringLiteral("widget.saved.returnTitle"), QStringLiteral("text")).toString(),
              note.left(80));
    const int record = driver.property(layout, QStringLiteral("savedRecord")).toInt();

    driver.click(QStringLiteral("widget.saved.return"));
    ASSERT_TRUE(driver.waitForProperty(layout, QStringLiteral("page"), "moment"));
    EXPECT_EQ(driver.property(QStringLiteral("widget.moment.title"), QStringLiteral("text")).toString(), note.left(80));
    // Once the transcript is made, the page shows the line spoken at the moment: from the last line
    // back, the first that starts at or before it. The fixture model puts its lines where its
    // random weights do (one run's only line began at 00:05, after a moment at 2 s): a moment
    // before the first line finds none, and the page says the transcript is still being made.
    QJsonArray turns;
    ASSERT_TRUE(waitUntil(
        [&] {
            turns = storedRecord(record).value(QStringLiteral("turns")).toArray();
            return !turns.isEmpty();
        },
        std::chrono::seconds(180)))
        << journal().join('\n').toStdString();
    std::optional<QString> spoken;
    QStringList times;
    for (const QJsonValue& turn : turns) times.append(turn.toObject().value(QStringLiteral("time")).toString());
    for (qsizetype i = turns.size() - 1; i >= 0 && !spoken; --i) {
        int seconds = 0;
        for (const QString& part : times[i].split(QLatin1Char(':'))) seconds = seconds * 60 + part.toInt();
        if (moment >= seconds) spoken = turns[i].toObject().value(QStringLiteral("text")).toString();
    }
    QString line;
    EXPECT_TRUE(waitUntil([&] {
        line = driver.property(QStringLiteral("widget.moment.line"), QStringLiteral("text")).toString();
        return line == spoken.value_or(QStringLiteral("Расшифровка ещё готовится"));
    })) << "the moment " << moment << " s, the record's lines at " << times.join(QStringLiteral(", ")).toStdString()
        << ", the page shows «" << line.toStdString() << "»";
    EXPECT_LE(moment, 9);

    driver.click(QStringLiteral("widget.moment.open"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("currentID"), record));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("tab"), "transcript"));
    // The line is looked for; without one the find bar is left as it was.
    if (spoken) {
        EXPECT_TRUE(shows(driver, QStringLiteral("detail.findBar"))) << "the find bar opens";
        EXPECT_EQ(driver.property(QStringLiteral("detail.findBar"), QStringLiteral("find")).toString(), line.left(60));
    } else {
        EXPECT_FALSE(driver.isShown(QStringLiteral("detail.findBar")));
    }

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

TEST_F(RecordingWindowTest, AModelTheMirrorRefusesEndsTheProcessingWithItsCauseAndTheRetryPreparesItAgain) {
    const QString manifestPath = QStringLiteral("/whisper/manifest.json");
    whisperMirror.mirror().publish(manifestPath, HttpResponse::empty(503));
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.action.1")));
    driver.click(QStringLiteral("addScreen.action.1"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >= 2; },
        std::chrono::seconds(15)));
    driver.click(QStringLiteral("recordingScreen.stop"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("processingScreen.status"), QStringLiteral("text"),
                                       "РАСШИФРОВКА НЕ УДАЛАСЬ", std::chrono::seconds(60)))
        << journal().join('\n').toStdString();

    // The cause and the remedy, and no sign of work going on.
    const QString failure = QStringLiteral("Модель встреч не подготовилась: зеркало моделей не ответило. Запись "
                                           "сохранена - «Расшифровать заново» попробует ещё раз.");
    EXPECT_EQ(driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure")).toString(), failure);
    EXPECT_TRUE(driver.isShown(QStringLiteral("processingScreen.failure")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("processingScreen.hint")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("processingScreen.percent")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("processingScreen.track")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("processingScreen.cancel")));
    for (int step = 0; step < 4; ++step)
        EXPECT_NE(driver.property(QStringLiteral("processingScreen.step.%1").arg(step), QStringLiteral("phase")),
                  "current")
            << step;
    const QJsonArray notices = driver.property(QStringLiteral("NoticeCenter"), QStringLiteral("items")).toArray();
    ASSERT_FALSE(notices.isEmpty());
    const QJsonObject notice = notices.first().toObject();
    EXPECT_EQ(notice[QStringLiteral("label")].toString(), "СБОЙ");
    EXPECT_EQ(notice[QStringLiteral("title")].toString(), "Расшифровка не удалась");
    EXPECT_EQ(notice[QStringLiteral("detail")].toString(), failure);
    QDir().mkpath(buildDirectory() + QStringLiteral("/test-output"));
    driver.grab(buildDirectory() + QStringLiteral("/test-output/processing-failed.png"));
    // Fault mended: the widget's page said «Запись сохранена» with a tick of success beside the
    // failure. The record is saved, the tick goes, and the hint says what failed and what helps.
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("widget.saved.title"), QStringLiteral("text"), "Запись сохранена"));
    EXPECT_FALSE(driver.isShown(QStringLiteral("widget.saved.check")));
    EXPECT_EQ(driver.property(QStringLiteral("widget.saved.hint"), QStringLiteral("text")),
              "Расшифровка не удалась - «Расшифровать заново» в меню записи");
    // Fault mended: that hint ran on one line past the card, and the card lies by the screen's
    // right edge, so it was cut there («…в меню зап»). It wraps inside the card, on the screen.
    const auto right = [&](const QString& name) {
        const QJsonObject place = driver.find(name);
        return place[QStringLiteral("x")].toDouble() + place[QStringLiteral("width")].toDouble();
    };
    const QString panel = QStringLiteral("widget.floatingPanel");
    const double onScreen = driver.property(panel, QStringLiteral("x")).toDouble();
    EXPECT_LE(right(QStringLiteral("widget.saved.hint")), right(QStringLiteral("widget.card")) - 14)
        << "the hint keeps inside the card's padding";
    EXPECT_LE(onScreen + right(QStringLiteral("widget.saved.hint")), display.width());

    // The mirror answers again: the retry prepares the model anew and transcribes the recording.
    const int produced = driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem")).toInt();
    whisperMirror.mirror().publish(manifestPath, LoopbackMirror::manifest(QStringLiteral("whisper-large-v3-turbo"),
                                                                          {{QStringLiteral("linux-x64"),
                                                                            whisperMirror.files}}));
    driver.click(QStringLiteral("processingScreen.retry"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("currentID"), produced));
    EXPECT_TRUE(waitUntil([&] { return filed(produced); }, std::chrono::seconds(180)))
        << journal().join('\n').toStdString();

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: a call was judged silent from its first, middle and last two seconds, and a call
// whose pauses fell there was kept untranscribed. The whole track is heard.
// A microphone that hears nothing until the test feeds it.
class QuietMicrophoneTest : public RecordingWindowTest {
protected:
    QuietMicrophoneTest()
        : RecordingWindowTest(Tone{440, 1, 48000, 1, 0}) {}

    const QString silent =
        QStringLiteral("В записи не оказалось звука. Файл сохранён — его можно проверить или разобрать снова.");

    // The hub's whisper-tiny on a loopback mirror, as the application downloads it, for a call of
    // the real English voices.
    void serveRealTiny() {
        realTiny.emplace(realModel(QStringLiteral("whisper-tiny-int8")));
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           realTiny->manifestURL().toString());
        defaults->setValue(QStringLiteral("sorvel.proto.language"), QStringLiteral("Английский"));
        defaults->sync();
    }
    std::optional<WhisperMirror> realTiny;
};

TEST_F(QuietMicrophoneTest, ACallWhosePausesFallAtTheStartMiddleAndEndIsTranscribedNotJudgedSilent) {
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(record(driver, 0)) << journal().join('\n').toStdString();
    // Speech from 4 to 7 s and from 13 to 16 s of a call stopped at 20 s: its first, middle and
    // last two seconds are pauses, whatever the second the feed begins in.
    QByteArray call;
    for (const auto& [seconds, amplitude] : {std::pair{4.0, 0.0}, {3.0, 0.3}, {6.0, 0.0}, {3.0, 0.3}, {14.0, 0.0}})
        call += Tone{300, seconds, 48000, 1, amplitude}.pcm16();
    pulse.feedPipe(call);
    ASSERT_TRUE(waitUntil(
        [&] { return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >= 20; },
        std::chrono::seconds(40)));
    driver.click(QStringLiteral("recordingScreen.stop"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return journal().filter(QStringLiteral("processing.started")).size() == 1 &&
                   !driver.property(QStringLiteral("ProcessingState"), QStringLiteral("busy")).toBool();
        },
        std::chrono::seconds(120)))
        << journal().join('\n').toStdString();
    EXPECT_NE(driver.property(QStringLiteral("ProcessingState"), QStringLiteral("failure")).toString(), silent);
    const QStringList lines = journal();
    EXPECT_TRUE(lines.filter(QStringLiteral("запись без звука")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("worker.request.start")).filter(QStringLiteral("kind=transcribe")).isEmpty())
        << "the call went to the transcription: " << lines.join('\n').toStdString();

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: with the models make run serves, every call of 25 s or more came out with the
// other side's one voice as two speakers («Собеседник 1» beside «Собеседник 2», or a name beside
// a nameless piece): the segmentation gave each ten-second window's speech, both voices' at once,
// to one local speaker, so the diarizer clustered blends of the two by time. A minute's call of
// short turns and long pauses, the user on the microphone and the other side in the speakers,
// his print kept from an earlier recording: two speakers, the user and the other side by his name,
// in the record's speakers tab and in the library file.
// His print is cut from his lines' times, so the call is real speech on the hub's whisper-tiny:
// the steady fixture's word times are arbitrary, and now and then they put the user's voice into
// his pieces and left him unnamed on a loaded machine.
TEST_F(QuietMicrophoneTest, AMinuteCallIsTwoSpeakersAndTheOtherSideIsNamedByHisPrint) {
    publishFeatureModels();
    serveRealTiny();
    // His print as naming him once keeps it: his voice saying other words, through the same model.
    const QUuid ivan = QUuid::createUuid();
    const QString data = storage::SorvelStorage::current().dataDirectory();
    QDir().mkpath(data);
    const QByteArray people = QStringLiteral("{\"list\":[{\"id\":\"%1\",\"name\":\"Иван\"}],\"roles\":[],\"hidden\":[]}")
                                  .arg(json::uuidText(ivan))
                                  .toUtf8();
    writeFile(data + QLatin1Char('/') + proto::People::fileName, people);
    const Samples earlier =
        speak(realModel(otherVoice), QStringLiteral("I spoke to the printers this morning and they can deliver on Monday. "
                                                    "The posters need one more look before we send them. "
                                                    "Could you check the colours on the second page?"));
    std::vector<float> his(earlier.values);
    if (earlier.rate != 16000) {
        const QString at16 = home.path() + QStringLiteral("/earlier-16k.wav");
        writeWav(earlier, at16, 16000);
        his = readWav(at16).values;
    }
    const QString model = home.path() + QStringLiteral("/print-model");
    installSpeakerModels(model, {QStringLiteral("embedding.onnx")}, {}, speakerFeaturesDirectory());
    // The embedder's vectors are of unit length, as prints are kept.
    const std::vector<float> vector = whisper::SpeakerEmbedder::create(model, 192)->embed(his);
    const auto prints = proto::Voiceprints::encode(
        {{QStringLiteral("Иван"), ivan, vector, 1, std::nullopt, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc()}});
    ASSERT_TRUE(prints);
    writeFile(data + QLatin1Char('/') + proto::Voiceprints::fileName, *prints);

    // Nothing fed ahead of the call: silence queued in the pipe would put the user's words seconds
    // behind the other side's, on top of them.
    pulse.stopFeeding();
    const RoomCall& call = RoomCall::spokenBy(RoomCall::Voices::real);
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(record(driver, 0)) << journal().join('\n').toStdString();
    pulse.feedFile(call.microphone);
    const auto otherSide = pulse.play(call.otherSide);
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toDouble() >=
                   call.seconds + 2;
        },
        std::chrono::seconds(qint64(call.seconds) + 40)));
    driver.click(QStringLiteral("recordingScreen.stop"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("processingScreen.status"), QStringLiteral("text"),
                                       "РАСШИФРОВКА ГОТОВА", std::chrono::seconds(300)))
        << journal().join('\n').toStdString();
    const int produced = driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem")).toInt();
    const QStringList lines = journal();
    EXPECT_TRUE(lines.contains(QStringLiteral("состояние · голоса разделены по дорожкам, а не по тембру")))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("голоса: назвал сам - «Иван»")).isEmpty()) << lines.join('\n').toStdString();
    // The naming's margin: his print's likeness beside the next nearest.
    for (const QString& nearest : lines.filter(QStringLiteral("голоса: ближе всего")))
        std::cout << nearest.toStdString() << '\n';

    ASSERT_TRUE(shows(driver, QStringLiteral("processingScreen.open")));
    driver.click(QStringLiteral("processingScreen.open"));
    ASSERT_TRUE(shows(driver, QStringLiteral("detail.tab.speakers")));
    driver.click(QStringLiteral("detail.tab.speakers"));
    ASSERT_TRUE(shows(driver, QStringLiteral("speakers.row.100"))) << lines.join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("speakers.row.100.nameText"), QStringLiteral("text")), "Иван");
    EXPECT_TRUE(driver.isShown(QStringLiteral("speakers.row.0")));
    for (const int other : {9, 101, 102, 103})
        EXPECT_FALSE(driver.isShown(QStringLiteral("speakers.row.%1").arg(other))) << "no speaker " << other;
    QDir().mkpath(buildDirectory() + QStringLiteral("/test-output"));
    driver.grab(buildDirectory() + QStringLiteral("/test-output/minute-call-speakers.png"));

    const QJsonObject record = storedRecord(produced);
    std::set<int> voices;
    QString listed;
    for (const QJsonValue& turn : record.value(QStringLiteral("turns")).toArray()) {
        const QJsonObject line = turn.toObject();
        voices.insert(line.value(QStringLiteral("voiceID")).toInt());
        listed += QStringLiteral("%1 %2 %3\n")
                      .arg(line.value(QStringLiteral("time")).toString())
                      .arg(line.value(QStringLiteral("voiceID")).toInt())
                      .arg(line.value(QStringLiteral("voiceName")).toString());
    }
    EXPECT_EQ(voices, (std::set<int>{0, 100})) << listed.toStdString() << lines.join('\n').toStdString();

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: a browser-like call came out «3 ГОЛОСА»: the ringtone's stream became a speaker of
// its own, and the user's line under a notification went to it as «Собеседник 1». A call of two
// voices, the user on the microphone and the other side on a stream that plays the whole call,
// with a 3 s ringtone on a stream of its own before the first word and a 0.5 s notification while
// the user speaks: two speakers, and the user's line under the notification is «Ты». Real speech
// on the hub's whisper-tiny: on the steady fixture, whose word times are arbitrary, a line now and
// then began inside the ringtone and made it a speaker.
TEST_F(QuietMicrophoneTest, ABrowserCallsRingtoneAndNotificationAreNobodysVoice) {
    publishFeatureModels();
    serveRealTiny();
    pulse.stopFeeding();
    // The talk begins after the ringtone, on both sides.
    constexpr double ring = 3.0;
    constexpr double talk = ring + 0.5;
    const RoomCall& call = RoomCall::spokenBy(RoomCall::Voices::real);
    const QStringList delayed{QStringLiteral("-af"), QStringLiteral("adelay=%1:all=1").arg(int(talk * 1000))};
    const QString microphone = TwoVoiceRecording::converted(QStringLiteral("browser-call-microphone.wav"), delayed, call.microphone);
    const QString voice = TwoVoiceRecording::converted(QStringLiteral("browser-call-system.wav"), delayed, call.otherSide);
    const QString ringtone = home.path() + QStringLiteral("/ringtone.wav");
    const QString notification = home.path() + QStringLiteral("/notification.wav");
    Tone{520, ring, 48000, 2, 0.25}.writeWav(ringtone);
    Tone{880, 0.5, 48000, 2, 0.25}.writeWav(notification);
    // The user's first line long enough to hold the notification inside it.
    const auto line = std::find_if(call.lines.begin(), call.lines.end(), [](const RoomCall::Line& said) {
        return said.side == RoomCall::Side::owner && said.end - said.start >= 2.2;
    });
    ASSERT_NE(line, call.lines.end());
    const double chime = talk + line->start + 0.8;

    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(record(driver, 0)) << journal().join('\n').toStdString();
    const auto ringing = pulse.play(ringtone);
    const auto otherSide = pulse.play(voice);
    const auto started = std::chrono::steady_clock::now();
    pulse.feedFile(microphone);
    std::unique_ptr<ChildProcess> chiming;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!chiming && std::chrono::steady_clock::now() - started >= std::chrono::duration<double>(chime))
                chiming = pulse.play(notification);
            return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toDouble() >=
                   talk + call.seconds + 2;
        },
        std::chrono::seconds(qint64(talk + call.seconds) + 40)));
    ASSERT_TRUE(chiming);
    driver.click(QStringLiteral("recordingScreen.stop"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("processingScreen.status"), QStringLiteral("text"),
                                       "РАСШИФРОВКА ГОТОВА", std::chrono::seconds(300)))
        << journal().join('\n').toStdString();
    const int produced = driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem")).toInt();
    const QStringList lines = journal();

    const QJsonObject record = storedRecord(produced);
    std::set<int> voices;
    QString listed;
    std::optional<int> underChime;
    for (const QJsonValue& turn : record.value(QStringLiteral("turns")).toArray()) {
        const QJsonObject entry = turn.toObject();
        const int id = entry.value(QStringLiteral("voiceID")).toInt();
        voices.insert(id);
        const QStringList time = entry.value(QStringLiteral("time")).toString().split(QLatin1Char(':'));
        const double at = time.value(0).toDouble() * 60 + time.value(1).toDouble();
        // The line the notification sounded in: the last to begin before it.
        if (at <= chime) underChime = id;
        listed += QStringLiteral("%1 %2 %3\n").arg(entry.value(QStringLiteral("time")).toString()).arg(id).arg(
            entry.value(QStringLiteral("voiceName")).toString());
    }
    std::cerr << "the call's lines (time, voice, name), the notification at " << chime << " s in the user's line from "
              << talk + line->start << " s:\n" << listed.toStdString();
    EXPECT_EQ(voices, (std::set<int>{0, 100})) << listed.toStdString() << lines.join('\n').toStdString();
    EXPECT_EQ(underChime, 0) << listed.toStdString();

    ASSERT_TRUE(shows(driver, QStringLiteral("processingScreen.open")));
    driver.click(QStringLiteral("processingScreen.open"));
    ASSERT_TRUE(shows(driver, QStringLiteral("detail.tab.speakers")));
    driver.click(QStringLiteral("detail.tab.speakers"));
    ASSERT_TRUE(shows(driver, QStringLiteral("speakers.row.0"))) << listed.toStdString();
    EXPECT_TRUE(driver.isShown(QStringLiteral("speakers.row.100")));
    for (const int other : {9, 101, 102})
        EXPECT_FALSE(driver.isShown(QStringLiteral("speakers.row.%1").arg(other))) << "no speaker " << other;

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: a ten-minute file of two voices came out of an import as three speakers, one voice
// split in two by the engine's clustering. Typed into the add screen, it is one record of two
// speakers.
TEST_F(RecordingWindowTest, ATenMinuteFileOfTwoVoicesImportedIsARecordOfTwoSpeakers) {
    publishFeatureModels();
    const TwoVoiceRecording& conversation = TwoVoiceRecording::conversation(600);
    const QString file = home.path() + QStringLiteral("/Долгий разговор.wav");
    ASSERT_TRUE(QFile::copy(conversation.path, file));

    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.input")));
    driver.click(QStringLiteral("addScreen.input"));
    driver.type(file);
    driver.key(QStringLiteral("Return"));
    const auto queue = [&](const char* property) {
        return driver.property(QStringLiteral("ImportQueue"), QLatin1String(property)).toInt();
    };
    ASSERT_TRUE(waitUntil([&] { return queue("finished") == 1 && queue("inWork") == 0; }, std::chrono::seconds(600)))
        << journal().join('\n').toStdString();

    QJsonObject record;
    const QJsonObject library = QJsonDocument::fromJson(readBytes(storage::SorvelStorage::current().dataDirectory() +
                                                                  QStringLiteral("/proto-library.json")))
                                    .object();
    for (const QJsonValue& item : library.value(QStringLiteral("items")).toArray())
        if (item.toObject().value(QStringLiteral("title")).toString() == QStringLiteral("Долгий разговор"))
            record = item.toObject();
    ASSERT_FALSE(record.isEmpty()) << journal().join('\n').toStdString();
    std::set<int> voices;
    QString listed;
    for (const QJsonValue& value : record.value(QStringLiteral("turns")).toArray()) {
        const QJsonObject line = value.toObject();
        voices.insert(line.value(QStringLiteral("voiceID")).toInt());
        listed += line.value(QStringLiteral("time")).toString() + QLatin1Char(' ') +
                  QString::number(line.value(QStringLiteral("voiceID")).toInt()) + QLatin1Char('\n');
    }
    EXPECT_EQ(voices, (std::set<int>{100, 101})) << listed.toStdString();

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: «Повторить расшифровку» transcribed a recording the first pass had judged silent.
// The retry judges it by the same rule and says the same.
TEST_F(QuietMicrophoneTest, TheRetryOfASilentRecordingJudgesItByTheFirstPassesRule) {
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(record(driver, 3)) << journal().join('\n').toStdString();
    driver.click(QStringLiteral("recordingScreen.stop"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("ProcessingState"), QStringLiteral("failure"), silent,
                                       std::chrono::seconds(60))) << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("processingScreen.retry")));
    const int produced = driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem")).toInt();

    driver.click(QStringLiteral("processingScreen.retry"));
    const QString judged = QStringLiteral("запись без звука - оставлена для проверки");
    EXPECT_TRUE(waitUntil([&] { return journal().filter(judged).size() == 2; }, std::chrono::seconds(60)))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return !journal().filter(QStringLiteral("плашка · ") + silent).isEmpty(); }))
        << "the retry says what the first pass said";
    EXPECT_TRUE(journal().filter(QStringLiteral("kind=transcribe")).isEmpty()) << "nothing was transcribed";
    EXPECT_TRUE(waitUntil([&] {
        return storedRecord(produced).value(QStringLiteral("processing")).toObject().contains(QStringLiteral("failure"));
    })) << "the record keeps its failed state";

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: a line of the other side whose stream began after «Записать» lost its start in
// the call's track, or the whole line when it was short; the toast then said the application's
// sound was not recorded. A line of 1.6 s played by a program of its own two seconds into the
// call is in the call's track over 95 % of its length.
TEST_F(RecordingWindowTest, ALineOfTheOtherSideThatBeginsDuringTheCallIsInItsTrackWhole) {
    constexpr double kFrequency = 1000;
    constexpr double kLength = 1.6;
    constexpr double kAmplitude = 0.3;
    const QString lineFile = home.path() + QStringLiteral("/line.wav");
    Tone{kFrequency, kLength, 48000, 2, kAmplitude}.writeWav(lineFile);
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(record(driver, 2)) << journal().join('\n').toStdString();
    const auto line = pulse.play(lineFile);
    ASSERT_TRUE(line->process().waitForFinished(30000)) << line->describe().toStdString();
    const int ended = driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt();
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >=
                   ended + 2;
        },
        std::chrono::seconds(20)));
    const std::vector<bool> present = stopAndHearInSystemTrack(driver, kFrequency, kAmplitude);
    ASSERT_FALSE(present.empty()) << journal().join('\n').toStdString();
    const int sounding = int(std::count(present.begin(), present.end(), true));
    const int steps = int(kLength * 100);
    EXPECT_GE(sounding, steps * 95 / 100)
        << "the line sounds over " << sounding << " of its " << steps << " steps\n"
        << journal().join('\n').toStdString();
    // Nor twice.
    EXPECT_LE(sounding, steps + 5);
}

// Fault mended: a line of the other side in the call's first second lost its start, said only in
// the journal: the sink's monitor, opened at «Записать», brought sound from up to 1.9 s into the
// recording. The line's stream is open before the press and renders ahead, as a browser's does;
// the line begins about half a second into the recording and is in the system track whole, and
// the live page says nothing of a late start.
TEST_F(RecordingWindowTest, ALineInTheCallsFirstSecondIsInItsTrackWhole) {
    constexpr double kFrequency = 1000;
    constexpr double kLead = 3.0;
    constexpr double kLength = 2.0;
    constexpr double kAmplitude = 0.3;
    const QString lineFile = home.path() + QStringLiteral("/line.wav");
    {
        Tone tone{kFrequency, kLead + kLength, 48000, 2, kAmplitude};
        std::vector<float> samples = tone.samples();
        std::fill(samples.begin(), samples.begin() + qsizetype(kLead * 48000) * 2, 0.0f);
        writeStereoWav(lineFile, samples);
    }
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    const QString action = QStringLiteral("addScreen.action.1");
    ASSERT_TRUE(shows(driver, action));
    const auto line = pulse.play(lineFile);
    ASSERT_TRUE(waitUntil([&] { return !pulse.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty(); }));
    const auto opened = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(opened + std::chrono::milliseconds(int(kLead * 1000) - 500));
    driver.click(action);
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(line->process().waitForFinished(30000)) << line->describe().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >= 3; },
        std::chrono::seconds(20)));
    EXPECT_EQ(driver.property(QStringLiteral("RecordingState"), QStringLiteral("startNotice")).toString(), "")
        << journal().join('\n').toStdString();
    const std::vector<bool> present = stopAndHearInSystemTrack(driver, kFrequency, kAmplitude);
    ASSERT_FALSE(present.empty()) << journal().join('\n').toStdString();
    // Found by its end, which no late monitor cuts: it began its length before. However long the
    // start took after the press, the track holds the line from where it began or from its zero.
    const auto last = std::find(present.rbegin(), present.rend(), true);
    const int end = int(present.rend() - last);
    const int steps = int(kLength * 100);
    const int from = std::max(2, end - steps);
    const int sounding = int(std::count(present.begin() + from, present.begin() + std::max(from, end), true));
    std::printf("the line begins %.2f s into the system track and sounds over %d of its %d steps there\n",
                double(end - steps) / 100, sounding, end - from);
    ASSERT_GE(end, 120) << "the line ended before the recording's second second\n" << journal().join('\n').toStdString();
    EXPECT_GE(sounding, (end - from) * 95 / 100)
        << "the line sounds over " << sounding << " of its " << end - from << " steps in the track\n"
        << journal().join('\n').toStdString();
    EXPECT_LE(sounding, steps + 5);
}

// Fault mended: on the default renderer the application died during calls (3 of 16), in the GL
// driver, while the main window and the floating widget presented at once from two render threads.
// A call of three minutes with the widget beside the window runs to its stop.
TEST_F(RecordingWindowTest, AThreeMinuteCallWithTheFloatingWidgetBesideTheWindowRunsToItsStop) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("WidgetController"), QStringLiteral("form"), "Плавающий"));
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.action.1")));
    driver.click(QStringLiteral("addScreen.action.1"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(shows(driver, QStringLiteral("widget.handle"))) << "the widget shows beside the window";
    // Mesa's software rasterizer draws this X server's windows: their frames take turns.
    EXPECT_FALSE(journal().filter(QRegularExpression(QStringLiteral("^состояние · отрисовка: программный драйвер \\(llvmpipe .*\\) - окна рисуют кадры по очереди$"), QRegularExpression::UseUnicodePropertiesOption)).isEmpty())
        << journal().join('\n').toStdString();

    constexpr int kSeconds = 180;
    int seconds = 0;
    while (seconds < kSeconds && app.isRunning()) {
        waitUntil([&] { return !app.isRunning(); }, std::chrono::seconds(5));
        try {
            seconds = driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt();
        } catch (const std::runtime_error&) {
            // The driver's socket closes with the application.
            if (app.isRunning() || !app.process().waitForFinished(10000)) throw;
        }
    }
    ASSERT_TRUE(app.isRunning()) << "the application ended " << seconds << " s into the call, "
                                 << (app.process().exitStatus() == QProcess::CrashExit ? "by a signal" : "with status ")
                                 << app.process().exitCode();
    driver.click(QStringLiteral("recordingScreen.stop"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), false));
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(30000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

TEST_F(RecordingWindowTest, ClosingTheWindowDuringARecordingAsksAndOnlyAYesStopsItBeforeTheQuit) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(shows(driver, QStringLiteral("addScreen.action.1")));
    driver.click(QStringLiteral("addScreen.action.1"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), true))
        << journal().join('\n').toStdString();

    driver.closeWindow();
    ASSERT_TRUE(shows(driver, QStringLiteral("quitConfirm"))) << "a close during a recording asks first";
    EXPECT_EQ(driver.property(QStringLiteral("quitConfirm.title"), QStringLiteral("text")), "Идёт запись");
    driver.click(QStringLiteral("quitConfirm.stay"));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("quitConfirm")); }));
    EXPECT_TRUE(driver.property(QStringLiteral("RecordingState"), QStringLiteral("isRecording")).toBool());
    EXPECT_EQ(app.process().state(), QProcess::Running);
    ASSERT_TRUE(waitUntil(
        [&] { return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >= 2; },
        std::chrono::seconds(15)))
        << "the recording goes on";

    driver.closeWindow();
    ASSERT_TRUE(shows(driver, QStringLiteral("quitConfirm")));
    driver.click(QStringLiteral("quitConfirm.quit"));
    ASSERT_TRUE(app.process().waitForFinished(30000)) << journal().join('\n').toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
    // The recording was stopped and handed over before the end, not cut off.
    const QStringList lines = journal();
    EXPECT_FALSE(lines.filter(QStringLiteral("действие · «Стоп» на ")).isEmpty());
    ASSERT_EQ(sessions().size(), 1);
    const QDir session(recordings() + QLatin1Char('/') + sessions().first());
    EXPECT_TRUE(session.exists(QStringLiteral("microphone.caf")));
    const QJsonObject metadata =
        QJsonDocument::fromJson(readBytes(session.filePath(QStringLiteral("session.json")))).object();
    EXPECT_EQ(metadata.value(QStringLiteral("state")).toObject().value(QStringLiteral("name")).toString(), "stopped")
        << "the capture was stopped, not cut off";
}

TEST_F(RecordingWindowTest, ARecordingCutShortByAKillIsOfferedAfterTheRelaunchAndGoesToTheTrash) {
    const QString binary = installCopy();
    recordAndKill(binary);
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

// Fault mended: the queue's row of a recording cut short showed its session folder, a raw UUID.
TEST_F(RecordingWindowTest, ARecordingCutShortIsNamedLikeAnyOtherRecordInTheQueue) {
    // The job stays in work while its row is read.
    whisperMirror.slowModelDownload(40, std::chrono::milliseconds(400));
    const QString binary = installWithWorker();
    recordAndKill(binary);
    ASSERT_EQ(sessions().size(), 1);
    const QString session = sessions().first();

    ChildProcess again(binary, {}, environment());
    again.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(shows(driver, QStringLiteral("unfinishedStrip.process"), std::chrono::seconds(20)))
        << journal().join('\n').toStdString();
    driver.click(QStringLiteral("unfinishedStrip.process"));
    ASSERT_TRUE(shows(driver, QStringLiteral("queueSection.detail")));
    const QJsonArray rows = driver.property(QStringLiteral("ImportQueue"), QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows[0].toObject();
    EXPECT_EQ(row[QStringLiteral("title")].toString(),
              proto::AutoTitle::withDate(QStringLiteral("Запись"), QDateTime::currentDateTime()));
    const QString shown = driver.property(QStringLiteral("queueSection.detail"), QStringLiteral("text")).toString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Записи · "))) << shown.toStdString();
    for (const QString& text : {row[QStringLiteral("title")].toString(), shown})
        EXPECT_FALSE(text.contains(session, Qt::CaseInsensitive)) << text.toStdString();

    driver.quit();
    ASSERT_TRUE(again.process().waitForFinished(20000));
}

// Fault mended: a failed record's lane row said «Расшифровка не удалась - повторить» and a click
// on it did nothing; only the record menu's «Расшифровать заново» transcribed again. The status
// line retries and opens the record.
TEST_F(RecordingWindowTest, AFailedRecordsRowRetriesTheTranscription) {
    const int id = 1001;
    const QString audio = home.path() + QStringLiteral("/Планёрка.wav");
    test::Tone{440, 3, 48000, 1, 0.3}.writeWav(audio);
    {
        const QJsonObject identity{{"recording", QJsonObject{{"_0", QStringLiteral("S-failed")}}}};
        const QJsonObject failed{{"id", id},
                                 {"title", "Планёрка"},
                                 {"date", "2026-03-05T09:00:00Z"},
                                 {"duration", 3},
                                 {"turns", QJsonArray()},
                                 {"dropped", QJsonArray()},
                                 {"audioPath", audio},
                                 {"processingIdentity", identity},
                                 {"processing", QJsonObject{{"identity", identity},
                                                            {"attemptID", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                            {"phase", "failed"},
                                                            {"failure", "transcriptionFailed"},
                                                            {"updatedAt", "2026-03-05T09:01:07Z"}}}};
        const QString data = home.dataHome() + QStringLiteral("/Sorvel");
        QDir().mkpath(data);
        QFile library(data + QStringLiteral("/proto-library.json"));
        ASSERT_TRUE(library.open(QIODevice::WriteOnly));
        library.write(QJsonDocument(QJsonObject{{"graves", QJsonArray()}, {"items", QJsonArray{failed}}}).toJson());
    }
    ChildProcess app(installWithWorker(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    driver.click(QStringLiteral("nav.recordings"));
    QString row;
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < 3 && row.isEmpty(); ++i)
            if (driver.isShown(QStringLiteral("lane.row.%1").arg(i)) &&
                driver.property(QStringLiteral("lane.row.%1").arg(i), QStringLiteral("itemID")).toInt() == id)
                row = QStringLiteral("lane.row.%1").arg(i);
        return !row.isEmpty();
    })) << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(row + QStringLiteral(".subtitle"), QStringLiteral("text")).toString(),
              "Расшифровка не удалась - повторить");

    driver.click(row + QStringLiteral(".retry"));
    EXPECT_TRUE(driver.waitForProperty(QStringLiteral("AppState"), QStringLiteral("currentID"), id));
    EXPECT_TRUE(waitUntil([&] { return filed(id); }, std::chrono::seconds(180))) << journal().join('\n').toStdString();
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// The call starts with a headset as the default input; the built-in microphone hears the tone.
class HeadsetRecordingWindowTest : public RecordingWindowTest {
protected:
    HeadsetRecordingWindowTest()
        : headset(pulse.loadModule(QStringLiteral("module-null-source"),
                                   QStringLiteral("source_name=sorvel_test_headset channels=1 rate=48000 "
                                                  "description=Гарнитура-микрофон"))) {
        pulse.setDefaultSource(QStringLiteral("sorvel_test_headset"));
    }

    const int headset;
};

// Fault mended: with the headset unplugged mid-call the recording went on from the built-in
// microphone, as the journal said, while the page named the headset («Микрофон ·
// Гарнитура-микрофон») until the stop. It names the microphone the call goes on from.
TEST_F(HeadsetRecordingWindowTest, AHeadsetUnpluggedMidCallGivesWayOnThePageToTheMicrophoneRecorded) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    ASSERT_TRUE(record(driver, 2)) << journal().join('\n').toStdString();
    const QString microphone = QStringLiteral("recordingScreen.source.0.detail");
    ASSERT_TRUE(driver.waitForProperty(microphone, QStringLiteral("text"), "Гарнитура-микрофон"))
        << driver.property(microphone, QStringLiteral("text")).toString().toStdString();

    pulse.unloadModule(headset);
    EXPECT_TRUE(driver.waitForProperty(microphone, QStringLiteral("text"), "Sorvel Test Mic", std::chrono::seconds(30)))
        << driver.property(microphone, QStringLiteral("text")).toString().toStdString() << '\n'
        << journal().join('\n').toStdString();
    EXPECT_TRUE(driver.isShown(QStringLiteral("recordingScreen.source.0")));

    // The call goes on, and from the built-in microphone: its tone reaches the track.
    const int unplugged = driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt();
    EXPECT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toInt() >=
                   unplugged + 3;
        },
        std::chrono::seconds(30)));
    EXPECT_TRUE(driver.property(QStringLiteral("RecordingState"), QStringLiteral("isRecording")).toBool());
    driver.click(QStringLiteral("recordingScreen.stop"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("RecordingState"), QStringLiteral("isRecording"), false));
    ASSERT_TRUE(waitUntil([&] { return sessions().size() == 1; }));
    const QString track = recordings() + QLatin1Char('/') + sessions().first() + QStringLiteral("/microphone.caf");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(track); }));
    std::vector<float> samples;
    ASSERT_TRUE(waitUntil([&] {
        try {
            samples = whisper::AudioDecoder::decode(track);
        } catch (const std::exception&) {
            // Not closed yet.
        }
        return !samples.empty();
    }));
    float loudest = 0;
    for (const float sample : samples)
        loudest = std::max(loudest, std::abs(sample));
    EXPECT_GT(loudest, 0.15f) << "the headset hears silence; the built-in microphone the tone";

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
