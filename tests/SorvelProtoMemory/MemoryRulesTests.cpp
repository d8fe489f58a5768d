// The memory's pure rules: the upload envelope, time labels, the row status, the chip's look and
// the list's day labels.
#include "Memory/MemoryChipRules.h"
#include "Memory/MemoryEnvelope.h"
#include "Memory/MemoryList.h"
#include "Memory/MemoryRecords.h"
#include "Memory/MemoryRowStatus.h"
#include "ServerDoubles/MemoryServerDouble.h"

#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using nlohmann::json;
using MemoryEnvelope::Line;

TEST(MemoryEnvelope, MillisecondsOfTimeLabels) {
    const struct {
        const char* label;
        std::optional<qint64> expected;
    } cases[] = {
        {"0:07", 7000},
        {"12:34", 754000},
        {"1:02:03", 3723000},
        {"45", 45000},
        {"1::05", 65000},
        {" 1 : 05", 65000},
        {"-1:00", -60000},
        {"", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1:3x", std::nullopt},
        {"١:٠٥", std::nullopt},
        {"99999999999:00", 5999999999940000},
        {"9999999999999999:00", std::nullopt},
        {"153722867280912:55:00", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemoryEnvelope::milliseconds(QString::fromUtf8(c.label)), c.expected) << c.label;
}

TEST(MemoryEnvelope, SegmentsLeaveOutWhatTheyDoNotHold) {
    const MemoryEnvelope::Made made = MemoryEnvelope::compose(
        QStringLiteral("Участники: Ты - записал встречу."),
        {Line{QStringLiteral(" \tАнна "), QStringLiteral("sorvel:0f5d2a4e-0000-4000-8000-00000000000a"),
              QStringLiteral("человек"), QStringLiteral("  Начнём  \n"), QStringLiteral("0:07")},
         Line{QStringLiteral("  "), QStringLiteral("telemost:Anna K"), QStringLiteral("метаданные"),
              QStringLiteral("Без имени"), QStringLiteral("бред")},
         Line{std::nullopt, std::nullopt, std::nullopt, QStringLiteral(" \n "), QStringLiteral("0:09")},
         Line{QStringLiteral("Не определён"), std::nullopt, std::nullopt, QStringLiteral("Дальше"),
              QStringLiteral("1:00:00")}});
    EXPECT_EQ(made.text, QStringLiteral("Участники: Ты - записал встречу.\nАнна: Начнём\nБез имени\nНе определён: Дальше"));
    json segments = json::array();
    for (const auto& segment : made.segments) segments.push_back(segment);
    EXPECT_EQ(segments, json::parse(R"([
        {"text": "Участники: Ты - записал встречу."},
        {"speaker": "Анна", "text": "Начнём", "speaker_ref": "sorvel:0f5d2a4e-0000-4000-8000-00000000000a",
         "attribution_method": "человек", "t_start_ms": 7000},
        {"text": "Без имени", "speaker_ref": "telemost:Anna K", "attribution_method": "метаданные"},
        {"speaker": "Не определён", "text": "Дальше", "t_start_ms": 3600000}])"));
    EXPECT_EQ(MemoryEnvelope::compose(std::nullopt, {}).text, QString());
}

TEST(MemoryEnvelope, TheParticipantsCardNamesProjectAndPeople) {
    const Person me{QUuid::createUuid(), QStringLiteral("Ты"), std::nullopt};
    const Person nobody{QUuid::createUuid(), QStringLiteral("Гость"), std::nullopt};
    EXPECT_EQ(MemoryEnvelope::participants({}, QStringLiteral("Релиз")), std::nullopt);
    EXPECT_EQ(MemoryEnvelope::participants({me, nobody}, QStringLiteral("Релиз")),
              QStringLiteral("Проект: Релиз. Участники: Ты - записал встречу; Гость."));
    EXPECT_EQ(MemoryEnvelope::participants({nobody}, QString()), QStringLiteral("Участники: Гость."));
}

TEST(MemoryRemember, TheBodyKeepsItsMemberOrderAndKind) {
    const MemoryEnvelope::Segment header{std::nullopt, QStringLiteral("Участники: Гость."), {}, {}, {}};
    EXPECT_EQ(MemoryRememberRequest({QStringLiteral("Т"), QStringLiteral("текст"), QStringLiteral("record:7"), {header}})
                  .encoded(),
              QByteArray(R"({"title":"Т","text":"текст","kind":"meeting","segments":[{"text":"Участники: Гость."}],)"
                         R"("event_id":"record:7"})"));
    EXPECT_EQ(MemoryRememberRequest({QStringLiteral("З"), QStringLiteral("x"), QStringLiteral("note:/home/a/З.md"),
                                     {header}})
                  .encoded(),
              QByteArray(R"({"title":"З","text":"x","kind":"doc","event_id":"note:/home/a/З.md"})"));
}

TEST(MemoryRowStatus, TextsAndSpokenLabels) {
    const struct {
        std::optional<int> facts;
        const char* text;
        const char* spoken;
    } cases[] = {
        {std::nullopt, "В памяти", "В памяти. Число фактов пока недоступно"},
        {-1, "В памяти", "В памяти. Число фактов пока недоступно"},
        {0, "0 фактов", "В памяти: 0 фактов"},
        {1, "1 факт", "В памяти: 1 факт"},
        {2, "2 факта", "В памяти: 2 факта"},
        {5, "5 фактов", "В памяти: 5 фактов"},
        {11, "11 фактов", "В памяти: 11 фактов"},
        {14, "14 фактов", "В памяти: 14 фактов"},
        {21, "21 факт", "В памяти: 21 факт"},
        {22, "22 факта", "В памяти: 22 факта"},
        {101, "101 факт", "В памяти: 101 факт"},
        {111, "111 фактов", "В памяти: 111 фактов"},
        {112, "112 фактов", "В памяти: 112 фактов"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemoryRowStatus{c.facts}.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(MemoryRowStatus{c.facts}.accessibilityLabel(), QString::fromUtf8(c.spoken));
    }
    EXPECT_TRUE(MemoryRowStatus::sameTranscript(QStringLiteral("Анна: да\nнет"), QStringLiteral(" Анна:  да \t нет\n")));
    EXPECT_FALSE(MemoryRowStatus::sameTranscript(QStringLiteral("Анна: да"), QStringLiteral("Анна: нет")));
    EXPECT_FALSE(MemoryRowStatus::sameTranscript(QStringLiteral(" \n"), QStringLiteral("")));
}

TEST(MemoryChip, LabelHintAndLookFollowTheBank) {
    using MemoryChipRules::State;
    const QString queuedHint = QStringLiteral(
        "Сервер разбирает запись на факты, на длинный созвон уйдёт несколько минут. Нажми, чтобы убрать из очереди");
    const struct {
        State state;
        const char* label;
        bool spinning;
        bool settled;
    } cases[] = {
        {{}, "В ПАМЯТЬ AI", false, false},
        {{true, false, false, {}, 0}, "В ПАМЯТЬ AI", true, false},
        {{true, true, false, {}, 0}, "В ПАМЯТЬ AI", true, true},
        {{false, true, true, QStringLiteral("running"), 4}, "РАЗБИРАЮ…", true, false},
        {{false, true, true, QStringLiteral("queued"), 3}, "В ОЧЕРЕДИ · 3", true, false},
        {{false, true, true, QStringLiteral("queued"), 0}, "В ОЧЕРЕДИ", true, false},
        {{false, true, false, {}, 0}, "В ПАМЯТИ AI", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MemoryChipRules::label(c.state), QString::fromUtf8(c.label));
        EXPECT_EQ(MemoryChipRules::spinning(c.state), c.spinning);
        EXPECT_EQ(MemoryChipRules::settled(c.state), c.settled);
    }
    EXPECT_EQ(MemoryChipRules::hint({false, true, true, QStringLiteral("queued"), 0}), queuedHint);
    EXPECT_EQ(MemoryChipRules::hint({true, true, false, {}, 0}),
              QStringLiteral("Убрать из памяти AI: запись больше не будет источником ответов"));
    EXPECT_EQ(MemoryChipRules::hint({}), QStringLiteral("Добавить в память AI, затем задать вопрос в SORVEL AI. "
                                                        "На сервер отправится текст записи"));
}

TEST(MemoryList, DayLabelsUseTheFixedMonthTable) {
    const QTimeZone east(3 * 3600);
    const struct {
        std::optional<QString> input;
        const char* label;
    } cases[] = {
        {std::nullopt, ""},
        {QStringLiteral("2025-03-04T10:20:30Z"), "4 мар"},
        {QStringLiteral("2024-03-04 10:00:00"), "4 мар"},
        {QStringLiteral("2025-05-01 23:30:00"), "2 мая"},
        {QStringLiteral("2025-03-04T10:20:30.123+00:00"), "4 мар"},
        {QStringLiteral("2025-12-31T22:00:00-01:00"), "1 янв"},
        {QStringLiteral("2025-03-04"), "2025-03-04"},
        {QStringLiteral("not a date at all"), "not a date"},
        {QStringLiteral("abc"), "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemoryList::day(c.input, east), QString::fromUtf8(c.label)) << c.input.value_or("none").toStdString();
}

TEST(MemoryRecords, TheListReadsStrictly) {
    const auto read = [](const char* text) { return json::parse(text).get<MemoryItemsDTO>(); };
    const auto item = read(R"({"items": [{"source_id": 4, "title": "Т", "occurred_at": null, "traces": 3,
        "encoded": true}]})");
    ASSERT_EQ(item.items.size(), 1u);
    EXPECT_EQ(item.items[0].occurredAt, std::nullopt);
    EXPECT_EQ(item.items[0].queue, std::nullopt);
    for (const char* bad : {R"({"items": [{"source_id": 4, "title": "Т", "encoded": true}]})",
                            R"({"items": [{"source_id": 4, "title": "Т", "traces": 3}]})",
                            R"({"items": [{"source_id": 4, "title": "Т", "traces": 3, "encoded": true, "queue": 1}]})",
                            R"({"items": [{"source_id": "4", "title": "Т", "traces": 3, "encoded": true}]})"})
        EXPECT_THROW(read(bad), DecodingError) << bad;
}

TEST(MemoryServerRules, FactsAreTheTextsSentences) {
    EXPECT_EQ(doubles::MemoryServerDouble::facts(QStringLiteral("Анна: Сборка готова. Выпуск в пятницу!\nБорис: Да?")),
              (QStringList{QStringLiteral("Сборка готова."), QStringLiteral("Выпуск в пятницу!"), QStringLiteral("Да?")}));
}

TEST(MemoryServerRules, TheAnswerCountsRecordsAndNotesApart) {
    const std::vector<std::tuple<qsizetype, qsizetype, const char*>> cases{
        {1, 0, "Нашёл в 1 записи."},   {2, 0, "Нашёл в 2 записях."},  {11, 0, "Нашёл в 11 записях."},
        {21, 0, "Нашёл в 21 записи."}, {0, 1, "Нашёл в 1 заметке."},  {0, 3, "Нашёл в 3 заметках."},
        {2, 1, "Нашёл в 2 записях и 1 заметке."}};
    for (const auto& [records, notes, text] : cases)
        EXPECT_EQ(doubles::MemoryServerDouble::foundIn(records, notes), QString::fromUtf8(text)) << text;
}

} // namespace
} // namespace sorvel::proto
