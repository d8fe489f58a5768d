// The development server's summariser: which sentences become the digest, the points, the
// decisions and the tasks, and what of the transcript's lines it keeps.
#include "ServerDoubles/SummaryRules.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using doubles::SummaryRules::result;
using doubles::SummaryRules::sentences;
using nlohmann::json;

// Each row compares the whole list, so sentence order, end marks and inner punctuation all count.
// The time in brackets is what marks a speaker: "[01:02] Анна Петрова:" goes, while "Решили так:"
// has no time before it and stays as speech.
TEST(SummaryRulesTest, SentencesKeepTheSpeechAndDropOnlyTheTurnsTimeAndSpeaker) {
    const struct {
        const char* name;
        QString text;
        QStringList expected;
    } rows[] = {
        {"a turn of the application's text",
         QStringLiteral("[01:02] Анна Петрова: Первое. Второе!\n"),
         {QStringLiteral("Первое."), QStringLiteral("Второе!")}},
        {"a colon in speech without a time stays",
         QStringLiteral("Решили так: выпускаем. Всё?"),
         {QStringLiteral("Решили так: выпускаем."), QStringLiteral("Всё?")}},
        {"a time without a speaker",
         QStringLiteral("[00:05] просто текст"),
         {QStringLiteral("просто текст")}},
        {"blank lines and spaces", QStringLiteral("\n  \n [00:01] Б: …  \n"), {QStringLiteral("…")}},
        {"an ellipsis ends a sentence",
         QStringLiteral("Ну… посмотрим"),
         {QStringLiteral("Ну…"), QStringLiteral("посмотрим")}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sentences(row.text), row.expected) << row.name;

    // Random words from a tiny model come without punctuation: one sentence, cut after a word.
    const QString words = QStringLiteral("слово ").repeated(100);
    // A hundred words of six code units make 600 units without an end mark, and they still count
    // as one sentence, not as none.
    const QStringList cut = sentences(words);
    ASSERT_EQ(cut.size(), 1);
    // The limit is 240 units of text plus one for the ellipsis that marks the cut. Forty words
    // with their spaces fill exactly 240.
    EXPECT_LE(cut[0].size(), 241);
    EXPECT_TRUE(cut[0].endsWith(QStringLiteral("слово…"))) << cut[0].toStdString();
    // The 240th code unit is the first half of a pair.
    const QStringList emoji = sentences(QStringLiteral("a") + QStringLiteral("😀").repeated(200));
    ASSERT_EQ(emoji.size(), 1);
    // chopped(1) takes off the ellipsis, so back() is the last unit kept from the text. The "a" in
    // front puts the pairs at odd indexes, and with no space in the text the cut can't fall back
    // to a word's end.
    EXPECT_FALSE(emoji[0].chopped(1).back().isHighSurrogate()) << "a cut never splits a character";
}

// One transcript feeds all the lists, so the test also shows what a sentence in one list means for
// the others. The date is passed in because relative deadlines depend on it.
TEST(SummaryRulesTest, DecisionAndTaskWordsSortTheSentences) {
    // A Wednesday.
    const QDate today(2026, 3, 11);
    const json made =
        result(QStringLiteral("Созвон"),
               QStringLiteral("[00:00] Анна: РЕШЕНО: переходим на новый сервер.\n"
                              "[00:10] Олег: Беру миграцию на себя, закончу к понедельнику.\n"
                              "[00:20] Анна: Нужно обновить документацию. Сделать это до конца недели.\n"
                              "[00:30] Олег: Решили, что надо сделать резервную копию.\n"
                              "[00:40] Анна: Понедельник подходит всем.\n"
                              "[00:50] Ты: Я сделаю рассылку клиентам до пятницы.\n"),
               today);
    // The keyword matches in any case, as "РЕШЕНО" shows, and the sentence keeps its own spelling.
    EXPECT_EQ(made["decisions"], json::array({"РЕШЕНО: переходим на новый сервер.",
                                              "Решили, что надо сделать резервную копию."}))
        << "a sentence may be a decision and a task";
    // The tasks keep the transcript's order, and a key without a value is left out, not set to
    // null. "Беру" and "Я сделаю" name the speaker as assignee; "Нужно обновить" names nobody,
    // though Анна says it. From Wednesday the 11th, Monday is the 16th, and both Friday and the
    // end of the week are the 13th.
    EXPECT_EQ(made["action_items"],
              json::array({{{"text", "Беру миграцию на себя, закончу к понедельнику."},
                            {"assignee", "Олег"},
                            {"due", "к понедельнику"},
                            {"due_date", "2026-03-16"}},
                           {{"text", "Нужно обновить документацию."}},
                           {{"text", "Сделать это до конца недели."},
                            {"due", "до конца недели"},
                            {"due_date", "2026-03-13"}},
                           {{"text", "Решили, что надо сделать резервную копию."}},
                           {{"text", "Я сделаю рассылку клиентам до пятницы."},
                            {"assignee", "я"},
                            {"due", "до пятницы"},
                            {"due_date", "2026-03-13"}}}))
        << "the recording's owner takes a task as \"я\"";
    // Of the seven sentences this is the one that is neither a decision nor a task, so a point
    // doesn't repeat the other lists.
    EXPECT_EQ(made["key_points"], json::array({"Понедельник подходит всем."}))
        << "a weekday without до/к is no deadline";
    // The title loses the sentence's full stop but keeps the colon inside it.
    EXPECT_EQ(made["title"], "РЕШЕНО: переходим на новый сервер");

    // Words that only contain a keyword are none: "надолго", "решимость".
    const json plain = result(QStringLiteral("Созвон"), QStringLiteral("Это надолго. Нам нужна решимость."));
    // Both lists are present and empty. The key must exist, because reading a missing key from a
    // const json object is undefined.
    EXPECT_EQ(plain["decisions"], json::array());
    EXPECT_EQ(plain["action_items"], json::array());
    // "Это надолго." has two words and is passed over; the next sentence has three and is taken.
    EXPECT_EQ(plain["summary"], "Нам нужна решимость.") << "a two-word sentence opens nothing";
    EXPECT_EQ(result(QStringLiteral("Созвон"), QStringLiteral("Да. Спасибо."))["summary"], "Да.")
        << "the first sentence when none says more";

    // The sent title has spaces around it and comes back trimmed.
    const json nothing = result(QStringLiteral(" Созвон "), QString());
    EXPECT_EQ(nothing["summary"], "");
    EXPECT_EQ(nothing["title"], "Созвон") << "the sent title when the text gives none";
}

} // namespace
} // namespace sorvel::test
