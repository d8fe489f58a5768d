// The speakers tab's state over the real records library, people and voice prints in the test's
// home: the guess pass (scripted where its timing matters, the stores' own scoring elsewhere),
// naming by suggestion, menu and typing, merging and moving lines with their undo, the project
// line, forgetting, listening, and the person sheet's saves.

#include "SorvelProto/Detail/SpeakerNaming.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/Projects.h"
#include "SorvelProto/Playback/Playback.h"
#include "SorvelProto/Speakers/PersonSheet.h"
#include "SorvelProto/Speakers/SpeakersPanelState.h"
#include "SpeakerFixture.h"
#include "support/EventLoop.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace sorvel;
using namespace sorvel::proto;
using Guess = SpeakersPanelState::Guess;

namespace {

// Holds scripted answers until opened, as the voice prints take their time.
class Gate : public QObject {
    Q_OBJECT
public:
    bool open = false;
    void release() {
        open = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

class SpeakersPanelTest : public test::SpeakerTest {
protected:
    SpeakersPanelTest() {
        // No model here: learning a print finds none, and nothing reaches for the network.
        Voiceprints::shared().loadModel = [](Voiceprints::PhaseCallback) -> QCoro::Task<Voiceprints::Engine> {
            throw Voiceprints::ModelUnavailable(QStringLiteral("нет модели в тесте"));
            co_return Voiceprints::Engine{};
        };
        item = addRecord("Планёрка", {{voice(100, "Спикер 1"), "0:00", "Начнём с плана на квартал"},
                                      {voice(101, "Спикер 2"), "0:06", "Согласна"},
                                      {voice(100, "Спикер 1"), "0:09", "Тогда бюджет"},
                                      {voice(101, "Спикер 2"), "0:12", "Да"}});
    }

    // Scripted answers: each call counted; a closed gate holds it.
    SpeakersPanelState::Asking scripted() {
        SpeakersPanelState::Asking asking;
        asking.guess = [this](int, int voice) -> QCoro::Task<std::optional<Guess>> {
            guessed.append(voice);
            std::shared_ptr<Gate> held = gate;
            if (!held->open) {
                auto opening = qCoro(held.get(), &Gate::opened);
                co_await std::move(opening);
            }
            const auto found = guesses.find(voice);
            if (found == guesses.end()) co_return std::nullopt;
            co_return found->second;
        };
        asking.candidates = [this](int, int voice) -> QCoro::Task<std::vector<Guess>> {
            listed.append(voice);
            co_return similar[voice];
        };
        return asking;
    }
    QStringList rowNames(SpeakersPanelState& state) const {
        QStringList names;
        for (const SpeakerRow& row : state.rows()->rows())
            names.append(row.voice.name);
        return names;
    }
    QString turnNames() const {
        QStringList names;
        for (const Turn& turn : Library::shared().turns(item))
            names.append(turn.voice.name);
        return names.join(',');
    }
    bool settleNaming(SpeakerNaming& naming) {
        return test::waitUntil([&] { return naming.running() == 0; });
    }
    // Opens the row's naming menu and picks the entry of that title.
    static void choose(SpeakersPanelState& state, int voice, const QString& title) {
        for (const QVariant& entry : state.namingMenu(voice))
            if (entry.toMap().value("title").toString() == title) {
                state.chooseNaming(entry.toMap().value("index").toInt());
                return;
            }
        ADD_FAILURE() << "no entry " << title.toStdString();
    }
    static QStringList titles(const QVariantList& entries) {
        QStringList shown;
        for (const QVariant& entry : entries) {
            const QVariantMap map = entry.toMap();
            shown.append(map.value("kind").toString() + ": " + map.value("title").toString());
        }
        return shown;
    }

    int item = 0;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::map<int, Guess> guesses;
    std::map<int, std::vector<Guess>> similar;
    QList<int> guessed;
    QList<int> listed;
};

} // namespace

TEST_F(SpeakersPanelTest, TheGuessPassAsksAutomaticVoicesOnceAndStoresEmptySimilarLists) {
    gate->release();
    const int other = addRecord("Разное", {{voice(100, "Собеседник 1"), "0:00", "раз"},
                                           {voice(101, "Голос"), "0:02", "два"},
                                           {voice(102, "Анна"), "0:04", "три"},
                                           {voice(103, "голоса"), "0:06", "четыре"},
                                           {voice(104, "Не определён"), "0:08", "пять"}});
    const Person anna = People::shared().add("Анна");
    guesses[100] = {anna, 0.9};
    similar[100] = {{anna, 0.9}};
    SpeakersPanelState state(SpeakerNaming::shared(), scripted());
    state.setItemID(other);
    state.appeared();
    ASSERT_TRUE(test::waitUntil([&] { return !state.asking(); }));
    EXPECT_EQ(guessed, (QList<int>{100, 101, 104})) << "names of people and other words are not asked";
    EXPECT_EQ(listed, (QList<int>{100, 101, 104}));
    EXPECT_EQ(state.similar().size(), 3) << "an empty list is stored too";
    EXPECT_TRUE(state.similar().value(101).isEmpty());
    EXPECT_EQ(state.askKey(), QStringLiteral("%1:false").arg(Library::shared().transcriptRevision()));

    guessed.clear();
    listed.clear();
    Library::shared().setSpeaker(anna.id, 100, item);
    ASSERT_TRUE(test::waitUntil([&] { return !state.asking(); }));
    EXPECT_EQ(guessed, (QList<int>{101, 104})) << "a new revision asks only the voices without a suggestion";
    EXPECT_TRUE(listed.isEmpty()) << "similar people are asked once while the tab lives";
}

TEST_F(SpeakersPanelTest, ANewKeyStopsTheRunningPassAndAGoneTabTakesNothing) {
    const Person anna = People::shared().add("Анна");
    guesses[100] = {anna, 0.95};
    auto state = std::make_unique<SpeakersPanelState>(SpeakerNaming::shared(), scripted());
    state->setItemID(item);
    state->appeared();
    EXPECT_EQ(guessed, QList<int>{100}) << "the first voice waits for its answer";
    const int other = addRecord("Ещё", {{voice(100, "Спикер 1"), "0:00", "раз"}});
    ASSERT_NE(other, item);
    EXPECT_GE(guessed.count(100), 2) << "a new transcript revision starts a new pass";
    EXPECT_FALSE(guessed.contains(101));
    gate->release();
    ASSERT_TRUE(test::waitUntil([&] { return !state->asking(); }));
    EXPECT_EQ(guessed.count(101), 1) << "the stopped passes went no further than the voice they waited for";
    EXPECT_EQ(state->guesses().value(100).person, anna);

    gate = std::make_shared<Gate>();
    guesses[101] = {anna, 0.96};
    const qsizetype asked = guessed.size();
    addRecord("Третья", {{voice(100, "Спикер 1"), "0:00", "раз"}});
    ASSERT_GT(guessed.size(), asked);
    EXPECT_EQ(guessed.last(), 101) << "a stored suggestion is not asked again";
    state.reset();
    gate->release();
    test::spin(std::chrono::milliseconds(50));
    SUCCEED() << "an answer after the tab is gone lands nowhere";
}

TEST_F(SpeakersPanelTest, TheSuggestionBindsThePersonAndUndoPutsTheLabelsBack) {
    const Person anna = People::shared().add("Анна");
    People::shared().add("CEO", "Север", anna);
    seedPrint(anna, 9000, axis(0));
    seedKnown(item, 100, toward(0, 1, 0.9));
    seedKnown(item, 101, toward(2, 3, 0.9));
    SpeakersPanelState state;
    state.setItemID(item);
    state.appeared();
    ASSERT_TRUE(test::waitUntil([&] { return !state.asking(); }));
    ASSERT_EQ(rowNames(state), (QStringList{"Спикер 1", "Спикер 2"}));
    EXPECT_EQ(state.rows()->rows().at(0).guessLine, "Похоже, это Анна · CEO · Север · голос совпадает на 75%");
    EXPECT_EQ(state.rows()->rows().at(1).guessLine, "") << "an unlike voice gets no suggestion";

    state.acceptGuess(100);
    EXPECT_EQ(Library::shared().speakerPerson(100, item), anna.id) << "bound before the naming task runs";
    EXPECT_EQ(turnNames(), "Анна,Спикер 2,Анна,Спикер 2");
    EXPECT_EQ(state.rows()->rows().at(0).guessLine, "");
    ASSERT_TRUE(settleNaming(SpeakerNaming::shared()));
    Library::shared().flush();
    EXPECT_TRUE(QString::fromUtf8(test::readBytes(LibraryStore::fileURL()))
                    .contains(anna.id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive))
        << "the speaker table is in the library file";
    ASSERT_EQ(undoSteps.size(), 1);
    EXPECT_EQ(undoSteps.back().first, "назначение спикера");
    undo();
    EXPECT_EQ(Library::shared().speakerPerson(100, item), std::nullopt);
    EXPECT_EQ(turnNames(), "Спикер 1,Спикер 2,Спикер 1,Спикер 2");
}

TEST_F(SpeakersPanelTest, ATypedNameMakesThePersonWhileBlankOrUnchangedNamesChangeNothing) {
    SpeakersPanelState state;
    state.setItemID(item);
    state.startTyping(100);
    EXPECT_EQ(state.editing(), 100);
    EXPECT_EQ(state.draft(), "Спикер 1");
    state.startTyping(101);
    EXPECT_EQ(state.editing(), 101) << "one field at a time";
    EXPECT_EQ(state.draft(), "Спикер 2");
    state.commit(101);
    EXPECT_EQ(state.editing(), std::nullopt);
    state.startTyping(100);
    state.setDraft(" \n ");
    state.commit(100);
    ASSERT_TRUE(settleNaming(SpeakerNaming::shared()));
    EXPECT_TRUE(People::shared().list().isEmpty());
    EXPECT_TRUE(undoSteps.empty());

    state.startTyping(101);
    state.setDraft("  Вера Павлова\n");
    state.commit(101);
    EXPECT_EQ(Library::shared().speakerPerson(101, item), std::nullopt) << "the naming task starts later";
    ASSERT_TRUE(settleNaming(SpeakerNaming::shared()));
    const std::optional<Person> vera = People::shared().person(QStringLiteral("Вера Павлова"));
    ASSERT_TRUE(vera);
    EXPECT_EQ(Library::shared().speakerPerson(101, item), vera->id);
    EXPECT_TRUE(QString::fromUtf8(dataBytes("proto-people.json")).contains("Вера Павлова"));
    EXPECT_EQ(turnNames(), "Спикер 1,Вера Павлова,Спикер 1,Вера Павлова");
}

TEST_F(SpeakersPanelTest, TheNamingMenuOffersSimilarPeopleKnownNamesAndTyping) {
    SpeakersPanelState bare(SpeakerNaming::shared(), scripted());
    bare.setItemID(item);
    EXPECT_EQ(titles(bare.namingMenu(100)),
              (QStringList{"inactive: Знакомых имён пока нет", "divider: ", "item: Ввести своё…"}));

    QList<Person> people;
    for (const char* name : {"Анна", "Борис", "Вера", "Глеб", "Дина", "Ефим"})
        people.append(People::shared().add(QString::fromUtf8(name)));
    People::shared().add("CFO", "Север", people.at(1));
    People::shared().add("Юрист", "", people.at(2));
    const QList<double> scores{0.97, 0.90, 0.80, 0.72, 0.70, 0.69};
    for (int i = 0; i < 6; ++i)
        similar[100].push_back({people.at(i), scores.at(i)});
    addRecord("Прошлая", {{voice(100, " Марк "), "0:00", "раз"}, {voice(101, "Марк"), "0:01", "два"}});
    gate->release();
    SpeakersPanelState state(SpeakerNaming::shared(), scripted());
    state.setItemID(item);
    state.appeared();
    ASSERT_TRUE(test::waitUntil([&] { return !state.asking(); }));
    EXPECT_EQ(titles(state.namingMenu(100)),
              (QStringList{"section: Похожи по голосу", "item: Анна  ·  100%", "item: Борис · CFO · Север  ·  75%",
                           "item: Вера · Юрист  ·  33%", "item: Глеб  ·  7%", "section: Знакомые", "item: Марк",
                           "item: Анна", "item: Борис · CFO · Север", "item: Вера · Юрист", "item: Глеб", "item: Дина",
                           "item: Ефим", "divider: ", "item: Ввести своё…"}))
        << "four similar people above 0 %; names trimmed and given once (the name card \" Марк\" sorts first)";

    choose(state, 100, "Борис · CFO · Север  ·  75%");
    EXPECT_EQ(Library::shared().speakerPerson(100, item), people.at(1).id);
    choose(state, 101, "Марк");
    EXPECT_EQ(Library::shared().speakerPerson(101, item), std::nullopt) << "no person is bound before the task";
    ASSERT_TRUE(settleNaming(SpeakerNaming::shared()));
    ASSERT_TRUE(People::shared().person(QStringLiteral("Марк")));
    EXPECT_EQ(turnNames(), "Борис,Марк,Борис,Марк");
}

TEST_F(SpeakersPanelTest, AMergeAndAMovedLineUndoBackToTheOldTurns) {
    const QList<Turn> before = Library::shared().turns(item);
    SpeakersPanelState state;
    state.setItemID(item);
    EXPECT_EQ(state.otherVoices(100).size(), 1);
    state.merge(101, 100);
    EXPECT_EQ(rowNames(state), QStringList{"Спикер 1"});
    EXPECT_TRUE(state.otherVoices(100).isEmpty()) << "one voice: nothing to merge with";
    ASSERT_EQ(undoSteps.back().first, "объединение спикеров");
    undo();
    EXPECT_EQ(Library::shared().turns(item), before) << "the turns come back with their ids";
    EXPECT_EQ(rowNames(state), (QStringList{"Спикер 1", "Спикер 2"}));

    state.toggleExpanded(101);
    ASSERT_EQ(state.expandedTurns().size(), 2);
    state.moveTurnToNew(state.expandedTurns().at(0).toMap().value("id").toString());
    state.toggleExpanded(101);
    EXPECT_EQ(state.expanded(), std::nullopt);
    EXPECT_EQ(rowNames(state), (QStringList{"Спикер 1", "Спикер 102", "Спикер 2"}))
        << "a new voice numbered after the highest";
    EXPECT_EQ(undoSteps.back().first, "перенос реплики");
    state.toggleExpanded(100);
    state.moveTurnToNew(state.expandedTurns().at(1).toMap().value("id").toString());
    EXPECT_TRUE(rowNames(state).contains("Спикер 103")) << "each choice makes a further voice";
    undo();
    undo();
    EXPECT_EQ(Library::shared().turns(item), before);
}

TEST_F(SpeakersPanelTest, TheProjectLineForgettingAndListening) {
    SpeakersPanelState state;
    state.setItemID(item);
    EXPECT_FALSE(state.projectShown()) << "no project anywhere";
    EXPECT_EQ(state.forgetLine(), "");
    EXPECT_FALSE(state.canListen()) << "the player holds no record";
    state.listen(100);
    EXPECT_FALSE(Playback::shared().playing());

    const Person anna = People::shared().add("Анна");
    People::shared().add("CEO", "Север", anna);
    Projects::shared().set(QStringLiteral("Север"), item);
    EXPECT_TRUE(state.projectShown());
    EXPECT_EQ(state.projectLabel(), "Север");
    EXPECT_FALSE(state.projectGuessed());
    state.chooseProject(1);
    EXPECT_EQ(state.projectLabel(), "не указан");
    EXPECT_FALSE(state.projectGuessed());
    EXPECT_EQ(Projects::shared().project(item), std::nullopt);

    seedPrint(anna, 9000, axis(0));
    seedPrint(anna, 9001, axis(1));
    EXPECT_EQ(state.forgetLine(), "Помню 2 голоса - только на этом компьютере");
    for (const auto& [count, text] : QList<std::pair<int, QString>>{{1, "Помню 1 голос"},   {3, "Помню 3 голоса"},
                                                                  {5, "Помню 5 голосов"}, {11, "Помню 11 голосов"},
                                                                  {21, "Помню 21 голос"}, {22, "Помню 22 голоса"}})
        EXPECT_EQ(SpeakersPanelState::forgetText(count), text + " - только на этом компьютере");
    state.forgetAll();
    EXPECT_TRUE(Voiceprints::shared().prints().empty());
    EXPECT_EQ(state.forgetLine(), "");
    EXPECT_TRUE(Voiceprints::decode(dataBytes("proto-voices.json")).empty()) << "an empty prints file stays";
}

TEST(SpeakersPanelRules, PickableNamesAndOfferedSimilarPeople) {
    const auto person = [](const QString& name) { return Person{QUuid::createUuid(), name, {}}; };
    const Person anna = person("Анна"), anna2 = person("Анна"), boris = person("Борис");
    const auto card = [](std::optional<Person> who, const QString& name) {
        VoicesScreen::Card made;
        made.person = std::move(who);
        made.voiceName = name;
        return made;
    };
    const QList<VoicesScreen::Card> cards{card(anna, ""), card(anna2, ""), card(anna, ""), card(std::nullopt, "Анна"),
                                          card(std::nullopt, " Анна\n"), card(boris, ""), card(std::nullopt, "Спикер 4"),
                                          card(std::nullopt, "  ")};
    const auto picks = SpeakersPanelState::pickable(cards, [&](const Person& who) {
        return who.id == boris.id ? QList<PersonRole>{{"CTO", "Юг"}, {"Ментор", ""}} : QList<PersonRole>{};
    });
    QStringList lines;
    for (const auto& pick : picks)
        lines.append(pick.line + (pick.person ? " +" : ""));
    EXPECT_EQ(lines, (QStringList{"Анна +", "Анна +", "Анна", "Борис · CTO · Юг · Ментор +"}));

    QList<Guess> similar;
    for (double score : {0.97, 0.90, 0.80, 0.72, 0.70, 0.69})
        similar.append({anna, score});
    QList<int> percents;
    for (const Guess& guess : SpeakersPanelState::offered(similar))
        percents.append(Voiceprints::percent(guess.score));
    EXPECT_EQ(percents, (QList<int>{100, 75, 33, 7}));
    QList<Guess> high;
    for (double score : {0.99, 0.98, 0.97, 0.96, 0.95, 0.9})
        high.append({anna, score});
    EXPECT_EQ(SpeakersPanelState::offered(high).size(), 4);
}

namespace {

// The person sheet over a scripted naming service, so its steps show in order.
class PersonSheetTest : public SpeakersPanelTest {
protected:
    PersonSheetTest() {
        people.ensureByVoice = [this](QString name, Voice voice, int in) -> QCoro::Task<std::optional<Person>> {
            steps.append(QStringLiteral("ensure %1 %2:%3").arg(name).arg(in).arg(voice.id));
            Person made = People::shared().add(name);
            Library::shared().setSpeaker(made.id, voice.id, in);
            co_return made;
        };
        people.addRole = [this](const QString& title, const QString& project, const Person& to) {
            steps.append(QStringLiteral("role %1 / %2 for %3").arg(title, project, to.name));
        };
        people.learn = [this](int in, int voice, Person as) -> QCoro::Task<> {
            steps.append(QStringLiteral("learn %1:%2 as %3").arg(in).arg(voice).arg(as.name));
            co_return;
        };
        people.renamePicture = [this](const QString& from, const QString& to) {
            steps.append(QStringLiteral("picture %1 -> %2").arg(from, to));
        };
    }
    SpeakerNamingPeople people;
    SpeakerNaming naming{Library::shared(), people};
    QStringList steps;
};

} // namespace

TEST_F(PersonSheetTest, SavesPerTarget) {
    const int second = addRecord("Вторая", {{voice(200, "Марк"), "0:00", "раз"}});
    const int third = addRecord("Третья", {{voice(300, "Марк"), "0:00", "раз"}});
    PersonSheet sheet(naming);
    int done = 0;
    QObject::connect(&sheet, &PersonSheet::done, [&] { ++done; });

    sheet.open(PersonSheet::Target::of(QStringLiteral("Марк"),
                                       {{item, voice(100, "Марк")}, {second, voice(200, "Марк")},
                                        {third, voice(300, "Марк")}}),
               QStringLiteral("Север"));
    EXPECT_EQ(sheet.name(), "Марк");
    EXPECT_EQ(sheet.firstFocus(), "title");
    EXPECT_EQ(sheet.projectDraft(), "Север");
    sheet.setTitle(" Дизайнер ");
    ASSERT_TRUE(sheet.save());
    EXPECT_EQ(done, 1) << "the sheet closes before the task runs";
    EXPECT_EQ(steps, QStringList{"picture Марк -> Марк"});
    ASSERT_TRUE(settleNaming(naming));
    ASSERT_TRUE(Library::shared().speakerPerson(100, item));
    const QString id = Library::shared().speakerPerson(100, item)->toString();
    EXPECT_EQ(steps, (QStringList{"picture Марк -> Марк", QStringLiteral("ensure Марк %1:100").arg(item),
                                  "role Дизайнер / Север for Марк", QStringLiteral("learn %1:100 as Марк").arg(item)}));
    EXPECT_EQ(Library::shared().speakerPerson(200, second)->toString(), id);
    EXPECT_EQ(Library::shared().speakerPerson(300, third)->toString(), id) << "further occurrences bound by the library";

    steps.clear();
    sheet.open(PersonSheet::Target::of(item, voice(101, "Спикер 2")), std::nullopt);
    EXPECT_EQ(sheet.name(), "");
    EXPECT_EQ(sheet.firstFocus(), "name");
    EXPECT_EQ(sheet.caption(), "Новый человек");
    EXPECT_EQ(sheet.heading(), "Ещё не назван");
    sheet.setName("  ");
    EXPECT_FALSE(sheet.canSave());
    EXPECT_FALSE(sheet.save()) << "a blank name keeps the sheet open";
    EXPECT_EQ(done, 1);
    sheet.setName(" Ольга ");
    sheet.setProjectDraft("Юг");
    ASSERT_TRUE(sheet.save());
    ASSERT_TRUE(settleNaming(naming));
    EXPECT_EQ(steps, (QStringList{"picture Спикер 2 -> Ольга", QStringLiteral("ensure Ольга %1:101").arg(item),
                                  QStringLiteral("learn %1:101 as Ольга").arg(item)}))
        << "without a title no role and no project are stored";

    const Person olga = *People::shared().person(QStringLiteral("Ольга"));
    sheet.open(PersonSheet::Target::of(olga), std::nullopt);
    EXPECT_EQ(sheet.caption(), "Кто это");
    EXPECT_EQ(sheet.code(), People::shortID(olga.id));
    sheet.setName("Ольга Ким");
    sheet.setTitle("Юрист");
    sheet.setProjectDraft(" Юг ");
    ASSERT_TRUE(sheet.save());
    EXPECT_EQ(People::shared().person(olga.id)->name, "Ольга Ким");
    EXPECT_EQ(People::shared().roles(olga), (QList<PersonRole>{{"Юрист", "Юг"}}));
    EXPECT_TRUE(QString::fromUtf8(dataBytes("proto-people.json")).contains("Юрист"));
    sheet.setTitle("Партнёр");
    sheet.setProjectDraft("юг");
    ASSERT_TRUE(sheet.save());
    EXPECT_EQ(People::shared().roles(olga), (QList<PersonRole>{{"Партнёр", "юг"}}))
        << "the role of the same project is replaced";
    EXPECT_EQ(sheet.roleLines(), QStringList{"Партнёр · юг"});

    const Person namesake = People::shared().add("ольга ким");
    EXPECT_EQ(sheet.namesakes().size(), 1);
    EXPECT_EQ(sheet.namesakes().first().toMap().value("line").toString(), "без должности");
    sheet.mergeNamesake(0);
    EXPECT_FALSE(People::shared().person(namesake.id));
    sheet.removeRole(0);
    EXPECT_TRUE(People::shared().roles(olga).isEmpty());
}

#include "SpeakersPanelTests.moc"
