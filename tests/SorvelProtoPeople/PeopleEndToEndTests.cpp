#include "PeopleFixture.h"
#include "SorvelProto/People/SpeakerAuto.h"
#include "SorvelProto/People/VoiceModelMirror.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/UserDefaults.h"
#include "SpeakerFixture.h"

#include <QDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using test::PeopleTest;
using test::readBytes;

QString clock(double seconds) {
    const int whole = int(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

class PeopleEndToEndTest : public PeopleTest {
protected:
    PeopleEndToEndTest() {
        mirror.publish(test::voiceModel, test::SpeakerMirror::archive({QStringLiteral("embedding.onnx")}, {},
                                                                       QStringLiteral("campplus")));
        UserDefaults::standard()->setValue(QLatin1String(VoiceModelMirror::manifestOverrideKey),
                                           mirror.manifestURL(test::voiceModel).toString());
    }
    // The two espeak-ng voices as 100 and 101, with their automatic labels.
    int twoVoices(const QString& title) {
        const auto& recording = test::TwoVoiceRecording::get();
        std::vector<Line> lines;
        for (const auto& turn : recording.turns) {
            const int id = 100 + turn.voice;
            lines.push_back({voice(id, QStringLiteral("Собеседник %1").arg(turn.voice + 1)), clock(turn.start),
                             QStringLiteral("реплика")});
        }
        return addRecord(title, lines, recording.path);
    }
    test::SpeakerMirror mirror;
};

TEST_F(PeopleEndToEndTest, ANamedVoiceIsRecognisedInTheNextRecordAndEverythingReloads) {
    const int first = twoVoices(QStringLiteral("Первая"));
    People::shared().name(voice(100, QStringLiteral("Собеседник 1")), first, QStringLiteral("Анна"));
    const Person anna = People::shared().list().at(0);
    EXPECT_EQ(Library::shared().speakerPerson(100, first), anna.id);
    const auto learnt = test::runTask(Voiceprints::shared().learn(first, 100, anna), std::chrono::seconds(120));
    ASSERT_TRUE(learnt);
    ASSERT_TRUE(learnt->clip);
    ASSERT_EQ(learnt->vector.size(), 192u);

    const int second = twoVoices(QStringLiteral("Вторая"));
    test::runTask(SpeakerAuto::pass(second, QStringLiteral("Вторая")), std::chrono::seconds(120));
    EXPECT_EQ(Library::shared().speakerPerson(100, second), anna.id);
    EXPECT_FALSE(Library::shared().speakerPerson(101, second));
    EXPECT_EQ(guests, QStringList{"Спикеры: Вторая | узнал: Анна"});
    EXPECT_TRUE(Library::shared().turns(second).first().voice.name == QStringLiteral("Анна"));

    // The files as written.
    const auto people = nlohmann::json::parse(dataBytes(People::fileName).toStdString());
    EXPECT_EQ(people["list"][0]["id"], json::uuidText(anna.id).toStdString());
    EXPECT_EQ(people["hidden"], nlohmann::json::array());
    const auto prints = nlohmann::json::parse(dataBytes(Voiceprints::fileName).toStdString());
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0]["person"], json::uuidText(anna.id).toStdString());
    EXPECT_EQ(prints[0]["fromItem"], first);
    EXPECT_EQ(prints[0]["vector"].size(), 192u);
    EXPECT_GT(prints[0]["seconds"].get<double>(), 3.0);
    const QString clip = dataFile(QStringLiteral("Voices/") + *learnt->clip);
    SF_INFO info{};
    SNDFILE* file = sf_open(clip.toUtf8().constData(), SFM_READ, &info);
    ASSERT_TRUE(file);
    sf_close(file);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_CAF);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 16000);
    EXPECT_GT(info.frames, 16000);

    // A relaunch reads it all back.
    People peopleAgain;
    Voiceprints printsAgain;
    EXPECT_EQ(peopleAgain.list(), People::shared().list());
    ASSERT_EQ(printsAgain.prints().size(), 1u);
    EXPECT_EQ(printsAgain.prints()[0].vector, Voiceprints::shared().prints()[0].vector);
    EXPECT_EQ(printsAgain.prints()[0].updated.toSecsSinceEpoch(),
              Voiceprints::shared().prints()[0].updated.toSecsSinceEpoch());
    EXPECT_EQ(printsAgain.prints()[0].clip, learnt->clip);

    // Learning from named voices finds nothing new: the person already has this record's print.
    newJournal();
    test::runTask(Voiceprints::shared().learnFromNamed(), std::chrono::seconds(120));
    EXPECT_FALSE(Voiceprints::shared().busy());
}

} // namespace
