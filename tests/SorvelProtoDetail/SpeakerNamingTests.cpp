// The naming panel over a real library in the test's home: the offered names, the commit's one
// sequential follow-up (the person chosen and bound once, then the role with its project, then
// the voice print), its undo, and the listen excerpt's timer on a manual clock.

#include "Speakers/SpeakerAssignModel.h"
#include "Detail/SpeakerNaming.h"
#include "DetailFixture.h"
#include "../SorvelProtoLibrary/LibraryFixture.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelProto/Playback/Playback.h"
#include "SorvelProto/Playback/Sound.h"
#include "support/EventLoop.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using Card = SpeakerNamingPeople::Card;

namespace {

// Runs a SpeakerNaming over a real library, with the person chooser, the role sink and the
// voice-print step replaced by stubs that write into one list of steps, so a test can compare the
// whole follow-up, order included, in a single expectation. Time is a manual clock: a commit
// starts work that waits in the chooser's sleep, and finish() alternates clock advances with event
// loop turns until nothing runs. The listening test puts the panel model on the same clock over a
// silent player. The test of offered names needs none of this and feeds hand-made cards to a
// static function.
Person named(const QString& name) {
    return {QUuid::createUuid(), name, {}};
}

// Members are built in declaration order, so naming receives library and people before the
// constructor's body has filled the hooks of people. The tests count on naming seeing the hooks
// set afterwards; keep library and people declared above it.
class SpeakerNamingTest : public test::LibraryTest {
protected:
    SpeakerNamingTest() {
        // No sound server here: the commits' sounds are not what these tests hear.
        Sound::setEnabled(false);
        id = test::finishedRecording(library, "S-n", "Созвон", manual.now(), 30, home.path() + "/a.m4a",
                                     {{freshID(), guest, guest.name, std::nullopt, "Привет всем", "00:03"}});
        // A chooser that takes a while, as the real one asks the voice prints, and binds as it does.
        people.ensureByVoice = [this](QString name, Voice voice, int item) -> QCoro::Task<std::optional<Person>> {
            // Written before the wait, so the list shows when the chooser was started, even if it
            // never finishes.
            steps.append("choose " + name);
            // Named, not temporaries: GCC 12 destroys a co_await expression's temporaries twice.
            const Clock clock = manual.clock();
            // 300 ms is three of finish()'s 100 ms advances, which leaves a stretch after commit()
            // in which the follow-up is still running and can be observed.
            auto waiting = clock.sleep(std::chrono::milliseconds(300));
            co_await waiting;
            // A test that fills chosen beforehand gets that person back whatever name was typed;
            // otherwise one is made from the name and kept, so the test can compare its id with
            // the library's binding.
            if (!chosen) chosen = named(name);
            library.setSpeaker(chosen->id, voice.id, item);
            co_return chosen;
        };
        people.project = [](int) { return std::optional<QString>("Север"); };
        // The project is recorded as it arrives, which tells a typed project from the "Север" that
        // the project hook supplies.
        people.addRole = [this](const QString& title, const QString& project, const Person& to) {
            steps.append("role " + title + " / " + project + " for " + to.name);
        };
        people.learn = [this](int, int voice, Person as) -> QCoro::Task<> {
            steps.append("learn " + QString::number(voice) + " as " + as.name);
            co_return;
        };
    }
    // At most 20 rounds, two seconds of manual time: a follow-up that never ends makes the step
    // comparison fail instead of hanging the test.
    void finish() {
        // The clock's waits resume from the event loop: it runs between the steps.
        for (int i = 0; i < 20 && naming.running() > 0; ++i) {
            manual.advance(std::chrono::milliseconds(100));
            test::spin(std::chrono::milliseconds(10));
        }
    }

    Voice guest{100, "Собеседник 1", Qt::white};
    Library library{manual.clock()};
    SpeakerNamingPeople people;
    SpeakerNaming naming{library, people};
    std::optional<Person> chosen;
    QStringList steps;
    int id = 0;
};

} // namespace

TEST(SpeakerAssignKnown, AutomaticLabelsAndExactRepeatsAreNotOffered) {
    const Person anna = named("Анна"), anna2 = named("Анна"), voice2 = named("голос 2");
    const auto card = [](std::optional<Person> person, const QString& voiceName) {
        Card made;
        made.person = std::move(person);
        made.voiceName = voiceName;
        return made;
    };
    // Nine cards give four names. "Спикер 2", "Голос", "собеседник 3" and the blank one drop out
    // as automatic labels or nothing; " Борис\n" is trimmed and merges with "Борис". "голос 2"
    // looks automatic too, but it belongs to a person and stays.
    const QList<Card> cards{card(std::nullopt, "Спикер 2"), card(std::nullopt, "Голос"),    card(voice2, ""),
                            card(anna, ""),                card(anna2, ""),                card(std::nullopt, " Борис\n"),
                            card(std::nullopt, "Борис"),   card(std::nullopt, "собеседник 3"), card(std::nullopt, "  ")};
    const auto known = SpeakerAssignModel::known(cards);
    QStringList names;
    for (const auto& chip : known) names.append(chip.name);
    EXPECT_EQ(names, (QStringList{"голос 2", "Анна", "Анна", "Борис"}))
        << "two people of one name are two chips; two cards without a person of one name are one";
    EXPECT_EQ(known.at(1).person, anna);
    EXPECT_EQ(known.at(3).person, std::nullopt);
}

TEST_F(SpeakerNamingTest, ACommitBindsOnceThenTheRoleWithTheRecordsProjectThenThePrint) {
    EXPECT_FALSE(naming.commit(guest, id, " \n\t", "CEO", "")) << "a blank name stores nothing, the role neither";
    EXPECT_TRUE(steps.isEmpty());

    ASSERT_TRUE(naming.commit(guest, id, "  Анна Петрова\n", " CEO\n", ""));
    EXPECT_EQ(naming.running(), 1) << "the panel closes before the follow-up ends";
    finish();
    // The commit's project was empty, so the role takes the record's "Север". One "choose" entry
    // shows that the role and the print reuse the person already chosen.
    EXPECT_EQ(steps, (QStringList{"choose Анна Петрова", "role CEO / Север for Анна Петрова",
                                  "learn 100 as Анна Петрова"}));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(library.speakerPerson(100, id), chosen->id);
    library.flush();
    QFile file(LibraryStore::fileURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(chosen->id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive))
        << "the speaker table is in the library file";

    ASSERT_FALSE(undoSteps.empty());
    EXPECT_EQ(undoSteps.back().first, "назначение спикера");
    undo();
    EXPECT_EQ(library.speakerPerson(100, id), std::nullopt) << "undo puts the previous speaker table back";
}

TEST_F(SpeakerNamingTest, ATypedProjectWinsAndAChosenPersonIsBoundFirst) {
    const Person boris = named("Борис");
    chosen = boris;
    ASSERT_TRUE(naming.commit(guest, id, "Борис", "CTO", " Юг ", boris));
    // Checked before finish(), while the chooser stub still sleeps, so this binding cannot have
    // come from the stub.
    EXPECT_EQ(library.speakerPerson(100, id), boris.id) << "the chip's person is bound at once";
    finish();
    EXPECT_EQ(steps, (QStringList{"choose Борис", "role CTO / Юг for Борис", "learn 100 as Борис"}));
}

TEST_F(SpeakerNamingTest, ListeningEndsAfterSixSecondsAndEveryPressRestartsTheTimer) {
    PlaybackPlayerClient silent;
    silent.load = [](const QString&) {};
    silent.unload = [] {};
    silent.snapshot = [] { return PlaybackPlayerSnapshot{}; };
    silent.observe = [](std::function<void()>) {};
    Playback playback(silent);
    SpeakerAssignModel panel(naming, people, library, playback, manual.clock());
    panel.setVoice(guest, id);
    EXPECT_EQ(panel.dictationID(), "speaker.name.100");
    EXPECT_EQ(panel.projectHint(), "Север");
    panel.toggleListen();
    EXPECT_TRUE(panel.listening());
    manual.advance(std::chrono::seconds(4));
    test::spin(std::chrono::milliseconds(10));
    panel.toggleListen();
    EXPECT_FALSE(panel.listening());
    panel.toggleListen();
    manual.advance(std::chrono::seconds(4));
    // The first listen would have ended at second 6. The second began at second 4, so at second 8
    // it still runs and at second 10 it ends; a timer left over from the first press would fail
    // the check at 8.
    test::spin(std::chrono::milliseconds(10));
    EXPECT_TRUE(panel.listening()) << "the second listen has its full six seconds";
    manual.advance(std::chrono::seconds(2));
    test::spin(std::chrono::milliseconds(10));
    EXPECT_FALSE(panel.listening());
}
