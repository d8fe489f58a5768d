/*
 * Checks how a voice gets a person's name from the angle between its measured vector and the
 * prints stored for people, first one record at a time and then in a bulk run. Tests seed prints
 * and ready-made measurements, so scores are chosen cosines and no audio is listened to. They then
 * call the shared Voiceprints, SpeakerAuto or VoiceRecognition objects and look at the library,
 * the journal and the notices. Reading the journal also empties it, so it is read once after
 * seeding and again after the step under test. The bulk tests have to turn the event loop, because
 * a run finishes only there.
 */
#include "PeopleFixture.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/People/PeopleHooks.h"
#include "SorvelProto/People/SpeakerAuto.h"
#include "SorvelProto/People/VoiceRecognition.h"

#include <gtest/gtest.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using test::PeopleTest;
using test::readBytes;

class VoiceDecisionTest : public PeopleTest {
protected:
    // One record with two unnamed voices, 100 and 101, the first speaking first.
    int twoVoiceRecord() {
        // Voice 100 comes back at 0:20, so the record has three turns but two voices. Both carry
        // placeholder names, which is what leaves them open to being named.
        return addRecord(QStringLiteral("Встреча"), {{voice(100, QStringLiteral("Собеседник 1")), QStringLiteral("0:00")},
                                                     {voice(101, QStringLiteral("Собеседник 2")), QStringLiteral("0:10")},
                                                     {voice(100, QStringLiteral("Собеседник 1")), QStringLiteral("0:20")}});
    }
    std::optional<Voiceprints::Match> guess(int item, int voice) {
        // The guess is a coroutine task; runTask drives it to its end, so tests can use the result
        // as a plain value.
        return test::runTask(Voiceprints::shared().guess(item, voice));
    }
};

// Scores are cosines of unit vectors: a voice along axis 0 against prints at chosen angles.
TEST_F(VoiceDecisionTest, GuessNamesOnlyASureMatchWithALead) {
    struct Case {
        const char* what;
        double best;
        std::optional<double> second;
        bool named;
        QStringList lines;
    };
    // The bar for the best score includes its edge: 0.85 is named, 0.84 is not. The lead counts as
    // well: 0.91 against 0.62 leaves 0.29 and is named, 0.91 against 0.89 leaves 0.02 and is
    // refused with a second journal line. A score under the bar is refused with the measurement
    // line alone. With no second person the journal shows 0.0.
    const std::vector<Case> cases{
        {"clear lead", 0.91, 0.62, true, {"состояние · голоса: ближе всего «Анна» 0.91, следующий 0.62"}},
        {"two close", 0.91, 0.89, false,
         {"состояние · голоса: ближе всего «Анна» 0.91, следующий 0.89",
          "состояние · голоса: молчу - два голоса рядом, уверенности нет"}},
        {"not sure", 0.84, std::nullopt, false, {"состояние · голоса: ближе всего «Анна» 0.84, следующий 0.0"}},
        {"alone and sure", 0.86, std::nullopt, true, {"состояние · голоса: ближе всего «Анна» 0.86, следующий 0.0"}},
        {"at the edge", 0.85, std::nullopt, true, {"состояние · голоса: ближе всего «Анна» 0.85, следующий 0.0"}},
    };
    const int item = twoVoiceRecord();
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    const Person boris = People::shared().add(QStringLiteral("Борис"));
    // Each case takes a fresh id, 201 to 205, so a measurement or mark from an earlier case cannot
    // bear on it. None of these ids speaks in the record; the seeded measurement is enough for a
    // guess.
    int voiceID = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The people stay from case to case but their prints must not, or Boris's 0.62 from the
        // first case would still be there in the cases that expect no second person.
        Voiceprints::shared().setPrints({});
        // Anna's prints: one weaker, one at the best score; Boris at the second.
        seedPrint(anna, 1, toward(0, 1, (c.best - 0.1)));
        // A person scores by the closest print, not by an average: with prints at 0.81 and 0.91
        // the expected score is 0.91, where a mean would give 0.86 and still pass the bar.
        seedPrint(anna, 2, toward(0, 1, c.best));
        if (c.second) seedPrint(boris, 1, toward(0, 2, *c.second));
        seedKnown(item, ++voiceID, axis(0));
        newJournal();
        const auto found = guess(item, voiceID);
        EXPECT_EQ(found.has_value(), c.named);
        if (found) {
            EXPECT_EQ(found->person, anna);
            EXPECT_NEAR(found->score, c.best, 1e-6);
        }
        EXPECT_EQ(newJournal(), c.lines);
    }
}

TEST_F(VoiceDecisionTest, AMixedVoiceIsMarkedByGuessButNotByCandidates) {
    const int item = twoVoiceRecord();
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    seedPrint(anna, 1, axis(0));
    // The last argument is the purity of the voice's lines. The vector itself matches Anna
    // perfectly, so only the 0.69 can be the reason for a refusal.
    seedKnown(item, 100, axis(0), 0.69);
    newJournal();

    // Candidates are asked first because guess leaves a mark behind. They too give nothing for a
    // mixed voice, but set no mark and write no line.
    EXPECT_TRUE(test::runTask(Voiceprints::shared().candidates(item, 100)).empty());
    EXPECT_FALSE(Voiceprints::shared().isMessy(item, 100));
    EXPECT_TRUE(newJournal().isEmpty());

    EXPECT_FALSE(guess(item, 100));
    EXPECT_TRUE(Voiceprints::shared().isMessy(item, 100));
    // The refusal is the only line: purity is judged before any closest match is reported.
    EXPECT_EQ(newJournal(), QStringList{"состояние · голоса: молчу - в этих репликах не один голос (плотность 0.69)"});

    // Purity exactly at the edge is matched and clears the mark.
    seedKnown(item, 100, axis(0), 0.7);
    EXPECT_TRUE(guess(item, 100));
    EXPECT_FALSE(Voiceprints::shared().isMessy(item, 100));
}

TEST_F(VoiceDecisionTest, CandidatesFloorAtZeroAndLeaveOutForgottenPeople) {
    const int item = twoVoiceRecord();
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    const Person boris = People::shared().add(QStringLiteral("Борис"));
    seedPrint(anna, 1, toward(0, 1, 0.80));
    seedPrint(anna, 2, toward(0, 1, 0.91));
    // Still a unit vector, but pointing the other way, so its cosine with the voice is -1. Boris
    // must stay in the list with a score of 0 instead of a negative one.
    std::vector<float> opposite = axis(0);
    opposite[0] = -1;
    seedPrint(boris, 1, opposite);
    // This person was never added to People. The print matches the voice exactly, so it would head
    // the list at 1.0 if prints without a known person were let through.
    seedPrint(Person{QUuid::createUuid(), QStringLiteral("Никто"), {}}, 1, axis(0));
    seedKnown(item, 100, axis(0));

    const auto matches = test::runTask(Voiceprints::shared().candidates(item, 100));
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].person, anna);
    EXPECT_NEAR(matches[0].score, 0.91, 1e-6);
    EXPECT_EQ(matches[1].person, boris);
    EXPECT_EQ(matches[1].score, 0.0);
}

TEST_F(VoiceDecisionTest, NoPrintsMeansNoMeasuringAtAll) {
    const int item = twoVoiceRecord();
    newJournal();
    // Neither a print nor a measurement is seeded here. Both calls come back empty without a
    // journal line, not even the one about the closest match.
    EXPECT_FALSE(guess(item, 100));
    EXPECT_TRUE(test::runTask(Voiceprints::shared().candidates(item, 100)).empty());
    EXPECT_TRUE(newJournal().isEmpty());
}

// The voices speaking in a record, in the order they first speak.
std::vector<int> voicesOf(int item) {
    // A vector with a linear search keeps the speaking order, which a set would lose. Turns of
    // 100, 101, 100 give 100, 101.
    std::vector<int> voices;
    for (const Turn& turn : Library::shared().turns(item))
        if (std::find(voices.begin(), voices.end(), turn.voice.id) == voices.end()) voices.push_back(turn.voice.id);
    return voices;
}

// One voice the diarizer cut in two: both pieces match one person, and both become that person,
// one speaker.
TEST_F(VoiceDecisionTest, AutomaticNamingMergesTheVoicesThatMatchOnePerson) {
    const int item = twoVoiceRecord();
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    seedPrint(anna, 1, axis(0));
    seedKnown(item, 100, toward(0, 1, 0.88));
    // Both voices pass the bar, and this one scores higher, 0.91 against 0.88. It is named first
    // and takes in voice 100, even though 100 speaks first in the record.
    seedKnown(item, 101, toward(0, 2, 0.91));
    newJournal();

    test::runTask(SpeakerAuto::pass(item, QStringLiteral("Встреча")));

    EXPECT_EQ(voicesOf(item), std::vector<int>{101});
    EXPECT_EQ(Library::shared().speakerPerson(101, item), anna.id);
    const QStringList lines = newJournal();
    EXPECT_TRUE(lines.contains("действие · голоса: назвал сам - «Анна», сходство 0.91")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("состояние · голоса: «Анна» уже есть в этой записи - слил с ним ещё один голос, сходство 0.88"))
        << lines.join('\n').toStdString();
    // Two voices matched, but after the merge they are one speaker, so the notice names Anna once.
    EXPECT_EQ(guests, QStringList{"Спикеры: Встреча | узнал: Анна"});
}

TEST_F(VoiceDecisionTest, AutomaticNamingTiesGoToTheEarlierVoiceAndAVoiceOfABoundPersonJoinsHer) {
    const int item = twoVoiceRecord();
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    const Person boris = People::shared().add(QStringLiteral("Борис"));
    seedPrint(anna, 1, axis(0));
    seedPrint(boris, 1, axis(3));
    seedKnown(item, 100, axis(0));
    // Both voices score 1.0 for Anna, so the score cannot choose between them and the one that
    // speaks first, 100, is kept.
    seedKnown(item, 101, axis(0));
    test::runTask(SpeakerAuto::pass(item, QStringLiteral("Встреча")));
    EXPECT_EQ(voicesOf(item), std::vector<int>{100});
    EXPECT_EQ(Library::shared().speakerPerson(100, item), anna.id);

    // A person the record names already (by hand, or from the call) takes a voice her prints
    // match too; nobody new is named, so no notice.
    const int second = twoVoiceRecord();
    // Voice 101 is bound to Anna before the pass and has no measurement. Voice 100 matches her and
    // is merged into 101: an existing binding outweighs speaking order.
    Library::shared().setSpeaker(anna.id, 101, second);
    seedKnown(second, 100, axis(0));
    // The first pass posted a notice; without this the check for silence below would see it.
    guests.clear();
    test::runTask(SpeakerAuto::pass(second, QStringLiteral("Вторая")));
    EXPECT_EQ(voicesOf(second), std::vector<int>{101});
    EXPECT_TRUE(guests.isEmpty());
}

// A batch of imports tells its records once: its pass names the voices and posts nothing.
TEST_F(VoiceDecisionTest, APassOfABatchNamesTheVoicesWithoutItsNotice) {
    const int item = twoVoiceRecord();
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    seedPrint(anna, 1, axis(0));
    seedKnown(item, 100, axis(0));
    // The last argument turns off only the notice; the naming itself goes on as usual.
    test::runTask(SpeakerAuto::pass(item, QStringLiteral("Встреча"), false));
    EXPECT_EQ(Library::shared().speakerPerson(100, item), anna.id);
    EXPECT_TRUE(guests.isEmpty()) << guests.join('\n').toStdString();
}

TEST_F(VoiceDecisionTest, TheCallLineLeadsTheGuestNotice) {
    const int item = twoVoiceRecord();
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    const Person boris = People::shared().add(QStringLiteral("Борис"));
    seedPrint(anna, 1, axis(0));
    seedPrint(boris, 1, axis(1));
    // The rest of this vector lies along axis 2, away from Boris's axis 1, so he scores 0 here and
    // Anna leads clearly at 0.9.
    seedKnown(item, 100, toward(0, 2, 0.9));
    seedKnown(item, 101, axis(1));
    PeopleHooks::shared().callLayout = [](int) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("из звонка: Вера");
    };
    test::runTask(SpeakerAuto::pass(item, QStringLiteral("Встреча\nвторая строка")));
    // The call's line comes first, then the recognised names from the highest score down: Boris at
    // 1.0 before Anna at 0.9. Only the first line of the title is used.
    EXPECT_EQ(guests, QStringList{"Спикеры: Встреча | из звонка: Вера · узнал: Борис, Анна"});
}

TEST_F(VoiceDecisionTest, SpeakerHealFindsTheTurnWithinTwoSeconds) {
    const int item = addRecord(QStringLiteral("Два"), {{voice(100, QStringLiteral("Первый")), QStringLiteral("0:10")},
                                                        {voice(101, QStringLiteral("Второй")), QStringLiteral("0:14")}});
    // Second 12 is exactly two seconds from both turns, so the limit is inclusive and a tie goes
    // to the earlier turn. At 12.5 the first turn is 2.5 away and the second 1.5. At 20 the
    // nearest is 6 away, so there is no name.
    EXPECT_EQ(SpeakerHeal::nameInRecord(item, 12), QStringLiteral("Первый"));
    EXPECT_EQ(SpeakerHeal::nameInRecord(item, 12.5), QStringLiteral("Второй"));
    EXPECT_EQ(SpeakerHeal::nameInRecord(item, 20), std::nullopt);
    EXPECT_EQ(SpeakerHeal::nameInRecord(4242, 0), std::nullopt);
}

TEST_F(VoiceDecisionTest, StaleMeasurementsGoWhenARecordsLinesAreReplaced) {
    const int item = twoVoiceRecord();
    const int other = twoVoiceRecord();
    seedKnown(item, 100, axis(0));
    // The same voice id in another record: measurements are keyed by record and voice together,
    // and only those of the replaced record may go.
    seedKnown(other, 100, axis(0));
    // Marks voice 101 as mixed, to show that the mark goes along with the measurements.
    Voiceprints::shared().note(true, item, 101);
    // The undo of a replaced transcript puts other lines back.
    LibraryHooks::shared().linesReplaced(item);
    EXPECT_FALSE(Voiceprints::shared().known().contains(People::voiceKey(item, 100)));
    EXPECT_FALSE(Voiceprints::shared().isMessy(item, 101));
    EXPECT_TRUE(Voiceprints::shared().known().contains(People::voiceKey(other, 100)));
}

// ---- Bulk recognition ----

class BulkRecognitionTest : public VoiceDecisionTest {
protected:
    void runToEnd() {
        VoiceRecognition::shared().run();
        // A failed ASSERT leaves only this helper, not the test that called it, so a run that
        // times out shows up in the caller's checks too.
        ASSERT_TRUE(test::waitUntil([] { return !VoiceRecognition::shared().running(); }, std::chrono::seconds(10)));
        // Gives work still queued when running turns false, such as the notice and the sound, a
        // chance to arrive.
        test::spin(std::chrono::milliseconds(20));
    }
};

TEST_F(BulkRecognitionTest, NamesSureVoicesAndKeepsGuessesForLikelyOnes) {
    const int item = twoVoiceRecord();
    const int other = addRecord(QStringLiteral("Другая"), {{voice(100, QStringLiteral("Собеседник 1")), QStringLiteral("0:00")},
                                                            {voice(101, QStringLiteral("Собеседник 2")), QStringLiteral("0:10")},
                                                            {voice(102, QStringLiteral("Собеседник 3")), QStringLiteral("0:20")}});
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    const Person boris = People::shared().add(QStringLiteral("Борис"));
    seedPrint(anna, 7, axis(0));
    seedPrint(boris, 7, axis(1));
    seedKnown(item, 100, toward(0, 1, 0.9));
    // Second voice of the same record, also Anna: it joins her voice.
    seedKnown(item, 101, axis(0));
    // Just above 0.7 kept; just below dropped.
    seedKnown(other, 100, toward(0, 2, 0.7001));
    // The two scores sit 0.0001 either side of 0.7, clear of float rounding at the edge itself.
    seedKnown(other, 101, toward(0, 2, 0.6999));
    seedKnown(other, 102, axis(1));
    newJournal();

    runToEnd();

    // Voice 101 scores 1.0 and voice 100 only 0.9, yet 100 is the one kept. This differs from the
    // automatic pass, where the higher score decides which voice stays.
    EXPECT_EQ(voicesOf(item), std::vector<int>{100});
    EXPECT_EQ(Library::shared().speakerPerson(100, item), anna.id);
    EXPECT_FALSE(VoiceRecognition::shared().guess(item, 101));
    EXPECT_EQ(Library::shared().speakerPerson(102, other), boris.id);
    const auto kept = VoiceRecognition::shared().guess(other, 100);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->person, anna);
    EXPECT_FALSE(VoiceRecognition::shared().guess(other, 101));
    // Every voice looked at counts, two in one record and three in the other, including the one
    // that was dropped.
    EXPECT_EQ(VoiceRecognition::shared().done(), 5);
    EXPECT_EQ(VoiceRecognition::shared().progressLine(), QStringLiteral("слушаю 5 из 5"));
    // The voice that joined Anna's counts as recognised: 100 and 101 in the first record and 102
    // in the second make three. The one kept guess is voice 100 of the second.
    EXPECT_EQ(notices.last(), QStringLiteral("Узнал 3 голоса, похожих ещё 1"));
    EXPECT_EQ(balinks, 1);
    EXPECT_TRUE(VoiceRecognition::shared().finishedAt());
    const QStringList lines = newJournal();
    EXPECT_TRUE(lines.contains("действие · голоса: узнаю заново - безымянных 5"));
    EXPECT_TRUE(lines.contains("действие · голоса: узнал заново - «Анна» в «Встреча», сходство 0.9"));
    EXPECT_TRUE(lines.contains("действие · голоса: узнал заново - «Анна» в «Встреча», сходство 1.0"));
}

TEST_F(BulkRecognitionTest, TheLeadDecidesAtItsEdges) {
    struct Case {
        double best;
        double second;
        bool named;
    };
    // Both best scores are well over the bar, so only the lead differs: 0.06 is enough, 0.04 is
    // not.
    const std::vector<Case> cases{{0.90, 0.84, true}, {0.90, 0.86, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        const int item = addRecord(QStringLiteral("Запись %1").arg(c.second),
                                   {{voice(100, QStringLiteral("Собеседник 1")), QStringLiteral("0:00")}});
        // Prints from the first case would compete with those seeded below and change the lead.
        Voiceprints::shared().setPrints({});
        const Person anna = People::shared().add(QStringLiteral("Анна"));
        const Person boris = People::shared().add(QStringLiteral("Борис"));
        // The voice along axis 0; the prints at the two cosines.
        seedPrint(anna, 7, toward(0, 1, c.best));
        seedPrint(boris, 7, toward(0, 2, c.second));
        seedKnown(item, 100, axis(0));
        runToEnd();
        EXPECT_EQ(Library::shared().speakerPerson(100, item).has_value(), c.named);
    }
}

TEST_F(BulkRecognitionTest, RefusalsAndSummaries) {
    // A refused run gives its notice before returning, so no event loop is turned here. Missing
    // prints are reported first; once there is a print, the lack of nameless voices is.
    VoiceRecognition::shared().run();
    EXPECT_EQ(notices, QStringList{"Узнавать пока не по чему: сначала назови кого-нибудь"});
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    seedPrint(anna, 7, axis(0));
    VoiceRecognition::shared().run();
    EXPECT_EQ(notices.last(), QStringLiteral("Безымянных голосов нет"));
    EXPECT_FALSE(VoiceRecognition::shared().running());
    EXPECT_EQ(VoiceRecognition::shared().progressLine(), QStringLiteral("слушаю 0 из 0"));

    struct Summary {
        qint64 named;
        qint64 guesses;
        QString text;
    };
    // The noun follows the Russian plural rule: 1 and 21 take one form, 2 and 22 another, and 5,
    // 11 and 112 the third, because numbers ending in 11 to 14 ignore their last digit. When
    // nobody is named, the sentence changes altogether, with or without guesses.
    const std::vector<Summary> summaries{
        {1, 0, "Узнал 1 голос"},       {2, 0, "Узнал 2 голоса"},      {5, 0, "Узнал 5 голосов"},
        {11, 0, "Узнал 11 голосов"},   {21, 0, "Узнал 21 голос"},     {22, 0, "Узнал 22 голоса"},
        {112, 0, "Узнал 112 голосов"}, {2, 3, "Узнал 2 голоса, похожих ещё 3"},
        {0, 4, "Никого не узнал наверняка, похожих: 4"},
        {0, 0, "Никого не узнал: голоса не похожи на знакомых"},
    };
    for (const Summary& s : summaries)
        EXPECT_EQ(VoiceRecognition::summary(s.named, s.guesses), s.text);
}

TEST_F(BulkRecognitionTest, ACancelledRunStillEndsAndAnOutdatedOneLeavesTheNewRunAlone) {
    const int item = twoVoiceRecord();
    const Person anna = People::shared().add(QStringLiteral("Анна"));
    seedPrint(anna, 7, axis(0));
    // Axis 3 is at right angles to Anna's print, so the score is 0. Both voices stay nameless,
    // which leaves the later runs the same two voices to handle.
    seedKnown(item, 100, axis(3));
    seedKnown(item, 101, axis(3));

    // Cancelled before its first voice: nothing handled, the summary and the sound follow.
    VoiceRecognition::shared().run();
    VoiceRecognition::shared().cancel();
    // Running turns false at once, while the notice and the sound come only after the event loop
    // has turned.
    EXPECT_FALSE(VoiceRecognition::shared().running());
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(VoiceRecognition::shared().done(), 0);
    EXPECT_EQ(notices.last(), QStringLiteral("Никого не узнал: голоса не похожи на знакомых"));
    EXPECT_EQ(balinks, 1);

    // A run started right after a cancel: the cancelled one's end does not stop the new one.
    notices.clear();
    VoiceRecognition::shared().run();
    VoiceRecognition::shared().cancel();
    VoiceRecognition::shared().run();
    EXPECT_TRUE(VoiceRecognition::shared().running());
    ASSERT_TRUE(test::waitUntil([] { return !VoiceRecognition::shared().running(); }, std::chrono::seconds(10)));
    // Running is already false here; the extra time would let a late notice or sound from the
    // cancelled run show itself.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(VoiceRecognition::shared().done(), 2);
    // The overtaken run posts no summary of its own. The sound count was not reset with the
    // notices, so 2 means one from the first part and one from the new run.
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(balinks, 2);
}

} // namespace
