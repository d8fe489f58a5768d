// The sixteen tools through the dispatcher as one table over a seeded data folder on a fixed clock
// in Moscow, the local readers the policy refuses called directly with their exact texts, tasks
// filed into the real task file, and the cards the tools deliver.
#include "Agent/Agent.h"
#include "AgentFixture.h"
#include "Library/Library.h"
#include "Library/LibraryStore.h"
#include "SorvelStorage/SorvelStorage.h"
#include "Tasks/CalendarStore.h"
#include "Agent/PersonDossier.h"
#include "People/People.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sorvel::test {
namespace {

using proto::Agent;
using proto::CalendarStore;

// The dispatcher's answer when the scope does not permit a tool. It has no "Ошибка:" prefix, so
// the table can tell a refusal from rejected arguments and from a tool that ran and had nothing to
// report.
const QString refused = QStringLiteral("Доступ к локальным данным не разрешён для этого хода");

// Seeds the library before each test body runs. The tests reach the tools two ways: run goes
// through the dispatcher and takes a scope, while direct calls such as AgentTools::summary(7) take
// none and so show what a reader says once it is reached.
class AgentToolsTest : public AgentTest {
protected:
    AgentToolsTest() {
        const QString path = proto::LibraryStore::fileURL();
        // QFile does not create missing folders, so without this the open below would fail on an
        // empty home.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Record 7 gives each reader something to select or leave out: turns at 00:10 and 05:30,
        // one whose time cannot be read, and a summary with every section filled. Its 07:00Z is
        // 10:00 in Moscow, still 10 March. Record 8 is a document without turns, and the meeting
        // lists below expect it to be absent.
        file.write(R"({"items": [
            {"id": 7, "title": "Планёрка", "date": "2026-03-10T07:00:00Z", "duration": 400, "dropped": [],
             "turns": [{"voiceID": 0, "voiceName": "Ты", "shade": 1, "text": "Начнём", "time": "00:10"},
                       {"voiceID": 100, "voiceName": "Анна", "shade": 1, "text": "Смету пришлю", "time": "05:30"},
                       {"voiceID": 100, "voiceName": "Анна", "shade": 1, "text": "Без времени", "time": "позже"}],
             "summary": {"text": "Обсудили смету", "points": ["Не решили сроки", "Бюджет"],
                         "decisions": ["Смета к пятнице"], "tasks": ["Прислать смету"]}},
            {"id": 8, "title": "Заметка", "kind": "document", "date": "2026-03-11T07:00:00Z", "duration": 1, "dropped": [],
             "turns": []}]})");
        // Closing flushes the buffered text, so the reopen below reads complete JSON.
        file.close();
        // The shared library read this home before the file was there.
        if (!aloneInItsProcess()) proto::Library::shared().reopen();
        proto::Library::shared().hideIntroduction();
    }

    static QString run(const QString& name, const QString& arguments, const AgentPrivacyScope& scope) {
        return runTask(AgentTools::run(name, arguments, scope));
    }

    // The task file's entry of that title.
    static std::optional<nlohmann::json> filed(const QString& title) {
        QFile file(storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') + CalendarStore::fileName);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        // With exceptions switched off, broken JSON gives a discarded value. That is neither an
        // object nor an array, so the walk ends at once and the caller gets an empty result.
        const auto document = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        std::optional<nlohmann::json> found;
        // A lambda cannot refer to itself by name, so it is handed to itself as the second
        // argument in order to recurse.
        const auto look = [&](const nlohmann::json& node, const auto& self) -> void {
            if (node.is_object()) {
                // The contains check has to come first: indexing a const JSON object by a key it
                // lacks is undefined behaviour.
                if (node.contains("title") && node["title"] == title.toStdString()) found = node;
                for (const auto& [key, value] : node.items()) self(value, self);
            } else if (node.is_array()) {
                for (const auto& value : node) self(value, self);
            }
        };
        look(document, look);
        return found;
    }
};

// Runs each row through the dispatcher and then reads the task file. The add_task rows write to
// the same file, so the checks after the loop depend on those rows having run.
TEST_F(AgentToolsTest, EverySixteenNamesAnswersByPolicyGrantAndArguments) {
    const AgentPrivacyScope base = AgentPrivacyScope::base();
    const AgentPrivacyScope live = allowLive();
    // Keeps the session of the real grant but carries a fresh random grant id, so it matches no
    // grant in force. The table expects even now to be refused under it, although the base scope
    // may call now: an outdated grant does not fall back to base rights.
    const AgentPrivacyScope stale = AgentPrivacyScope::makeLive(live.live->sessionID, QUuid::createUuid());
    const QString now = QStringLiteral("пятница, 13 марта 2026, 10:30. Завтра - суббота, 14 марта. Сроки в "
                                       "инструментах подписаны расстоянием от сегодня.");
    struct Case {
        QString name;
        QString arguments;
        AgentPrivacyScope scope;
        QString answer;
    };
    // The fixed clock stands at Friday 13 March. A task without a date goes to Monday the 16th,
    // and so does one dated "13.03.2026", since that is not the year-first form. "ТЫ" and "мне"
    // both mean the user, whose past date of 2 March is kept, while Анна's 1 March moves up to the
    // 13th. For memory_source, zero, a fraction, a string and 1e300 all count as no source_id. A
    // blank lexical_query is rejected even when semantic_query is filled.
    const QList<Case> cases{
        {"shell", "{}", live, "Ошибка: инструмента «shell» нет"},
        {"now", "{}", base, now},
        {"now", "not json", live, now},
        {"now", "{}", stale, refused},
        {"captions", "{}", base, refused},
        {"captions", "{}", stale, refused},
        {"captions", R"({"chars": 800})", live, "Живые субтитры не включены или доступ к ним отозван."},
        {"call_peers", "{}", base, refused},
        {"call_peers", "{}", live, "Созвона в Телемосте сейчас нет."},
        {"people", "{}", live, refused},
        {"person", R"({"name": "Анна"})", live, refused},
        {"tasks", "{}", base, refused},
        {"meetings", "{}", live, refused},
        {"summary", R"({"item": 7})", live, refused},
        {"transcript", R"({"item": 7})", base, refused},
        {"rhythm", "{}", live, refused},
        {"open_record", R"({"item": 7})", live, refused},
        {"search_memory", R"({"lexical_query": "  ", "semantic_query": "бюджет"})", base,
         "Ошибка: нужны lexical_query и semantic_query"},
        {"memory_source", R"({"source_id": 0})", base, "Ошибка: нужен source_id"},
        {"memory_source", R"({"source_id": 2.5})", base, "Ошибка: нужен source_id"},
        {"memory_source", R"({"source_id": "7"})", base, "Ошибка: нужен source_id"},
        {"memory_source", R"({"source_id": 1e300})", base, "Ошибка: нужен source_id"},
        {"add_task", R"({"text": " \n "})", base, "Ошибка: пустая задача"},
        {"add_task", R"({"text": "Отправить отчёт"})", base, "Поставил в календарь на 16 марта: Отправить отчёт"},
        {"add_task", R"({"text": "Позвонить", "assignee": "ТЫ", "date": "13.03.2026"})", base,
         "Поставил в календарь на 16 марта: Позвонить"},
        {"add_task", R"({"text": "Купить билеты", "assignee": "мне", "date": "2026-03-02"})", base,
         "Поставил в календарь на 2 марта: Купить билеты"},
        {"add_task", R"({"text": "Прислать смету", "assignee": "Анна", "date": "2026-03-01"})", live,
         "Поставил на контроль на 13 марта: Прислать смету (Анна)"},
        {"post_card", "[1, 2]", base, "Ошибка: нужны заголовок и строки"},
        {"post_card", R"({"title": "Итог", "lines": ["a", 1]})", base, "Ошибка: нужны заголовок и строки"},
        {"draft_message", R"({"text": "Привет"})", base, "Подготовил сообщение для человека, пользователь скопирует сам."},
        {"draft_message", R"({"person": "Анна", "text": "  "})", base, "Ошибка: пустой текст"},
    };
    for (const Case& c : cases) {
        // Names the tool and its arguments in a failure. EXPECT_EQ lets the remaining rows run, so
        // one wrong answer does not hide the others.
        SCOPED_TRACE((c.name + " " + c.arguments).toStdString());
        EXPECT_EQ(run(c.name, c.arguments, c.scope), c.answer);
    }
    const auto own = filed(QStringLiteral("Отправить отчёт"));
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["source"], "Помощник");
    // Days are stored as the UTC instant of local midnight. Moscow is three hours ahead, so 00:00
    // on 16 March is written as 21:00Z on the 15th.
    EXPECT_EQ((*own)["day"], "2026-03-15T21:00:00Z") << "Monday in Moscow";
    // A task given to someone else is filed under a longer title than the answer shows:
    // "Проверить: " in front and the assignee in brackets behind.
    const auto control = filed(QStringLiteral("Проверить: Прислать смету (Анна)"));
    ASSERT_TRUE(control);
    EXPECT_EQ((*control)["day"], "2026-03-12T21:00:00Z") << "a past date is checked today";
    EXPECT_EQ(filed(QStringLiteral("Купить билеты")).value()["day"], "2026-03-01T21:00:00Z") << "an own past date stays";
    EXPECT_TRUE(agentLines().contains(QStringLiteral("агент: на контроль «Прислать смету» (Анна) на 13 марта")));
}

// From Saturday 14 March both kinds of task land on Monday the 16th. For the other person's task
// this differs from the Friday case: its past date would move to today, but today is a day off, so
// it moves on to the next working day.
TEST_F(AgentToolsTest, OnASaturdayTasksGoToMonday) {
    // The fixture's clock reads this member, so assigning it moves the time the tools see.
    now = QDateTime(QDate(2026, 3, 14), QTime(9, 0));
    const auto base = AgentPrivacyScope::base();
    EXPECT_EQ(run("add_task", R"({"text": "Своя"})", base), "Поставил в календарь на 16 марта: Своя");
    EXPECT_EQ(run("add_task", R"({"text": "Чужая", "assignee": "Олег", "date": "2026-03-01"})", base),
              "Поставил на контроль на 16 марта: Чужая (Олег)");
    EXPECT_EQ(filed(QStringLiteral("Проверить: Чужая (Олег)")).value()["day"], "2026-03-15T21:00:00Z");
}

TEST_F(AgentToolsTest, ACardShowsSixtyCharactersAndSixLinesAndReachesTheTurnsSinkOrTheFeed) {
    const QString title = QString(70, QChar(u'т'));
    // Nine lines, one of them blank, against a limit of six. Dropping the blank first leaves
    // eight, and the cut then removes "семь" and "восемь". The warn positions 1 and 3 therefore
    // mark "два" and "четыре"; counted in the raw list they would point at the blank and at "три".
    nlohmann::json arguments{{"title", title.toStdString()},
                             {"lines", {"один", " ", "два", "три", "четыре", "пять", "шесть", "семь", "восемь"}},
                             {"warn", {1, 3}}};
    // The answer repeats all 70 characters of the title, while the card below keeps 60.
    EXPECT_EQ(AgentTools::postCard(arguments), QStringLiteral("Показал карточку «") + title + QStringLiteral("»."));
    ASSERT_EQ(Agent::shared().cards().size(), 1) << "no turn runs: to the feed";
    const Agent::Card& card = Agent::shared().cards().first();
    EXPECT_EQ(card.kind, Agent::Card::Kind::post);
    EXPECT_EQ(card.title, QString(60, QChar(u'т')));
    QStringList lines;
    QList<bool> warned;
    for (const auto& line : card.lines) {
        lines.append(line.text);
        warned.append(line.warn);
    }
    EXPECT_EQ(lines, (QStringList{"один", "два", "три", "четыре", "пять", "шесть"}));
    EXPECT_EQ(warned, (QList<bool>{false, true, false, true, false, false})) << "positions among the kept lines";
    EXPECT_EQ(card.at, now);

    // One fractional entry voids the list as a whole, so the valid position 1 is not marked
    // either.
    arguments["warn"] = {1, 2.5};
    AgentTools::postCard(arguments);
    for (const auto& line : Agent::shared().cards().last().lines) EXPECT_FALSE(line.warn) << "a broken warn list is none";

    // The name is trimmed of its spaces and tab before it goes into the title, and is used there
    // in the form given, without declension.
    AgentTools::draftMessage({{"person", "  Анна\t"}, {"text", "Смету жду\n"}});
    const Agent::Card& draft = Agent::shared().cards().last();
    EXPECT_EQ(draft.title, "Сообщение для Анна");
    // Must stop the test on failure, because first() on an empty list is invalid.
    ASSERT_EQ(draft.actions.size(), 1);
    EXPECT_EQ(draft.actions.first().title, "Скопировать");
}

TEST_F(AgentToolsTest, TheRefusedLocalReadersAnswerInTheirOwnWords) {
    EXPECT_EQ(AgentTools::summary(-1), "У записи #-1 нет разбора.");
    // Sections come in a fixed order, decisions ahead of points, although the seeded JSON has them
    // the other way round. Entries within a section are joined with "; ".
    EXPECT_EQ(AgentTools::summary(7),
              "Главное: Обсудили смету\nРешения: Смета к пятнице\nКлючевое: Не решили сроки; Бюджет\nЗадачи: Прислать смету");
    EXPECT_EQ(AgentTools::transcript(-1, 0, 3000), "У записи #-1 нет расшифровки.");
    // Voice 100 appears as "Собеседник 1" although the record stores the name "Анна", because no
    // person has been bound to that voice here. From minute 0 the turn with the unreadable time is
    // printed too, with its text in place of a time.
    EXPECT_EQ(AgentTools::transcript(7, 0, 3000),
              "[00:10] Ты: Начнём\n[05:30] Собеседник 1: Смету пришлю\n[позже] Собеседник 1: Без времени\n");
    EXPECT_EQ(AgentTools::transcript(7, 5, 3000), "[05:30] Собеседник 1: Смету пришлю\n") << "an unreadable time is skipped";
    // The last readable turn is at 05:30, which is before minute 6, so the reader explains the gap
    // instead of returning an empty string.
    EXPECT_EQ(AgentTools::transcript(7, 6, 3000), "После 6-й минуты реплик нет.");
    EXPECT_EQ(AgentTools::meetings(std::nullopt, 8), "#7 · Планёрка · 10 марта");
    // Neither an unknown name nor a zero as the second argument empties the list: the same meeting
    // comes back as without a filter.
    EXPECT_EQ(AgentTools::meetings(QStringLiteral("Никто"), 0), "#7 · Планёрка · 10 марта");
    EXPECT_EQ(AgentTools::rhythm(), "Регулярных встреч по записям пока не видно (нужны три повтора).");
    EXPECT_EQ(AgentTools::people(), "В реестре пока нет людей с должностями.");
    // A name stored with a voice in a record does not make a registry entry. The same query
    // succeeds in the dossier test below, once the voice has been bound to a person.
    EXPECT_EQ(AgentTools::person(QStringLiteral("Анной")), "В реестре нет человека «Анной».");
    EXPECT_EQ(AgentTools::tasks(QStringLiteral("all")), "Открытых задач нет.");
    EXPECT_EQ(AgentTools::openRecord(99, std::nullopt), "Записи #99 нет.");

    // The user's own past date is kept, which is how this task comes to be listed as overdue.
    AgentTools::addTask({{"text", "Вчерашняя"}, {"date", "2026-03-12"}});
    AgentTools::addTask({{"text", "Проверить смету"}, {"assignee", "Анна"}, {"date", "2026-03-25"}});
    // The filter word is case-sensitive. "MINE" is not taken as the own-tasks filter, so the
    // controlled task is listed as well; the lowercase form below drops it.
    EXPECT_EQ(AgentTools::tasks(QStringLiteral("MINE")),
              "- Вчерашняя · срок 12 марта (четверг, вчера) · ПРОСРОЧЕНО · своя · из «Помощник»\n"
              "- Проверить: Проверить смету (Анна) · срок 25 марта (среда, через 12 дней) · контроль: Анна · из «Помощник»");
    EXPECT_EQ(AgentTools::tasks(QStringLiteral("mine")),
              "- Вчерашняя · срок 12 марта (четверг, вчера) · ПРОСРОЧЕНО · своя · из «Помощник»");
}

TEST_F(AgentToolsTest, DayLabelsCountDaysInRussian) {
    const QDateTime today(QDate(2026, 3, 13), QTime(10, 30));
    // The counts cover the Russian plural forms: 21 takes "день", 22 takes "дня", and 5, 11 and 12
    // take "дней". The last two show that the teens do not follow their final digit. Offsets 21
    // and 22 also cross into April.
    const QList<std::pair<int, QString>> cases{
        {0, "13 марта (пятница, сегодня)"},      {1, "14 марта (суббота, завтра)"},
        {-1, "12 марта (четверг, вчера)"},       {-5, "8 марта (воскресенье, 5 дней назад)"},
        {11, "24 марта (вторник, через 11 дней)"}, {12, "25 марта (среда, через 12 дней)"},
        {21, "3 апреля (пятница, через 21 день)"}, {22, "4 апреля (суббота, через 22 дня)"},
    };
    for (const auto& [days, label] : cases) EXPECT_EQ(AgentTools::dayLabel(today.addDays(days), today), label);
    // Ten minutes before midnight on the last day of a month, so tomorrow has to change both the
    // day and the month name.
    now = QDateTime(QDate(2026, 3, 31), QTime(23, 50));
    EXPECT_TRUE(AgentTools::now().startsWith("вторник, 31 марта 2026, 23:50. Завтра - среда, 1 апреля."));
}

// A call counts as current while its log entry ended recently: 30 seconds ago still passes, 121
// seconds ago does not, even though callBusy keeps returning true in both cases.
TEST_F(AgentToolsTest, CallPeersNamesTheKnownAndCountsTheStrangers) {
    AgentServices& services = AgentServices::current();
    services.callBusy = [] { return true; };
    proto::CallLog::Meeting meeting;
    meeting.localGuid = QStringLiteral("me");
    meeting.begin = now.addSecs(-600);
    meeting.end = now.addSecs(-30);
    // The first peer carries the local guid and is left out of the count, which is why three
    // entries give two strangers. The id "u-2" alone does not make p2 a known person.
    meeting.peers = {{QStringLiteral("me"), std::nullopt, meeting.begin, meeting.end},
                     {QStringLiteral("p1"), std::nullopt, meeting.begin, meeting.end},
                     {QStringLiteral("p2"), QStringLiteral("u-2"), meeting.begin, meeting.end}};
    services.callMeetings = [meeting] { return QList<proto::CallLog::Meeting>{meeting}; };
    EXPECT_EQ(AgentTools::callPeers(), "Знакомых по номеру нет; незнакомых участников: 2");
    services.callMeetings = [meeting, this] {
        proto::CallLog::Meeting old = meeting;
        old.end = now.addSecs(-121);
        return QList<proto::CallLog::Meeting>{old};
    };
    EXPECT_EQ(AgentTools::callPeers(), "Созвона в Телемосте сейчас нет.");
}

} // namespace
} // namespace sorvel::test

namespace sorvel::test {
namespace {

using proto::PersonDossier;

// Adds people to the seeded library and gives the shared Agent test parts, so that cards can be
// shown and inspected without a real panel.
class AgentPeopleTest : public AgentToolsTest {
protected:
    AgentPeopleTest() {
        proto::Agent::Parts parts;
        parts.panelVisible = [] { return true; };
        parts.clock = Clock::monotonic();
        proto::Agent::shared().setParts(std::move(parts));
    }
    // The shared Agent outlives the test, so the live parts must be put back or later tests would
    // run with this fixture's clock and visibility.
    ~AgentPeopleTest() override { proto::Agent::shared().setParts(proto::Agent::Parts::live()); }

    // Анна speaks as the second voice of record 7.
    static proto::Person anna() {
        proto::People& people = proto::People::shared();
        proto::Library::shared().items();
        people.name(proto::Voice{100, QStringLiteral("Собеседник 1"), QColor()}, 7, QStringLiteral("Анна"));
        const auto found = people.person(QStringLiteral("Анна"));
        EXPECT_TRUE(found);
        people.add(QStringLiteral("Дизайнер"), QStringLiteral("Сайт"), found.value());
        return found.value();
    }

    static QStringList texts(const QList<proto::Agent::Line>& lines) {
        QStringList list;
        for (const auto& line : lines) list.append(line.text);
        return list;
    }
};

TEST_F(AgentPeopleTest, ADossierCountsTheMeetingsAndTellsWhatTheLastOneLeftOpen) {
    // This person has no voice bound, so nothing in the library belongs to them: the count is
    // zero, there is no last record, and the card has no subtitle.
    const proto::Person stranger = proto::People::shared().add(QStringLiteral("Олег"));
    const PersonDossier none = PersonDossier::build(stranger);
    EXPECT_EQ(none.meetings, 0);
    EXPECT_FALSE(none.lastItem);
    EXPECT_EQ(texts(none.lines(now)), QStringList{"Первая встреча в записях"});
    EXPECT_FALSE(Agent::personCard(stranger).subtitle);

    const proto::Person person = anna();
    const PersonDossier dossier = PersonDossier::build(person);
    ASSERT_EQ(dossier.meetings, 1) << "the voice bound to the person speaks in record 7";
    EXPECT_EQ(dossier.lastItem, 7);
    // Of the two summary points only the unresolved one is carried over; "Бюджет" is left out. The
    // decision follows with its own prefix.
    EXPECT_EQ(texts(dossier.lines(now)), (QStringList{"Не решили сроки", "Прошлый раз решили: Смета к пятнице"}));
    const Agent::Card card = Agent::personCard(person);
    EXPECT_EQ(card.title, "Анна");
    EXPECT_EQ(card.subtitle, std::optional<QString>("Дизайнер · Сайт · 1 запись · последняя 10 марта"));
    ASSERT_EQ(card.actions.size(), 1);
    EXPECT_EQ(card.actions.first().title, "Прошлая встреча");
    // Олег is in the registry as well but has no meetings, so only one person is returned. A limit
    // of zero gives an empty list here, unlike the zero passed to meetings above.
    EXPECT_EQ(PersonDossier::recentPeople(8).size(), 1);
    EXPECT_TRUE(PersonDossier::recentPeople(0).isEmpty());
    // The inflected "Анной" is resolved to the registered "Анна". This text words the decision
    // line differently from the dossier line checked above, so the two have to be kept in step
    // separately.
    EXPECT_EQ(AgentTools::person(QStringLiteral("Анной")),
              "Анна\nДолжность: Дизайнер · Сайт\n1 запись · последняя 10 марта\nПоследняя запись #7: Планёрка\n"
              "Не решили сроки\nРешили в прошлый раз: Смета к пятнице");
}

// Repeating a person adds no second card. Four people at once share one card, which brings the
// count to two: Анна's own and the common one.
TEST_F(AgentPeopleTest, PeopleAreShownOnceAndFourOrMoreInOneCard) {
    Agent& agent = Agent::shared();
    const proto::Person person = anna();
    agent.show(person);
    agent.show(person);
    EXPECT_EQ(agent.count(), 1);
    QList<proto::Person> four;
    for (const char* name : {"Юрий", "Борис", "Вера"}) four.append(proto::People::shared().add(QString::fromUtf8(name)));
    // Анна is added last but expected first, so the card must sort by name rather than keep the
    // order it was given.
    four.append(person);
    agent.showAll(four);
    ASSERT_EQ(agent.count(), 2);
    const Agent::Card& all = agent.cards().last();
    EXPECT_EQ(all.title, "На встрече: 4");
    EXPECT_EQ(all.subtitle, std::optional<QString>("Анна, Борис, Вера, Юрий"));
    EXPECT_EQ(texts(all.lines), QStringList{"Открытых задач по разборам ни с кем нет"});
    // Guards the index below. The actions follow the sorted names, so position 1 is Борис.
    ASSERT_EQ(all.actions.size(), 4);
    all.actions[1].run();
    EXPECT_EQ(agent.cards().last().title, "Борис") << "the action reopens that person's own card";
}

} // namespace
} // namespace sorvel::test
