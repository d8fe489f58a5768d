// The summariser's answer and request in their wire forms, and how texts are counted.
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Summary/SummaryAnswer.h"
#include "SorvelProto/Summary/SummaryEngine.h"
#include "SorvelProto/Summary/SummaryService.h"
#include "support/ScopedEnvironment.h"

#include <ctime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sorvel::proto {
namespace {

using meetings::MeetingImportSummaryActionItem;
using nlohmann::json;

// Wraps the literal as the raw UTF-8 bytes a reply would carry. The QByteArray constructor stops
// at the terminating null, so a body with an embedded null can't be tested through this helper.
std::optional<SummaryResult> readAnswer(const char* text) {
    return SummaryAnswer::read(QByteArray(text));
}

// The bodies run from unparsable text to the right shape with nothing usable in it. The fields
// count only inside a "result" object, a title alone is not enough, and text that is blank after
// trimming counts as absent. A value of the wrong type is treated as missing, so it never turns
// into an error or an exception.
TEST(SummaryAnswer, AnswersWithoutASummaryOrListsAreNoResult) {
    for (
        const char* empty : {
            "",
            "not json",
            "[1, 2]",
            R"("result")",
            R"({"summary": "на верхнем уровне"})",
            R"({"result": "текстом"})",
            R"({"result": {"title": "Только название"}})",
            R"({"result": {"summary": " \n\t", "key_points": ["", "  "], "action_items": [{"text": " "}, 5]}})",
            R"({"result": {"summary": 5, "decisions": {"text": "не список"}}})",
        }) {
        // Streaming the body names the failing case, since all of them share this one assertion.
        EXPECT_FALSE(readAnswer(empty)) << empty;
    }
}

TEST(SummaryAnswer, ListsTakeStringsAndObjectsTrimmedAndDropTheRest) {
    const auto result = readAnswer(R"({"result": {
        "key_points": ["  Padded  ", "", {"title": "Заголовок"}, 42, {"text": 5, "title": "Из title"},
                       {"text": "Текст", "title": "не этот"}, {"other": "x"}, "Padded"],
        "decisions": [null, "Решили"]}})");
    // ASSERT stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(result) << "points alone make a result, even with an empty summary";
    EXPECT_EQ(result->summary, QString());
    // Eight entries give five points. "  Padded  " is trimmed, while "", 42 and the object with
    // neither key are dropped. A "text" that is not a string falls through to "title", and a
    // usable "text" wins over "title". The second "Padded" stays: order is kept and duplicates are
    // not merged.
    EXPECT_EQ(result->keyPoints, (QStringList{"Padded", "Заголовок", "Из title", "Текст", "Padded"}));
    EXPECT_EQ(result->decisions, QStringList{"Решили"});
    // A missing model reads as an empty string, while missing tokens are an empty optional, so a
    // count of zero stays distinct from no count.
    EXPECT_EQ(result->model, QString());
    EXPECT_FALSE(result->tokens);
}

TEST(SummaryAnswer, ActionsAndDueDatesAreReadApart) {
    sorvel::test::ScopedEnvironment zone;
    zone.set("TZ", "Asia/Vladivostok");
    // The C library caches the zone, so changing TZ in the environment is not enough. Without this
    // call the due date below could be worked out in the machine's own zone.
    tzset();
    const auto result =
        readAnswer(R"({"model": " m ", "usage": {"total_tokens": 77}, "result": {"summary": " Итог ",
        "action_items": [
            "  Позвонить  ",
            {"title": "Из названия", "due_date": "2026-03-12"},
            {"text": " Отправить ", "assignee": " Анна ", "due": " к пятнице ", "due_date": "  2026-03-13\t"},
            {"text": "Пустые поля", "assignee": "  ", "due": 5, "due_date": "13.03.2026"},
            {"text": "С переводом строки", "due_date": "2026-03-14\n"},
            {"text": "Отправить", "due_date": "2026-03-20"},
            {"text": "Нет такой даты", "due_date": "2026-02-30"},
            7, {"assignee": "без текста"}]}})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->summary, QStringLiteral("Итог"));
    EXPECT_EQ(result->model, QStringLiteral(" m ")) << "the model is not trimmed";
    EXPECT_EQ(result->tokens, 77);
    // Nine entries give seven actions: the bare 7 and the object without any text are dropped. A
    // blank assignee and a numeric due are left unset and the action is kept. Both "Отправить"
    // entries stay as separate actions, although they share one key among the due dates.
    const std::vector<MeetingImportSummaryActionItem> expected{
        {QStringLiteral("Позвонить")},
        {QStringLiteral("Из названия")},
        {QStringLiteral("Отправить"), QStringLiteral("Анна"), QStringLiteral("к пятнице")},
        {QStringLiteral("Пустые поля")},
        {QStringLiteral("С переводом строки")},
        {QStringLiteral("Отправить")},
        {QStringLiteral("Нет такой даты")},
    };
    EXPECT_EQ(result->actions, expected);
    // The other dated actions add no key: one has its name in "title", "13.03.2026" is not in
    // year-month-day form, "2026-03-14\n" ends in a line break, and 30 February is not on the
    // calendar. A date that is refused does not drop its action.
    ASSERT_EQ(result->dueDates.size(), 1u) << "keyed by \"text\" only; the later one of the same text wins";
    const QDateTime due = result->dueDates.at(QStringLiteral("Отправить"));
    EXPECT_EQ(due.toLocalTime().time(), QTime(0, 0));
    // Comparing in UTC pins the instant and not just the clock reading. 2026-03-20 00:00 in
    // Vladivostok, ten hours ahead, is 14:00 UTC on the 19th.
    EXPECT_EQ(due.toUTC(), QDateTime(QDate(2026, 3, 19), QTime(14, 0), Qt::UTC))
        << "midnight of that day in the system's zone";
    // The order matters: tzset must run after TZ is put back, or the C library would keep the
    // Vladivostok zone for the tests that follow in this process.
    zone.restore();
    tzset();
}

// Quoted, fractional and boolean totals, a missing total and a usage that is no object leave the
// count empty, yet the result itself is still returned.
TEST(SummaryAnswer, TokensAreOnlyAWholeNumberInsideUsage) {
    const struct {
        const char* usage;
        std::optional<qint64> tokens;
    } cases[] = {
        {R"({"total_tokens": 1834})", 1834},         {R"({"total_tokens": "1834"})", std::nullopt},
        {R"({"total_tokens": 12.5})", std::nullopt}, {R"({"total_tokens": true})", std::nullopt},
        {R"({"prompt_tokens": 3})", std::nullopt},   {R"(1834)", std::nullopt},
    };
    for (const auto& c : cases) {
        // The fragment is spliced in unquoted, so the bare 1834 case makes "usage" itself a
        // number. The summary "s" keeps the body a valid result, so each case gets as far as the
        // token check.
        const QByteArray body = QByteArray(R"({"result": {"summary": "s"}, "usage": )") + c.usage + "}";
        const auto result = SummaryAnswer::read(body);
        ASSERT_TRUE(result) << c.usage;
        EXPECT_EQ(result->tokens, c.tokens) << c.usage;
    }
}

TEST(SummaryRequest, TheBodyLeavesOutWhatIsAbsentAndNeverWritesNull) {
    // Parsing the body back compares structure, so key order and spacing in the written request do
    // not matter here.
    const auto body = [](const std::optional<SummaryCard>& card) {
        return json::parse(
            SummaryService::requestBody(QStringLiteral("текст"), QStringLiteral(""), card).toStdString());
    };
    // The title is empty but still written: "title" and "text" are part of the body even without a
    // card.
    EXPECT_EQ(body(std::nullopt), (json{{"title", ""}, {"text", "текст"}}));
    EXPECT_EQ(body(SummaryCard{}), (json{{"title", ""}, {"text", "текст"}}))
        << "no participants key for none";
    SummaryCard card{
        QStringLiteral("meeting"),
        QString(),
        QStringLiteral("2026-03-05"),
        0,
        {{QStringLiteral("Анна"), std::nullopt}, {QStringLiteral("Ты"), QStringLiteral("роль")}}};
    // Set but empty differs from absent. The null QString given as the project is written as "",
    // and 0 minutes is written as 0, while Анна's missing role leaves out the key altogether.
    EXPECT_EQ(body(card), (json{{"title", ""},
                                {"text", "текст"},
                                {"kind", "meeting"},
                                {"project", ""},
                                {"date", "2026-03-05"},
                                {"duration_minutes", 0},
                                {"participants", {{{"name", "Анна"}}, {{"name", "Ты"}, {"role", "роль"}}}}}));
}

// Unicode scalar values decide "too short", characters as the user sees them "too long"; the
// UTF-16 length decides neither.
TEST(SummaryCounting, TextsAreCountedInScalarsForTheMinimumAndInCharactersForTheMaximum) {
    const QString emoji = QStringLiteral("😀");                // 1 scalar, 2 units, 1 character
    const QString composed = QStringLiteral("e\u0301");       // 2 scalars, 2 units, 1 character
    const QString family = QStringLiteral("👨\u200D👩\u200D👧"); // 5 scalars, 8 units, 1 character
    // 199 emoji take 398 UTF-16 units and are still too short, while 100 composed letters are only
    // 100 characters but reach the 200 scalars needed. The last row holds 203 scalars with its
    // padding; the minimum is judged on the 199 left after trimming.
    const struct {
        QString text;
        qsizetype scalars;
        qsizetype units;
        int characters;
        bool tooShort;
    } cases[] = {
        {emoji.repeated(199), 199, 398, 199, true},
        {emoji.repeated(200), 200, 400, 200, false},
        {composed.repeated(100), 200, 200, 100, false},
        {composed.repeated(99) + QStringLiteral("e"), 199, 199, 100, true},
        {family.repeated(40), 200, 320, 40, false},
        {QStringLiteral(" \n") + QString(199, u'я') + QStringLiteral("\t "), 203, 203, 203, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        // scalarCount counts the padding and tooShort does not, so the last row expects 203 here
        // and still expects "too short" below.
        EXPECT_EQ(SummaryService::scalarCount(c.text), c.scalars);
        EXPECT_EQ(c.text.size(), c.units);
        EXPECT_EQ(Graphemes::count(c.text), c.characters);
        EXPECT_EQ(SummaryService::tooShort(c.text), c.tooShort);
    }
    EXPECT_TRUE(SummaryService::tooShort(QString()));
}

// The form depends on the last two digits. 21 takes the singular and 104 the form for two to four,
// but 11 and 112 take the form for many, because numbers ending in 11 to 14 are exceptions. Zero
// takes the form for many too.
TEST(SummaryCounting, NoticeCountsFollowTheRussianPlural) {
    const struct {
        qint64 n;
        const char* text;
    } cases[] = {
        {0, "0 решений · 0 задач"},        {1, "1 решение · 1 задача"},    {3, "3 решения · 3 задачи"},
        {11, "11 решений · 11 задач"},     {21, "21 решение · 21 задача"}, {112, "112 решений · 112 задач"},
        {104, "104 решения · 104 задачи"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SummaryEngine::counts(c.n, c.n), QString::fromUtf8(c.text)) << c.n;
    // Each noun agrees with its own number, so the two halves can take different forms.
    EXPECT_EQ(SummaryEngine::counts(1, 2), QStringLiteral("1 решение · 2 задачи"));
    EXPECT_EQ(SummaryEngine::counts(5, 11), QStringLiteral("5 решений · 11 задач"));
}

} // namespace
} // namespace sorvel::proto
