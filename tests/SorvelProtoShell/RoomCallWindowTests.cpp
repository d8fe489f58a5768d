// A call in a real room through the real window on a private sound server: the user's lines on
// the microphone fed at its pace, the other side's on one long stream of the call's application,
// lines 2 to 4 s apart, the default speakers changed before the call; beside them music from
// another application, a fan on the microphone, a ringtone and notifications. The record made by
// the hub's whisper-tiny and the speaker models make run serves gives every line of the user to
// «Ты» and none of the other side's, as two speakers.

#include "RoomCall.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeakerFixture.h"
#include "WhisperFixture.h"
#include "WholeAppFixture.h"
#include "support/MonitorRecorder.h"
#include "support/PulseAudioFixture.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <iostream>
#include <set>

namespace sorvel::test {
namespace {

using Side = RoomCall::Side;

// Who the record gives each line of the call to.
struct Shares {
    int userLines = 0;
    // The user's lines of which the record holds some words (recognised at all).
    int userHeard = 0;
    int userAsYou = 0;
    int otherLines = 0;
    int otherAsYou = 0;
    // Words of the other side's lines found in turns of «Ты».
    int otherWordsAsYou = 0;
    // Per line: its words, those found, those of them in turns of «Ты».
    std::vector<int> words;
    std::vector<int> found;
    std::vector<int> asYou;
    std::set<int> voices;
    QString listed;

    [[nodiscard]] std::string told() const {
        return QStringLiteral("the user's lines as «Ты»: %1 of %2 (%3 recognised), the other side's as «Ты»: %4 of %5, "
                              "speakers %6\n%7")
            .arg(userAsYou).arg(userLines).arg(userHeard).arg(otherAsYou).arg(otherLines).arg(voices.size()).arg(listed)
            .toStdString();
    }
};

// Each line's words found in the record's, in order, beside another of its words found; a line
// is «Ты»'s when most of its words found sit in turns of «Ты». A line whose words are not found
// is nobody's: it was not recognised, which says nothing of whose it is.
Shares sharesOf(const RoomCall& call, const QJsonArray& turns) {
    Shares shares;
    QStringList written;
    std::vector<int> voiceOf;
    for (const QJsonValue& value : turns) {
        const QJsonObject turn = value.toObject();
        const int voice = turn.value(QStringLiteral("voiceID")).toInt();
        shares.voices.insert(voice);
        shares.listed += QStringLiteral("%1 %2 %3: %4\n")
                             .arg(turn.value(QStringLiteral("time")).toString())
                             .arg(voice)
                             .arg(turn.value(QStringLiteral("voiceName")).toString(), turn.value(QStringLiteral("text")).toString());
        for (const QString& word : normalisedWords(turn.value(QStringLiteral("text")).toString())) {
            written.append(word);
            voiceOf.push_back(voice);
        }
    }
    QStringList reference;
    std::vector<std::size_t> lineOf;
    for (std::size_t l = 0; l < call.lines.size(); ++l)
        for (const QString& word : normalisedWords(call.lines[l].text)) {
            reference.append(word);
            lineOf.push_back(l);
        }
    const Alignment alignment = align(reference, written);
    std::vector<int> found(call.lines.size());
    std::vector<int> asYou(call.lines.size());
    std::vector<int> wordsOf(call.lines.size());
    for (const std::size_t line : lineOf)
        ++wordsOf[line];
    // A word found next to another of its line found next to it: a lone word the recogniser
    // made up (an «I think we should do it» over the music) is no line's.
    const auto anchored = [&](std::size_t r) {
        const int at = alignment.matched[r];
        const auto beside = [&](std::size_t other, int expected) {
            return lineOf[other] == lineOf[r] && alignment.matched[other] == expected;
        };
        return wordsOf[lineOf[r]] == 1 || (r > 0 && beside(r - 1, at - 1)) ||
               (r + 1 < lineOf.size() && beside(r + 1, at + 1));
    };
    for (std::size_t r = 0; r < lineOf.size(); ++r) {
        if (alignment.matched[r] < 0 || !anchored(r)) continue;
        ++found[lineOf[r]];
        asYou[lineOf[r]] += voiceOf[std::size_t(alignment.matched[r])] == 0 ? 1 : 0;
    }
    for (std::size_t l = 0; l < call.lines.size(); ++l) {
        const bool you = found[l] > 0 && 2 * asYou[l] > found[l];
        shares.listed += QStringLiteral("%1's line «%2»: %3 of its words found, %4 of them «Ты»'s\n")
                             .arg(call.lines[l].side == Side::owner ? QStringLiteral("the user") : QStringLiteral("the other side"),
                                  call.lines[l].text)
                             .arg(found[l])
                             .arg(asYou[l]);
        if (call.lines[l].side != Side::owner) shares.otherWordsAsYou += asYou[l];
        if (call.lines[l].side == Side::owner) {
            ++shares.userLines;
            shares.userHeard += found[l] > 0 ? 1 : 0;
            shares.userAsYou += you ? 1 : 0;
        } else {
            ++shares.otherLines;
            shares.otherAsYou += you ? 1 : 0;
        }
    }
    shares.words = wordsOf;
    shares.found = found;
    shares.asYou = asYou;
    return shares;
}

class RoomCallWindowTest : public WholeAppTest {
protected:
    RoomCallWindowTest() {
        speakers.publish(diarizationModel, SpeakerMirror::archive({QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")},
                                                                  {}, QStringLiteral("model"), speakerFeaturesDirectory()));
        speakers.publish(voiceModel, SpeakerMirror::archive({QStringLiteral("embedding.onnx")}, {}, QStringLiteral("model"),
                                                           speakerFeaturesDirectory()));
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           whisperMirror.manifestURL().toString());
        defaults->setValue(QLatin1String(meetings::PyannoteMirror::manifestOverrideKey),
                           speakers.manifestURL(diarizationModel).toString());
        defaults->setValue(QStringLiteral("sorvel.proto.language"), QStringLiteral("Английский"));
        defaults->sync();
        // The speakers changed before the call, as headphones plugged in: the call plays there.
        pulse.loadNullSink({headphones, QStringLiteral("Наушники")});
        pulse.setDefaultSink(headphones);
    }

    // What plays beside the call's two voices.
    struct Room {
        RoomCall::Voices voices = RoomCall::Voices::real;
        bool music = false;
        bool fan = false;
        bool tones = false;
    };

    // The call from «Записать» to the stored record's lines.
    QJsonArray call(const Room& room) {
        const RoomCall& said = RoomCall::spokenBy(room.voices);
        ChildProcess app(installWithWorker(), {}, environment());
        app.start();
        AppDriver driver(socket);
        EXPECT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
        EXPECT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("modelStatus.meeting.ready")); },
                              std::chrono::seconds(120)))
            << journal().join('\n').toStdString();
        MonitorRecorder monitor(headphones + QStringLiteral(".monitor"));
        EXPECT_TRUE(monitor.waitUntilSteady());
        if (!record(driver, 0)) {
            ADD_FAILURE() << "the call did not start\n" << journal().join('\n').toStdString();
            return {};
        }
        const auto started = std::chrono::steady_clock::now();
        pulse.feedFile(room.fan ? said.microphoneWithFan : said.microphone);
        const auto otherSide = pulse.play(said.otherSide, {}, {QStringLiteral("application.name=Браузер"),
                                                               QStringLiteral("application.process.binary=browser")});
        std::unique_ptr<ChildProcess> music;
        if (room.music)
            music = pulse.play(said.music, {}, {QStringLiteral("application.name=Музыка"),
                                                QStringLiteral("application.process.binary=player")});
        std::unique_ptr<ChildProcess> ringing;
        if (room.tones) ringing = pulse.play(said.ringtone, {}, {QStringLiteral("application.process.binary=messenger")});
        // One notification where nobody speaks, one under the user's second line.
        std::vector<double> chimes;
        if (room.tones) {
            const auto [from, to] = said.widestPause();
            chimes = {(from + to) / 2 - 0.25};
            int owners = 0;
            for (const RoomCall::Line& line : said.lines)
                if (line.side == Side::owner && ++owners == 2) chimes.push_back(line.start + 0.6);
        }
        std::vector<std::unique_ptr<ChildProcess>> chiming;
        const bool ran = waitUntil(
            [&] {
                const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                if (chiming.size() < chimes.size() && now >= chimes[chiming.size()])
                    chiming.push_back(pulse.play(said.notification, {},
                                                 {QStringLiteral("application.process.binary=messenger")}));
                return driver.property(QStringLiteral("RecordingState"), QStringLiteral("seconds")).toDouble() >=
                       said.seconds + 1;
            },
            std::chrono::seconds(qint64(said.seconds) + 40));
        EXPECT_TRUE(ran);
        EXPECT_EQ(chiming.size(), chimes.size());
        driver.click(QStringLiteral("recordingScreen.stop"));
        EXPECT_TRUE(driver.waitForProperty(QStringLiteral("processingScreen.status"), QStringLiteral("text"),
                                           "РАСШИФРОВКА ГОТОВА", std::chrono::seconds(300)))
            << journal().join('\n').toStdString();
        const int produced = driver.property(QStringLiteral("ProcessingState"), QStringLiteral("producedItem")).toInt();
        driver.quit();
        EXPECT_TRUE(app.process().waitForFinished(20000));
        const QJsonObject library = QJsonDocument::fromJson(readBytes(storage::SorvelStorage::current().dataDirectory() +
                                                                      QStringLiteral("/proto-library.json")))
                                        .object();
        for (const QJsonValue& item : library.value(QStringLiteral("items")).toArray())
            if (item.toObject().value(QStringLiteral("id")).toInt() == produced)
                return item.toObject().value(QStringLiteral("turns")).toArray();
        ADD_FAILURE() << "no record " << produced << "\n" << journal().join('\n').toStdString();
        return {};
    }

    void expectEveryLineWithItsSide(const Room& room) {
        const Shares shares = sharesOf(RoomCall::spokenBy(room.voices), call(room));
        std::cout << shares.told();
        // whisper-tiny loses a line or two under the music; every line it heard is judged.
        EXPECT_GE(shares.userHeard, shares.userLines - 2) << "recognised";
        EXPECT_EQ(shares.userAsYou, shares.userHeard);
        EXPECT_EQ(shares.otherAsYou, 0);
        EXPECT_EQ(shares.voices.size(), 2u) << "speakers";
        EXPECT_EQ(shares.voices.count(0), 1u) << "«Ты» among them";
    }

    const QString headphones = QStringLiteral("sorvel_headphones");
    PulseAudioFixture pulse;
    WhisperMirror whisperMirror{realModel(QStringLiteral("whisper-tiny-int8"))};
    SpeakerMirror speakers;
};

// Fault mended: a line of the user's that began 2 to 4 s after the other side's went into her
// turn, and a short line of hers into the user's: a span that joined a line of each was judged by
// its mean levels, whole.
TEST_F(RoomCallWindowTest, EveryLineOfTheUserIsTheirsAndNoneOfTheOtherSides) {
    expectEveryLineWithItsSide({.voices = RoomCall::Voices::real});
}

// Fault mended: music from another application under the other side's lines made the call one
// voice, the user's lines inside her turn: no span was louder on the microphone by 6 dB.
TEST_F(RoomCallWindowTest, MusicFromAnotherApplicationLeavesTwoSpeakersEachWithTheirLines) {
    expectEveryLineWithItsSide({.music = true});
}

// Fault mended: with a fan's steady noise on the microphone, the ringtone became a turn of «Ты»
// and a notification where nobody spoke opened one: a fixed level heard the fan as a voice.
TEST_F(RoomCallWindowTest, AFanOnTheMicrophoneLeavesTheRingtoneAndNotificationsNobodys) {
    expectEveryLineWithItsSide({.fan = true, .tones = true});
}

// Fault mended: a line of the user's said over the middle of the other side's, with her voice
// leaking from the speakers into the microphone, was cut word by word between the two in the mix
// and lost its words; her first words went to «Ты». Each side is now decoded from its own track.
TEST_F(RoomCallWindowTest, ALineSaidOverTheOtherSidesStaysWholeWithTheUser) {
    const RoomCall& said = RoomCall::spokenBy(RoomCall::Voices::overlapping);
    const Shares shares = sharesOf(said, call({.voices = RoomCall::Voices::overlapping}));
    std::cout << shares.told();
    std::size_t overlapped = 0;
    for (std::size_t l = 1; l < said.lines.size(); ++l)
        if (said.lines[l].side == Side::owner && said.lines[l].start < said.lines[l - 1].end) overlapped = l;
    ASSERT_GT(overlapped, 0u);
    // Kept whole: whisper-tiny writes it «Perfect. Then we need again on Thursday at 10» with nobody
    // over it too (the plain call's case), two of its words its own.
    EXPECT_GE(shares.found[overlapped], shares.words[overlapped] - 2) << "the overlapped line's words found";
    EXPECT_EQ(shares.asYou[overlapped], shares.found[overlapped]) << "the overlapped line's words as «Ты»";
    // And the line it was said over is hers to the end.
    EXPECT_GE(shares.found[overlapped - 1], shares.words[overlapped - 1] - 1) << "her line under it";
    EXPECT_EQ(shares.userAsYou, shares.userHeard);
    EXPECT_EQ(shares.otherWordsAsYou, 0) << "words of hers as «Ты»";
    EXPECT_EQ(shares.voices.count(0), 1u) << "«Ты» among them";
}

} // namespace
} // namespace sorvel::test
