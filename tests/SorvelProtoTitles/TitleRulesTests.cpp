// The rules titles are made by: the answer's cleaning, the request, the excerpts, the verdict on a
// transcript, the date suffix and the notices for failures.

#include "SorvelAPI/URLError.h"
#include "SorvelProto/LocalModel/LocalModelFailure.h"
#include "SorvelProto/Titles/AutoTitle.h"
#include "SorvelStorage/DecodingError.h"
#include "support/ScopedEnvironment.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <time.h>

namespace sorvel::test {
namespace {

using proto::AutoTitle;
using proto::Turn;
using proto::Voice;

// Pads the head with "x" until it is the given number of UTF-16 units long. A head that is already
// longer comes back as it is, not cut.
QString filled(const QString& head, int length) {
    QString text = head;
    while (text.size() < length)
        text += QLatin1Char('x');
    return text;
}

// A line "С: <text>" of exactly the given length, its text starting with the tag.
Turn turnOfLine(const QString& tag, int lineLength) {
    // The speaker's name, the colon and the space take three characters of the line, so the text
    // gets the remaining lineLength - 3. A line of 40 has a text of 37. A tag too long for that
    // would make the line longer than asked.
    return {proto::freshID(),
            Voice{100, QStringLiteral("С"), {}},
            {},
            std::nullopt,
            filled(tag + QLatin1Char(' '), lineLength - 3),
            {}};
}

// The tags of the lines an excerpt holds, in order.
std::vector<std::string> tags(const QString& excerpt) {
    // Dropping the three characters before the text and keeping what stands before the next space
    // leaves the tag: "С: t12 xxx" gives "t12". This relies on turnOfLine putting a space after
    // each tag.
    std::vector<std::string> found;
    for (const QString& line : excerpt.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        found.push_back(line.mid(3).section(QLatin1Char(' '), 0, 0).toStdString());
    return found;
}

std::vector<std::string> range(int from, int to) {
    // Both ends are included: range(1, 7) is t1 to t7. It is empty when from is above to.
    std::vector<std::string> names;
    for (int i = from; i <= to; ++i)
        names.push_back("t" + std::to_string(i));
    return names;
}

TEST(TitleRules, AnswersAreCleanedToAShortTitle) {
    // Each row is a raw answer and the title expected from it. Together they cover a second line
    // being dropped, quotes and end marks trimmed, a long title shortened, a dangling preposition
    // removed and the first letter raised. An answer of marks alone gives an empty title, not an
    // error.
    const struct {
        const char* answer;
        const char* title;
    } cases[] = {
        {"«Смета подрядчика: плюс 200 тысяч на отделку».\nВторая строка", "Смета подрядчика: плюс 200 тысяч"},
        {"смета для", "Смета"},
        {"итоги встречи по", "Итоги встречи"},
        {"План на неделю для : итоги", "План на неделю"},
        {"«»\"'..·-—", ""},
        {"", ""},
        {"\n\n  «Бюджет ремонта»  \n", "Бюджет ремонта"},
        {"Итоги — ", "Итоги"},
        // The edges are trimmed after the tail words: a tail the trim uncovers stays.
        {"Итоги и ,", "Итоги и"},
        {"ёлка на праздник", "Ёлка на праздник"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoTitle::clean(QString::fromUtf8(c.answer)), QString::fromUtf8(c.title)) << c.answer;
}

TEST(TitleRules, TemperatureGrowsWithOfferedTitlesAndAttempts) {
    // Rows are the number of titles offered so far, columns the attempt. Each offered title adds
    // 0.15 and each attempt 0.3 to a start of 0.2, up to a ceiling of 1.2. Three offered at
    // attempt 2 would make 0.2 + 0.45 + 0.6 = 1.25, so the table has 1.2.
    const double table[8][3] = {{0.2, 0.5, 0.8}, {0.35, 0.65, 0.95}, {0.5, 0.8, 1.1}, {0.65, 0.95, 1.2},
                                {0.8, 1.1, 1.2}, {0.95, 1.2, 1.2},   {1.1, 1.2, 1.2}, {1.2, 1.2, 1.2}};
    // The sums of such fractions are not exact in binary, hence the small tolerance.
    for (int offered = 0; offered < 8; ++offered)
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_NEAR(AutoTitle::temperature(offered, attempt), table[offered][attempt], 1e-12)
                << offered << " offered, attempt " << attempt;
    // Far past the table the ceiling still holds: 0.2 + 1.8 + 0.6 would be 2.6.
    EXPECT_DOUBLE_EQ(AutoTitle::temperature(12, 2), 1.2);
}

TEST(TitleRules, TheRequestBodyIsEightMessagesInOrder) {
    const QByteArray first = AutoTitle::body(QStringLiteral("С: текст"), {}, 0).encoded();
    // The ordered kind of JSON keeps the keys as they were written. The plain kind sorts them by
    // name, and the order checked below would be lost.
    const auto plain = nlohmann::ordered_json::parse(first.toStdString());
    std::vector<std::string> keys;
    for (const auto& item : plain.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "messages", "temperature", "max_tokens",
                                              "chat_template_kwargs"}));
    EXPECT_EQ(plain["model"], "local");
    EXPECT_EQ(plain["max_tokens"], 48);
    EXPECT_EQ(plain["chat_template_kwargs"], (nlohmann::ordered_json{{"enable_thinking", false}}));
    // No title offered and attempt 0: the first cell of the temperature table.
    EXPECT_DOUBLE_EQ(plain["temperature"].get<double>(), 0.2);
    const auto& messages = plain["messages"];
    // The checks below index into the messages, so a wrong count has to end the test here.
    ASSERT_EQ(messages.size(), 8u);
    // The instruction comes first, then three worked examples as pairs of user and assistant, and
    // last the real text as the eighth message.
    const char* roles[] = {"system", "user", "assistant", "user", "assistant", "user", "assistant", "user"};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(messages[i]["role"], roles[i]);
    const std::string system = messages[0]["content"];
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(system.rfind("Ты называешь записи так, как называют документы", 0), 0u);
    EXPECT_TRUE(system.ends_with("Ничего кроме названия не пиши."));
    // Message 2 is the answer of the first example, message 5 the transcript of the third.
    // Rewording the examples means changing these texts too.
    EXPECT_EQ(messages[2]["content"], "Смета подрядчика: плюс 200 тысяч");
    EXPECT_EQ(messages[5]["content"],
              "Спикер 1: Клиент недоволен сроками по сайту. Спикер 2: Предложим скидку "
              "десять процентов и запуск через две недели.");
    EXPECT_EQ(messages[7]["content"], "С: текст");

    // The same text asked for again, with two titles already offered and attempt 1: 0.2 + 2 × 0.15
    // + 0.3 gives the 0.8 expected below.
    const auto again = nlohmann::json::parse(
        AutoTitle::body(QStringLiteral("С: текст"),
                        {QStringLiteral("Смета подрядчика"), QStringLiteral("Бюджет ремонта")}, 1)
            .encoded()
            .toStdString());
    // The offered titles are added at the end of the system message, each in quotes and parted by
    // commas. The user's message stays as it was in the first request.
    EXPECT_EQ(
        again["messages"][0]["content"],
        system + "\n\nЭти названия уже предлагались, придумай другое: «Смета подрядчика», «Бюджет ремонта».");
    EXPECT_DOUBLE_EQ(again["temperature"].get<double>(), 0.8);
    EXPECT_EQ(again["messages"][7], plain["messages"][7]);
}

TEST(TitleRules, AShortTranscriptIsSentWhole) {
    const QList<Turn> turns{turnOfLine(QStringLiteral("t0"), 40), turnOfLine(QStringLiteral("t1"), 50)};
    const QString whole = AutoTitle::excerpt(turns, 0);
    // One line feed for two lines: it stands between them, and none follows the last.
    EXPECT_EQ(whole.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(AutoTitle::excerpt(turns, 1), whole) << "a second request sends the same text";
    // The user's unsaved edit stands for the stored line.
    const QString edited = AutoTitle::excerpt(turns, 0, {{turns[1].id, QStringLiteral("исправлено")}});
    // The edit is matched to its turn by the turn's id and replaces only the text; the speaker's
    // name still stands before it.
    EXPECT_TRUE(edited.endsWith(QStringLiteral("\nС: исправлено")));
}

TEST(TitleRules, LongTranscriptsAreSampledInPiecesWithinTheirBudgets) {
    // 100 lines of 100 characters: lines 5 to 96 in 8 pieces of 11 (the last of 15), 1,000 each,
    // which holds 9 such lines.
    QList<Turn> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(turnOfLine(QStringLiteral("t%1").arg(i), 100));
    std::vector<std::string> expected;
    for (int piece = 0; piece < 8; ++piece) {
        // Piece 0 gives t5 to t13 and piece 7 gives t82 to t90. A tenth line would not fit: ten
        // lines of 100 with the line feeds between them take 1,009 of the 1,000 characters.
        const auto lines = range(5 + 11 * piece, 5 + 11 * piece + 8);
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(tags(AutoTitle::excerpt(hundred, 0)), expected);

    // 20 lines of 500: the first is left out (20 × 0.05 = 1, 20 × 0.03 cuts to 0), then two pieces
    // of 9 and 10 lines with 4,000 each, which holds 7 lines.
    QList<Turn> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(turnOfLine(QStringLiteral("t%1").arg(i), 500));
    // Seven lines of 500 with their line feeds stay near 3,500, while an eighth would pass 4,000.
    // The first piece starts at t1 and the second at t10.
    expected = range(1, 7);
    const auto second = range(10, 16);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(tags(AutoTitle::excerpt(twenty, 0)), expected);
}

TEST(TitleRules, ASkipRotatesEachPieceSoAnotherRequestSeesOtherLines) {
    // Ten lines, two pieces of five with 4,000 each; lengths A > B > C > D > E in each piece.
    const int lengths[] = {1000, 1900, 900, 1800, 1700};
    QList<Turn> turns;
    // The lengths repeat after five lines, so both pieces choose alike: t6 and t8 in the second
    // answer to t1 and t3 in the first.
    for (int i = 0; i < 10; ++i)
        turns.append(turnOfLine(QStringLiteral("t%1").arg(i), lengths[i % 5]));
    // A and B fit; after B, C, D, E and A are walked, and B and C fit.
    EXPECT_EQ(tags(AutoTitle::excerpt(turns, 0)), (std::vector<std::string>{"t1", "t3", "t6", "t8"}));
    // Starting at B, B and C take 3,500. D, E and A are each too long for what is left.
    EXPECT_EQ(tags(AutoTitle::excerpt(turns, 1)), (std::vector<std::string>{"t3", "t4", "t8", "t9"}));
    // The skip wraps around at the piece's five lines, so 5 starts where 0 does.
    EXPECT_EQ(tags(AutoTitle::excerpt(turns, 5)), tags(AutoTitle::excerpt(turns, 0)));
}

// Fault mended: a line longer than its piece's whole budget was passed over, so a transcript of
// one long turn gave an empty excerpt that was still sent. The line's start now stands for it.
TEST(TitleRules, ALineLongerThanItsBudgetIsCutToIt) {
    const QList<Turn> one{turnOfLine(QStringLiteral("t0"), 9000)};
    const QString excerpt = AutoTitle::excerpt(one, 0);
    // The speaker's name counts towards the 4,000 as well, leaving 3,997 for the text.
    EXPECT_EQ(excerpt.size(), 4000);
    EXPECT_TRUE(excerpt.startsWith(QStringLiteral("С: t0 xxx")));
    // Cut at a character's boundary: a letter with its accent stays whole.
    QList<Turn> accented{turnOfLine(QStringLiteral("t0"), 10)};
    QString text;
    // Each letter is two UTF-16 units, the base and its combining accent, so the text is 9,000
    // characters in 18,000 units.
    for (int i = 0; i < 9000; ++i)
        text += QStringLiteral("е\u0301");
    accented[0].text = text;
    const QString cut = AutoTitle::excerpt(accented, 0);
    // The budget counts whole characters while size() counts units: 3 for the speaker's name and
    // 3,997 letters of two units each make 7,997.
    EXPECT_EQ(cut.size(), 3 + 2 * (4000 - 3));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("е\u0301")));
}

TEST(TitleRules, EnoughMaterialStartsAt81Characters) {
    // Builds turns that differ only in their text, as the amount of material is judged by the
    // texts.
    const auto turns = [](std::initializer_list<QString> texts) {
        QList<Turn> list;
        for (const QString& text : texts)
            list.append({proto::freshID(), Voice::me(), {}, std::nullopt, text, {}});
        return list;
    };
    // Eighty letters in 160 units. Counting units would take them for enough material.
    QString accented;
    for (int i = 0; i < 80; ++i)
        accented += QStringLiteral("е\u0301");
    // Blanks around a turn's text do not count: 50 and 30 letters make 80 despite the spaces and
    // the line feed. One letter more is enough. Turns holding blanks alone count as nothing, the
    // same as no turns at all.
    const struct {
        const char* name;
        QList<Turn> turns;
        AutoTitle::Material material;
    } cases[] = {
        {"no turns", {}, AutoTitle::Material::nothing},
        {"blank turns", turns({QStringLiteral("  "), QStringLiteral("\n")}), AutoTitle::Material::nothing},
        {"80 characters",
         turns({QString(50, u'а'), QStringLiteral("  ") + QString(30, u'б') + QStringLiteral("\n")}),
         AutoTitle::Material::tooLittle},
        {"81 characters", turns({QString(50, u'а'), QString(31, u'б')}), AutoTitle::Material::enough},
        {"80 accented letters", turns({accented}), AutoTitle::Material::tooLittle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoTitle::material(c.turns), c.material) << c.name;
}

TEST(TitleRules, ALongNoteIsItsStartMiddleAndEnd) {
    // Exactly 8,000 characters is the longest note that goes out whole; one more and it is taken
    // in parts.
    const QString exact = filled(QStringLiteral("начало "), 8000);
    EXPECT_EQ(AutoTitle::excerpt(exact), exact);
    QString longer;
    // Neighbouring letters differ and the pattern repeats only after 32, so a part cut a few
    // characters off its place would not compare equal.
    for (int i = 0; i < 8001; ++i)
        longer += QChar(u'а' + i % 32);
    const QStringList parts = AutoTitle::excerpt(longer).split(QStringLiteral("\n…\n"));
    // The parts are joined by a line holding only an ellipsis. There must be three of them before
    // they are indexed.
    ASSERT_EQ(parts.size(), 3);
    // The start gets 3,600 characters, the middle 1,600 from position 4,000 and the end 2,800.
    // That is 8,000 in all, with the two joining lines on top.
    EXPECT_EQ(parts[0], longer.left(3600));
    EXPECT_EQ(parts[1], longer.mid(4000, 1600));
    EXPECT_EQ(parts[2], longer.right(2800));
}

TEST(TitleRules, TheDateSuffixIsTheDayAndMonthInTheGenitiveWhereTheUserIs) {
    ScopedEnvironment zone;
    // The C library keeps the zone it has read, so a changed TZ counts only after tzset.
    zone.set("TZ", "Europe/Moscow");
    ::tzset();
    // 22:30 UTC on 4 March is already 01:30 on 5 March in Moscow, three hours ahead. A suffix made
    // from the UTC date would say 4.
    const QDateTime lateEvening(QDate(2026, 3, 4), QTime(22, 30), QTimeZone::utc());
    EXPECT_EQ(AutoTitle::withDate(QStringLiteral("Смета подрядчика"), lateEvening),
              QStringLiteral("Смета подрядчика · 5 марта"));
    // Here both zones agree on the date. The day is written without a leading zero.
    EXPECT_EQ(AutoTitle::withDate(QStringLiteral("Итоги"),
                                  QDateTime(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc())),
              QStringLiteral("Итоги · 1 мая"));
    // The old zone has to be back before tzset reads it again; otherwise later tests in this
    // process would go on in Moscow time.
    zone.restore();
    ::tzset();
}

TEST(TitleRules, FailuresAreExplainedByTheirKindAndCode) {
    // The parameter is generic so that each error is stored under its own type. Passed as a base
    // class it would be sliced, and explain could not tell the kinds apart.
    const auto explained = [](auto error) { return AutoTitle::explain(std::make_exception_ptr(error)); };
    using proto::LocalModelFailure;
    EXPECT_EQ(explained(LocalModelFailure::noEngine()), QStringLiteral("Движка нет: поставь llama-server из llama.cpp, чтобы он был в PATH"));
    EXPECT_EQ(explained(LocalModelFailure::noModel()), QStringLiteral("Модель не скачалась"));
    EXPECT_EQ(explained(LocalModelFailure::silent()), QStringLiteral("Движок не отвечает"));
    // Two notices for a model that gave no title: one invites another try, the other only states
    // it. A refused or lost connection gets the first, and a timeout the second.
    const QString again = QStringLiteral("Модель не отозвалась - попробуй ещё раз");
    const QString none = QStringLiteral("Модель не ответила");
    const QUrl url(QStringLiteral("http://127.0.0.1:8720/v1/chat/completions"));
    EXPECT_EQ(explained(api::URLError(api::URLError::cannotConnectToHost, url)), again);
    EXPECT_EQ(explained(api::URLError(api::URLError::networkConnectionLost, url)), again);
    EXPECT_EQ(explained(api::URLError(api::URLError::timedOut, url)), none);
    // A message that speaks of connecting decides nothing: only the code does.
    EXPECT_EQ(explained(ForeignError(QStringLiteral("QProcess"), 0, QStringLiteral("could not connect"))),
              none);
    EXPECT_EQ(explained(DecodingError(DecodingError::Kind::keyNotFound, {}, QStringLiteral("No choices"))),
              none);
    // An exception of a type with no notice of its own falls back to the general one.
    EXPECT_EQ(explained(std::runtime_error("refused")), none);
}

TEST(TitleRules, AnswersDecodeOnlyWithEveryKeyInPlace) {
    // Gives the content of each choice in order, or lets the DecodingError through.
    const auto decode = [](const char* body) { return AutoTitle::Answer::decode(QByteArray(body)).contents; };
    EXPECT_EQ(
        decode(R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":"Итоги"}}]})"),
        QStringList{QStringLiteral("Итоги")});
    // An empty list of choices is a valid answer with no contents. It is for the caller to deal
    // with having no title.
    EXPECT_EQ(decode(R"({"choices":[]})"), QStringList());
    // Unlike extra keys such as "id" or "index", which are passed over, a missing or null content,
    // choices that are no array and a body that is no JSON each fail the whole decoding.
    for (const char* bad :
         {R"({"error":{"code":500,"message":"internal"}})", R"({"choices":[{"message":{}}]})",
          R"({"choices":[{"message":{"content":null}}]})", R"({"choices":{}})", "not json", ""})
        EXPECT_THROW(decode(bad), DecodingError) << bad;
}

TEST(TitleRules, ATitleBecomesAFileNameWithoutSlashesOrControlCharacters) {
    // The slash would part a path, so it becomes a hyphen. The colon stays.
    EXPECT_EQ(AutoTitle::fileName(QStringLiteral("План/бюджет: итоги")),
              QStringLiteral("План-бюджет: итоги"));
    EXPECT_EQ(AutoTitle::fileName(QStringLiteral("a\tb\u0001c\u007f")), QStringLiteral("a b c"));
}

} // namespace
} // namespace sorvel::test
