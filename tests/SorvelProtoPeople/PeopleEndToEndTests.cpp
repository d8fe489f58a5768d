/*
 * Drives speaker naming from end to end: records of two voices go in, one voice is named by hand
 * and learnt as a print, and an automatic pass must then recognise it in another record. Model
 * archives come from a mirror owned by the fixture, found through manifest overrides in the user
 * defaults. The steps share the stores behind People, Voiceprints and Library, so their order
 * matters: name, learn, add the next record, then run the pass. Results are checked in those
 * stores, in the guest messages the base fixture collects and, in the first test, in the written
 * files.
 */
#include "PeopleFixture.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelProto/People/SpeakerAuto.h"
#include "SorvelProto/People/VoiceModelMirror.h"
#include "SorvelProto/Processing/Diarization.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SpeakerFixture.h"

#include <QDir>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sndfile.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using test::PeopleTest;
using test::readBytes;

// Fractions of a second are cut off and minutes never roll over into hours: 75.9 gives "1:15" and
// 3700 gives "61:40".
QString clock(double seconds) {
    const int whole = int(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

class PeopleEndToEndTest : public PeopleTest {
protected:
    // The base constructor has already reopened the shared stores, and the mirror member exists
    // before this body runs. The override has to be in place before a test first needs the voice
    // model.
    PeopleEndToEndTest() {
        mirror.publish(test::voiceModel, test::SpeakerMirror::archive({QStringLiteral("embedding.onnx")}, {},
                                                                       QStringLiteral("campplus")));
        UserDefaults::standard()->setValue(QLatin1String(VoiceModelMirror::manifestOverrideKey),
                                           mirror.manifestURL(test::voiceModel).toString());
    }
    // The two espeak-ng voices as 100 and 101, with their automatic labels.
    int twoVoices(const QString& title, const test::TwoVoiceRecording& recording = test::TwoVoiceRecording::get()) {
        std::vector<Line> lines;
        for (const auto& turn : recording.turns) {
            const int id = 100 + turn.voice;
            lines.push_back({voice(id, QStringLiteral("Собеседник %1").arg(turn.voice + 1)), clock(turn.start),
                             QStringLiteral("реплика")});
        }
        // The real recording's path goes in, because addRecord writes placeholder bytes when no
        // file exists at the path, and those hold no voice to learn from.
        return addRecord(title, lines, recording.path);
    }
    test::SpeakerMirror mirror;
};

TEST_F(PeopleEndToEndTest, ANamedVoiceIsRecognisedInTheNextRecordAndEverythingReloads) {
    const int first = twoVoices(QStringLiteral("Первая"));
    People::shared().name(voice(100, QStringLiteral("Собеседник 1")), first, QStringLiteral("Анна"));
    const Person anna = People::shared().list().at(0);
    // Library takes the voice first and the record second, while learn and candidates take the
    // record first. Both are plain ints, so a swapped pair still compiles.
    EXPECT_EQ(Library::shared().speakerPerson(100, first), anna.id);
    const auto learnt = test::runTask(Voiceprints::shared().learn(first, 100, anna), std::chrono::seconds(120));
    // These are fatal checks because the vector and the clip name are dereferenced further down.
    ASSERT_TRUE(learnt);
    ASSERT_TRUE(learnt->clip);
    ASSERT_EQ(learnt->vector.size(), 192u);

    const int second = twoVoices(QStringLiteral("Вторая"));
    test::runTask(SpeakerAuto::pass(second, QStringLiteral("Вторая")), std::chrono::seconds(120));
    EXPECT_EQ(Library::shared().speakerPerson(100, second), anna.id);
    EXPECT_FALSE(Library::shared().speakerPerson(101, second));
    // Comparing the whole list also catches a second message, or one about the voice that has no
    // print.
    EXPECT_EQ(guests, QStringList{"Спикеры: Вторая | узнал: Анна"});
    EXPECT_TRUE(Library::shared().turns(second).first().voice.name == QStringLiteral("Анна"));

    // The files as written.
    const auto people = nlohmann::json::parse(dataBytes(People::fileName).toStdString());
    EXPECT_EQ(people["list"][0]["id"], json::uuidText(anna.id).toStdString());
    EXPECT_EQ(people["hidden"], nlohmann::json::array());
    const auto prints = nlohmann::json::parse(dataBytes(Voiceprints::fileName).toStdString());
    // Two records now carry Anna's name, yet one print is expected, and it still points at the
    // first record: the automatic pass must not add its own.
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0]["person"], json::uuidText(anna.id).toStdString());
    EXPECT_EQ(prints[0]["fromItem"], first);
    EXPECT_EQ(prints[0]["vector"].size(), 192u);
    EXPECT_GT(prints[0]["seconds"].get<double>(), 3.0);
    const QString clip = dataFile(QStringLiteral("Voices/") + *learnt->clip);
    // libsndfile wants the format field zeroed before a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(clip.toUtf8().constData(), SFM_READ, &info);
    ASSERT_TRUE(file);
    sf_close(file);
    // The format packs container and sample encoding into one integer, so each is masked out
    // before comparing.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_CAF);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 16000);
    // At 16000 samples a second, this asks for more than one second of sound.
    EXPECT_GT(info.frames, 16000);

    // A relaunch reads it all back.
    People peopleAgain;
    // Separate instances, not the shared ones, so what they hold has to come from the files rather
    // than from memory.
    Voiceprints printsAgain;
    EXPECT_EQ(peopleAgain.list(), People::shared().list());
    ASSERT_EQ(printsAgain.prints().size(), 1u);
    EXPECT_EQ(printsAgain.prints()[0].vector, Voiceprints::shared().prints()[0].vector);
    // Compared in whole seconds, so a fraction lost in storage does not matter, whereas the vector
    // above must come back exactly equal.
    EXPECT_EQ(printsAgain.prints()[0].updated.toSecsSinceEpoch(),
              Voiceprints::shared().prints()[0].updated.toSecsSinceEpoch());
    EXPECT_EQ(printsAgain.prints()[0].clip, learnt->clip);

    // Learning from named voices finds nothing new: the person already has this record's print.
    newJournal();
    test::runTask(Voiceprints::shared().learnFromNamed(), std::chrono::seconds(120));
    EXPECT_FALSE(Voiceprints::shared().busy());
}

// A ten-minute file of the two voices, as an import brings it (no tracks, no call), through the
// models make run serves: the diarizer and the transcript's attribution give exactly two speakers,
// every phrase its own voice's across short turns and long pauses, and the naming after
// processing names the voice that has a print and leaves the other its number.
TEST_F(PeopleEndToEndTest, ATenMinuteFileOfTwoVoicesIsTwoSpeakersAndTheOneWithAPrintIsNamed) {
    const QString features = test::speakerFeaturesDirectory();
    mirror.publish(test::diarizationModel,
                   test::SpeakerMirror::archive({QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")},
                                                {}, QStringLiteral("model"), features));
    mirror.publish(test::voiceModel,
                   test::SpeakerMirror::archive({QStringLiteral("embedding.onnx")}, {}, QStringLiteral("campplus"), features));
    // Only the diarization override is set here; the voice model's was set in the constructor.
    UserDefaults::standard()->setValue(QLatin1String(meetings::PyannoteMirror::manifestOverrideKey),
                                       mirror.manifestURL(test::diarizationModel).toString());

    // Her print, from another recording: the second voice, named by hand.
    const int earlier = twoVoices(QStringLiteral("Раньше"), test::TwoVoiceRecording::another());
    People::shared().name(voice(101, QStringLiteral("Собеседник 2")), earlier, QStringLiteral("Анна"));
    const Person anna = People::shared().list().at(0);
    ASSERT_TRUE(test::runTask(Voiceprints::shared().learn(earlier, 101, anna), std::chrono::seconds(120)));

    // A transcript of one segment a phrase, at the phrase's place.
    const auto& recording = test::TwoVoiceRecording::conversation(600);
    whisper::TranscriptionResult transcription;
    for (std::size_t i = 0; i < recording.turns.size(); ++i) {
        const auto& phrase = recording.turns[i];
        // The index in the text is the phrase's identity: it survives several segments being
        // joined into one turn and is read back below.
        transcription.segments.push_back({qint64(i), phrase.start, phrase.end, QStringLiteral("фраза %1.").arg(i)});
        transcription.text += transcription.segments.back().text + QLatin1Char(' ');
    }
    auto separating = Diarization::separate(recording.path, std::nullopt, {});
    const Diarization::Separated separated = test::runTask(std::move(separating), std::chrono::seconds(600));
    const QList<Turn> turns = Diarization::attribute(separated, transcription);

    // The voice of each phrase, found by its number in the lines' texts.
    std::map<std::size_t, int> voiceOfPhrase;
    std::vector<Line> lines;
    for (const Turn& turn : turns) {
        const QStringList words = turn.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // One turn may hold several phrases: "фраза 7. фраза 8." yields 7 and 8, with chopped(1)
        // dropping the full stop. The signed bound w + 1 < size keeps the look-ahead inside the
        // list and skips an empty turn.
        for (qsizetype w = 0; w + 1 < words.size(); ++w)
            if (words[w] == QStringLiteral("фраза")) voiceOfPhrase[std::size_t(words[w + 1].chopped(1).toInt())] = turn.voice.id;
        lines.push_back({turn.voice, turn.time, turn.text});
    }
    // A phrase lost in attribution would leave the map short.
    ASSERT_EQ(voiceOfPhrase.size(), recording.turns.size());
    // Keyed by the recording's true voice, with the ids the diarizer gave it. A single misplaced
    // phrase adds a second id to a set and fails the comparison.
    std::map<int, std::set<int>> voicesOfSpeaker;
    for (const auto& [phrase, voiceID] : voiceOfPhrase)
        voicesOfSpeaker[recording.turns[phrase].voice].insert(voiceID);
    EXPECT_EQ(voicesOfSpeaker[0], std::set<int>{100}) << "the first voice to speak is one speaker";
    EXPECT_EQ(voicesOfSpeaker[1], std::set<int>{101}) << "the other voice is one other speaker";

    const int item = addRecord(QStringLiteral("Долгая"), lines, recording.path);
    test::runTask(SpeakerAuto::pass(item, QStringLiteral("Долгая")), std::chrono::seconds(120));
    EXPECT_EQ(Library::shared().speakerPerson(101, item), anna.id);
    EXPECT_FALSE(Library::shared().speakerPerson(100, item));
    // Naming must link the voice to a person without merging or renumbering the speakers in the
    // turns.
    std::set<int> speaking;
    for (const Turn& turn : Library::shared().turns(item))
        speaking.insert(turn.voice.id);
    EXPECT_EQ(speaking, (std::set<int>{100, 101}));
    EXPECT_EQ(guests, QStringList{"Спикеры: Долгая | узнал: Анна"});

    // The naming stands clear of its line: her voice scores well above the sure score, the other
    // voice far below it.
    const auto scoreOf = [&](int voiceID) {
        const std::vector<Voiceprints::Match> matches =
            test::runTask(Voiceprints::shared().candidates(item, voiceID), std::chrono::seconds(120));
        for (const Voiceprints::Match& match : matches)
            if (match.person.id == anna.id) return match.score;
        // A person absent from the candidates counts as a score of zero.
        return 0.0;
    };
    const double hers = scoreOf(101);
    const double other = scoreOf(100);
    std::cout << "Анна's print scores " << hers << " on her voice and " << other << " on the other" << std::endl;
    // Together the two margins demand a gap of more than 0.35 between the scores, so a small drift
    // in the models shows up here before it changes who gets named.
    EXPECT_GT(hers, Voiceprints::sureScore + 0.05);
    EXPECT_LT(other, Voiceprints::sureScore - 0.3);
}

} // namespace
