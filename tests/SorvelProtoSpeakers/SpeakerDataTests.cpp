// The data of the speaker screens: a record's speaker summaries, the voice library's cards and
// unnamed voices with their texts, over the real records library, people and voice prints in the
// test's home.

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/VoicesScreen.h"
#include "SorvelProto/Speakers/SpeakerSummary.h"
#include "SpeakerFixture.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

Voice voiceOf(int id, const QString& name) {
    return Voice{id, name, Voice::shade(0.5)};
}

Turn turn(const Voice& voice, const QString& time, const QString& text) {
    return {freshID(), voice, voice.name, std::nullopt, text, time};
}

const Voice annaVoice = voiceOf(100, "Спикер 1");
const Voice borisVoice = voiceOf(101, "Спикер 2");

struct SummaryCase {
    const char* what;
    QList<Turn> turns;
    // "<voice>: <turns> / <seconds> / <sample>" in the list's order.
    QStringList expected;
};

QStringList described(const QList<SpeakerSummary>& summaries) {
    QStringList lines;
    for (const SpeakerSummary& summary : summaries)
        lines.append(QStringLiteral("%1: %2 / %3 / %4")
                         .arg(summary.voice.name)
                         .arg(summary.turns)
                         .arg(summary.seconds, 0, 'f', 2)
                         .arg(summary.sampleAt, 0, 'f', 2));
    return lines;
}

} // namespace

TEST(SpeakerSummaryTest, DurationsWordsAndSampleTurns) {
    const Voice a = annaVoice, b = borisVoice;
    const QList<SummaryCase> cases{
        {"no turns", {}, {}},
        {"two voices, the last turn floored at 1.2 s",
         {turn(a, "0:00", "раз два три"), turn(b, "0:04", "да"), turn(a, "0:06", "ага")},
         {"Спикер 1: 2 / 5.20 / 0.00", "Спикер 2: 1 / 2.00 / 4.00"}},
        {"a last turn of ten words lasts 3.2 s",
         {turn(a, "0:10", "1 2 3 4 5 6 7 8 9 10")},
         {"Спикер 1: 1 / 3.20 / 10.00"}},
        {"a later turn with an earlier time gives 0 s, an unreadable own time starts at 0",
         {turn(a, "0:20", "раз"), turn(b, "0:05", "два"), turn(a, "потом", "три слова тут"), turn(b, "0:07", "x")},
         {"Спикер 1: 2 / 7.00 / 0.00", "Спикер 2: 2 / 1.20 / 5.00"}},
        {"equal word counts keep the earlier sample; voices without words sample their first turn",
         {turn(a, "0:01", "раз два"), turn(b, "0:02", ""), turn(a, "0:03", "три четыре"), turn(b, "0:05", "")},
         {"Спикер 1: 2 / 3.00 / 1.00", "Спикер 2: 2 / 2.20 / 2.00"}},
        {"only U+0020 parts words: double spaces count two, a tab or a line break joins",
         {turn(a, "0:00", "раз\tдва\nтри"), turn(a, "0:02", "раз два"), turn(b, "0:03", "a  b  c  d  e")},
         {"Спикер 1: 2 / 3.00 / 2.00", "Спикер 2: 1 / 1.60 / 3.00"}},
        {"equal speaking times keep the voice heard first first",
         {turn(b, "0:00", "раз"), turn(a, "0:01", "два"), turn(voiceOf(102, "Спикер 3"), "0:02", "три")},
         {"Спикер 3: 1 / 1.20 / 2.00", "Спикер 2: 1 / 1.00 / 0.00", "Спикер 1: 1 / 1.00 / 1.00"}},
    };
    for (const SummaryCase& c : cases) {
        const auto summaries = SpeakerSummary::all(c.turns, [](const Turn& t) { return t.text; });
        EXPECT_EQ(described(summaries), c.expected) << c.what;
    }

    // The unsaved edit counts, not the stored text; the last turn of a voice decides its shown voice.
    const Turn edited = turn(a, "0:00", "раз");
    const Voice renamed = voiceOf(100, "Анна");
    const QList<Turn> turns{edited, turn(renamed, "0:01", "1 2 3 4 5 6 7 8 9 10")};
    const auto summaries = SpeakerSummary::all(turns, [&](const Turn& t) {
        return t.id == edited.id ? QStringLiteral("теперь тут пять длинных слов") : t.text;
    });
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries.first().voice.name, "Анна");
    EXPECT_DOUBLE_EQ(summaries.first().sampleAt, 1);
    const QList<Turn> last{turn(a, "0:00", "раз")};
    const auto lengthened = SpeakerSummary::all(last, [](const Turn&) { return QStringLiteral("1 2 3 4 5 6 7 8 9 10"); });
    EXPECT_DOUBLE_EQ(lengthened.first().seconds, 3.2);
}

TEST(SpeakerSummaryTest, AVoiceNeverSpeaksLongerThanItsRecord) {
    const Voice a = annaVoice, b = borisVoice;
    QStringList many;
    for (int i = 0; i < 97; ++i)
        many << QStringLiteral("слово");
    const QString long97 = many.join(QLatin1Char(' '));
    const struct {
        const char* what;
        QList<Turn> turns;
        std::optional<double> recordSeconds;
        QStringList expected;
    } cases[] = {
        {"one turn of 97 words in a 25 s record ends with the record",
         {turn(a, "00:00", long97)}, 25, {"Спикер 1: 1 / 25.00 / 0.00"}},
        {"without the record's length the words still tell it",
         {turn(a, "00:00", long97)}, std::nullopt, {"Спикер 1: 1 / 31.04 / 0.00"}},
        {"a last turn late in the record",
         {turn(a, "00:00", "раз два"), turn(b, "00:20", long97)}, 25,
         {"Спикер 1: 1 / 20.00 / 0.00", "Спикер 2: 1 / 5.00 / 20.00"}},
        {"a last turn that fits is left as the words tell it",
         {turn(a, "00:00", "раз два"), turn(b, "00:10", "три")}, 25,
         {"Спикер 1: 1 / 10.00 / 0.00", "Спикер 2: 1 / 1.20 / 10.00"}},
        {"speech over speech: turns out of time order count each moment once",
         {turn(a, "00:00", "раз"), turn(b, "00:15", "два"), turn(a, "00:03", "три"), turn(b, "00:24", "четыре")}, 25,
         {"Спикер 1: 2 / 24.00 / 0.00", "Спикер 2: 2 / 1.00 / 15.00"}},
        {"the same turns twice over",
         {turn(a, "00:00", "раз"), turn(a, "00:10", "два"), turn(a, "00:00", "раз"), turn(a, "00:10", "два")}, 25,
         {"Спикер 1: 4 / 11.20 / 0.00"}},
    };
    for (const auto& c : cases) {
        const auto summaries = SpeakerSummary::all(c.turns, [](const Turn& t) { return t.text; }, c.recordSeconds);
        EXPECT_EQ(described(summaries), c.expected) << c.what;
        for (const SpeakerSummary& summary : summaries)
            if (c.recordSeconds) EXPECT_LE(summary.seconds, *c.recordSeconds) << c.what;
    }
    const auto tab = SpeakerSummary::all({turn(a, "00:00", long97)}, [](const Turn& t) { return t.text; }, 25);
    EXPECT_EQ(tab.first().subtitle(), "1 реплика · 25 с");
}

TEST(SpeakerSummaryTest, SubtitlesCountTurnsAndTime) {
    const QList<std::tuple<int, double, QString>> cases{
        {1, 45.9, "1 реплика · 45 с"},       {12, 125.7, "12 реплик · 2 мин 5 с"}, {23, 60, "23 реплики · 1 мин 0 с"},
        {2, 59.99, "2 реплики · 59 с"},       {5, 3600, "5 реплик · 60 мин 0 с"},   {11, 1, "11 реплик · 1 с"},
        {21, 0, "21 реплика · 0 с"},         {22, 0, "22 реплики · 0 с"},          {111, 0, "111 реплик · 0 с"},
        {104, 0, "104 реплики · 0 с"}};
    for (const auto& [turns, seconds, text] : cases) {
        SpeakerSummary summary{annaVoice, turns, seconds, 0};
        EXPECT_EQ(summary.subtitle(), text) << turns << " " << seconds;
    }
}

namespace {

class VoiceLibraryDataTest : public test::SpeakerTest {
protected:
    // The cards as "<id> | <display> | <targets as record:voice> | <turns> | <at>".
    static QStringList cardLines(const QList<VoicesScreen::Card>& cards) {
        QStringList lines;
        for (const VoicesScreen::Card& card : cards) {
            QStringList targets;
            for (const auto& [item, voice] : card.targets)
                targets.append(QStringLiteral("%1:%2").arg(item).arg(voice.id));
            lines.append(QStringLiteral("%1 | %2 | %3 | %4 | %5")
                             .arg(card.person ? QStringLiteral("person") : card.id(), card.displayName(),
                                  targets.join(','))
                             .arg(card.turns)
                             .arg(card.at));
        }
        return lines;
    }
    static QStringList unnamedLines(const QList<VoicesScreen::UnnamedVoice>& voices) {
        QStringList lines;
        for (const VoicesScreen::UnnamedVoice& voice : voices)
            lines.append(QStringLiteral("%1 %2 %3").arg(voice.key()).arg(voice.turns).arg(voice.at));
        return lines;
    }
    Line line(int id, const QString& name, const QString& time, const QString& text = QStringLiteral("слово")) {
        return {voice(id, name), time, text};
    }
};

} // namespace

TEST_F(VoiceLibraryDataTest, CardsGatherPersonsAndTheNamesVoicesCarryWithoutOne) {
    People& people = People::shared();
    const Person vera = people.add("Вера");
    const Person ivan = people.add("Иван Петров");
    // Records are listed newest first: "Обзор" comes before "Планёрка".
    const int second = addRecord("Планёрка", {line(100, "иван", "0:00", "раз"), line(103, "Борис", "0:05", ""),
                                             line(104, "Вера", "0:06")});
    const int first = addRecord("Обзор", {line(100, "Иван", "0:07", "раз два"), line(101, "Спикер 2", "0:09"),
                                          line(100, "Иван", "1:02:03", "раз два три"), line(102, "иван", "0:20")});
    ASSERT_EQ(Library::shared().items().first().id, first);
    Library::shared().setSpeaker(vera.id, 104, second);
    Library::shared().setSpeaker(ivan.id, 101, first);

    const QStringList expected{
        QStringLiteral("имя:борис | Борис | %1:103 | 1 | 0").arg(second),
        "person | Вера |  | 0 | 0",
        QStringLiteral("имя:иван | Иван | %1:100,%1:102,%2:100 | 4 | 3723").arg(first).arg(second),
        "person | Иван Петров |  | 0 | 0",
    };
    EXPECT_EQ(cardLines(VoicesScreen::cards()), expected)
        << "a bound voice makes no name card; Иван and иван are one card; its sample is the first target's";
    EXPECT_EQ(VoicesScreen::cards().at(2).id(), "имя:иван");

    const auto cards = VoicesScreen::cards();
    EXPECT_EQ(VoicesScreen::meetings(cards.at(2)).count, 2);
    EXPECT_EQ(VoicesScreen::meetings(cards.at(0)).count, 1);
    EXPECT_EQ(VoicesScreen::meetings(cards.at(1)).count, 1) << "a person meets in the records bound to them";
    EXPECT_EQ(VoicesScreen::meetings(cards.at(3)).count, 1);
    EXPECT_EQ(VoicesScreen::source(cards.at(2)), "В 2 записях · 4 реплики · голос ещё не запомнен");
    EXPECT_EQ(VoicesScreen::source(cards.at(0)), "В записи «Планёрка» · 1 реплика · голос ещё не запомнен");
    EXPECT_EQ(VoicesScreen::source(cards.at(3)), "Голос ещё не запомнен");
}

TEST_F(VoiceLibraryDataTest, TheUsersOwnVoiceLeftUnboundIsTheUsersPersonOnceThereIsOne) {
    // A record whose table leaves the user's voice unbound, as the introduction's does.
    const int record =
        addRecord("Планёрка", {line(Voice::meID, Voice::me().name, "0:00"), line(100, "Борис", "0:05")});
    EXPECT_EQ(cardLines(VoicesScreen::cards()),
              (QStringList{QStringLiteral("имя:борис | Борис | %1:100 | 1 | 5").arg(record),
                           QStringLiteral("имя:ты | Ты | %1:0 | 1 | 0").arg(record)}))
        << "nobody is the user yet: the name's card";
    People::shared().add(Voice::me().name);
    EXPECT_EQ(cardLines(VoicesScreen::cards()),
              (QStringList{QStringLiteral("имя:борис | Борис | %1:100 | 1 | 5").arg(record),
                           "person | Ты |  | 0 | 0"}))
        << "one «Ты»";
}

TEST_F(VoiceLibraryDataTest, APersonsPrintIsTheFirstThatIsTheirsOrCarriesTheirExactName) {
    People& people = People::shared();
    const Person anna = people.add("Анна");
    const int item = addRecord("Созвон", {line(100, "Спикер 1", "0:00")});
    std::vector<Voiceprints::Print> prints;
    const auto print = [&](const QString& name, std::optional<QUuid> person, int from) {
        prints.push_back({name, person, PeopleTest::axis(0), from, std::nullopt, std::nullopt, 12.0,
                          QDateTime(QDate(2026, 3, 5), QTime(12, 0))});
    };
    print("анна", std::nullopt, 9001);
    print("Анна", std::nullopt, item);
    print("Анна", anna.id, 9003);
    Voiceprints::shared().setPrints(prints);
    auto cards = VoicesScreen::cards();
    ASSERT_EQ(cards.size(), 1);
    ASSERT_TRUE(cards.first().print);
    EXPECT_EQ(cards.first().print->fromItem, item) << "the same name in another case is not hers";
    EXPECT_EQ(VoicesScreen::source(cards.first()), "Из «Созвон» · 5 марта");
    prints.erase(prints.begin() + 1);
    Voiceprints::shared().setPrints(prints);
    cards = VoicesScreen::cards();
    EXPECT_EQ(cards.first().print->fromItem, 9003);
    EXPECT_EQ(VoicesScreen::source(*cards.first().print), "Из «запись удалена» · 5 марта");
}

TEST_F(VoiceLibraryDataTest, UnnamedVoicesAreAutomaticVoicesOfRecordingsMostTurnsFirst) {
    // A person whose name is itself an automatic label keeps the voice automatic though bound.
    const Person bound = People::shared().add("Собеседник 7");
    const auto lines = [&](int voiceID, int count, const QString& name = QStringLiteral("Спикер 1")) {
        std::vector<Line> made;
        for (int i = 0; i < count; ++i)
            made.push_back(line(voiceID, name, QStringLiteral("0:%1").arg(i + 10), i == 1 ? "два слова" : "раз"));
        return made;
    };
    const int a = addRecord("А", lines(100, 5));
    const int b = addRecord("Б", lines(100, 9));
    std::vector<Line> mixed = lines(100, 5);
    mixed.push_back(line(101, "Голос Ивана", "0:30"));
    mixed.push_back(line(102, "не определён", "0:31"));
    mixed.push_back(line(103, " спикер", "0:32"));
    const int c = addRecord("В", mixed);
    Library::shared().setSpeaker(bound.id, 102, c);
    const int text = Library::shared().addText("Заметка о встрече");
    ASSERT_GT(text, 0);

    QStringList fives{QStringLiteral("%1:100 5 11").arg(a), QStringLiteral("%1:100 5 11").arg(c)};
    // Equal counts keep the library order of their records.
    QList<int> order;
    for (const Item& record : Library::shared().items())
        if (record.id == a || record.id == c) order.append(record.id);
    if (order.first() == c) fives.swapItemsAt(0, 1);
    const QStringList expected{QStringLiteral("%1:100 9 11").arg(b), fives.at(0), fives.at(1),
                               QStringLiteral("%1:102 1 31").arg(c)};
    EXPECT_EQ(unnamedLines(VoicesScreen::unnamedVoices()), expected)
        << "a bound automatic voice is listed; names with a word before спикер or after голос are not automatic";

    People::shared().hide(c, voice(100, "Спикер 1"), true);
    const auto hidden = unnamedLines(VoicesScreen::unnamedVoices());
    EXPECT_FALSE(hidden.contains(QStringLiteral("%1:100 5 11").arg(c)));
    EXPECT_TRUE(hidden.contains(QStringLiteral("%1:100 5 11").arg(a))) << "the hidden key is one record's voice";
}

TEST_F(VoiceLibraryDataTest, TheCacheAnswersAsAFreshWalkAfterEveryChange) {
    const int item = addRecord("Созвон", {line(100, "Спикер 1", "0:00"), line(101, "Ольга", "0:05")});
    const auto same = [&](const char* after) {
        EXPECT_EQ(cardLines(VoicesScreen::cards()), cardLines(VoicesScreen::walkCards())) << after;
        EXPECT_EQ(unnamedLines(VoicesScreen::unnamedVoices()), unnamedLines(VoicesScreen::walkUnnamedVoices())) << after;
    };
    same("at first");
    const Person olga = People::shared().add("Ольга");
    same("a person added");
    Library::shared().setSpeaker(olga.id, 101, item);
    same("a voice bound");
    People::shared().hide(item, voice(100, "Спикер 1"), true);
    same("a voice hidden");
    PeopleTest::seedPrint(olga, item, PeopleTest::axis(1));
    same("a print stored");
    Library::shared().rename(item, "Другое");
    EXPECT_EQ(VoicesScreen::source(*VoicesScreen::cards().first().print), VoicesScreen::source(*VoicesScreen::walkCards().first().print));
    const int other = addRecord("Ещё", {line(100, "Марк", "0:00")});
    same("a record added");
    Library::shared().remove(other);
    same("a record removed");
}

TEST_F(VoiceLibraryDataTest, FresherOrderAndReadiness) {
    const Person old = People::shared().add("Яков");
    const Person never = People::shared().add("Аркадий");
    const Person alsoNever = People::shared().add("Борис");
    const int item = addRecord("Давно", {line(100, "Спикер 1", "0:00")});
    Library::shared().setSpeaker(old.id, 100, item);
    VoicesScreen::Card heard, unheard, unheardToo;
    heard.person = old;
    unheard.person = never;
    unheardToo.person = alsoNever;
    EXPECT_TRUE(VoicesScreen::fresher(heard, unheard)) << "a card heard once goes before one never heard";
    EXPECT_FALSE(VoicesScreen::fresher(unheard, heard));
    EXPECT_TRUE(VoicesScreen::fresher(unheard, unheardToo)) << "never heard: name order";
    EXPECT_FALSE(VoicesScreen::fresher(unheardToo, unheard));

    const QList<std::pair<Voiceprints::Collected, QString>> readiness{
        {{true, 40, 3}, "Голос собран - дальше узнаю сам"},
        {{false, 29.5, 2}, "Голос собираю: 30 секунд из 30"},
        {{false, 29.5, 1}, "Голос собираю: нужна вторая запись с этим человеком"},
        {{false, 1, 2}, "Голос собираю: 1 секунда из 30"},
        {{false, 21, 2}, "Голос собираю: 21 секунда из 30"},
        {{false, 3, 2}, "Голос собираю: 3 секунды из 30"},
        {{false, 22, 2}, "Голос собираю: 22 секунды из 30"},
        {{false, 0, 2}, "Голос собираю: 0 секунд из 30"},
        {{false, 12, 2}, "Голос собираю: 12 секунд из 30"},
        {{false, 111, 2}, "Голос собираю: 111 секунд из 30"},
    };
    for (const auto& [collected, text] : readiness)
        EXPECT_EQ(VoicesScreen::readiness(collected), text) << collected.seconds;
}

TEST_F(VoiceLibraryDataTest, NameCardTurnCountsTakeTheirPluralForms) {
    for (const auto& [count, word] : QList<std::pair<int, QString>>{
             {1, "реплика"}, {21, "реплика"}, {3, "реплики"}, {11, "реплик"}, {12, "реплик"}}) {
        VoicesScreen::Card card;
        card.voiceName = "Лев";
        const int item = addRecord("Запись", {line(100, "Лев", "0:00")});
        card.targets = {{item, voice(100, "Лев")}};
        card.turns = count;
        EXPECT_EQ(VoicesScreen::source(card), QStringLiteral("В записи «Запись» · %1 %2 · голос ещё не запомнен").arg(count).arg(word));
    }
}
