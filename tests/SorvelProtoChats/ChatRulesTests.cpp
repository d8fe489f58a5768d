// The memory chat's pure rules as tables: plurals, times, sources and the records they name.
#include "Chats/ChatState.h"
#include "Design/RussianPlural.h"
#include "Library/Library.h"

#include <gtest/gtest.h>
#include <type_traits>

namespace sorvel::test {
namespace {

using proto::ChatState;

// Each count goes through the header, the list line and the message line, which take the same
// three plural forms in different words.
TEST(ChatRulesTest, CountsTakeTheirRussianForms) {
    // The header picks its word among temporaries: a reference to the one picked dangles, and an
    // optimised build read the count there ("1 1 В ОТВЕТАХ").
    static_assert(!std::is_reference_v<decltype(proto::RussianPlural::form(1, QString(), QString(), QString()))>);
    struct Case {
        int n;
        const char* header;
        const char* list;
        const char* messages;
    };
    // The last two digits decide before the last one: 21 takes the singular form, but 11 and 111
    // take the form of 5. Zero takes that form too, except for messages, where it has a phrase of
    // its own.
    const Case cases[] = {
        {0, "0 ЗАПИСЕЙ", "0 записей в ответах", "Пустой чат"},
        {1, "1 ЗАПИСЬ", "1 запись в ответах", "1 сообщение"},
        {2, "2 ЗАПИСИ", "2 записи в ответах", "2 сообщения"},
        {5, "5 ЗАПИСЕЙ", "5 записей в ответах", "5 сообщений"},
        {11, "11 ЗАПИСЕЙ", "11 записей в ответах", "11 сообщений"},
        {21, "21 ЗАПИСЬ", "21 запись в ответах", "21 сообщение"},
        {22, "22 ЗАПИСИ", "22 записи в ответах", "22 сообщения"},
        {111, "111 ЗАПИСЕЙ", "111 записей в ответах", "111 сообщений"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const proto::ChatItem chat{QStringLiteral("c"), QStringLiteral("Т"), {}, QStringLiteral("вчера"), c.n};
        // The chat's day is given as "вчера" and comes back in capitals, like the rest of the
        // header.
        EXPECT_EQ(ChatState::subtitle(chat), QString::fromUtf8(c.header) + QStringLiteral(" В ОТВЕТАХ · ВЧЕРА"));
        EXPECT_EQ(ChatState::sourcesLine(c.n), QString::fromUtf8(c.list));
        EXPECT_EQ(ChatState::messagesLine(c.n), QString::fromUtf8(c.messages));
    }
    // Without an open chat the header describes the whole screen instead of counting records.
    EXPECT_EQ(ChatState::subtitle(std::nullopt), QStringLiteral("ВОПРОСЫ ПО ПАМЯТИ AI · С ИСТОЧНИКАМИ"));
    const proto::ChatItem undated{QStringLiteral("c"), QStringLiteral("Т"), {}, {}, 1};
    // The separator stays when the day is missing, so the line ends in a space.
    EXPECT_EQ(ChatState::subtitle(undated), QStringLiteral("1 ЗАПИСЬ В ОТВЕТАХ · "));
}

TEST(ChatRulesTest, WhenReadsInternetTimesWithOrWithoutFractions) {
    const QDateTime now(QDate(2026, 8, 20), QTime(15, 0));
    // Built from local time and then written in UTC, so it falls on the same local day as now in
    // whatever time zone the test runs.
    const QString today = QDateTime(QDate(2026, 8, 20), QTime(9, 30)).toUTC().toString(Qt::ISODate);
    struct Case {
        QString text;
        QString expected;
    };
    // A time with fractions reads like one without. A space in place of the T, a bare date, a word
    // and an empty string all give an empty label and no guess.
    const Case cases[] = {
        {today, QStringLiteral("Сегодня")},
        {QDateTime(QDate(2026, 8, 20), QTime(9, 30, 1, 250)).toUTC().toString(Qt::ISODateWithMs), QStringLiteral("Сегодня")},
        {QDateTime(QDate(2026, 8, 19), QTime(12, 0)).toUTC().toString(Qt::ISODate), QStringLiteral("Вчера")},
        {QStringLiteral("2026-08-20 09:30:00"), QString()},
        {QStringLiteral("2026-08-20"), QString()},
        {QStringLiteral("вчера"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(ChatState::when(c.text, now), c.expected) << c.text.toStdString();
    // An older day gets a label too; its wording is left open here.
    EXPECT_FALSE(ChatState::when(QStringLiteral("2026-03-04T10:00:00Z"), now).isEmpty());

    api::ChatSummaryResponse summary;
    summary.id = QStringLiteral("x");
    summary.title = QStringLiteral("Чат");
    summary.messageCount = 3;
    summary.graphIDs = {QStringLiteral("g1"), QStringLiteral("g2")};
    const proto::ChatItem item = ChatState::item(summary, now);
    // The summary has no time, so the day is empty. The 2 counts the graph ids, while the 3
    // messages go into the text.
    EXPECT_EQ(item, (proto::ChatItem{QStringLiteral("x"), QStringLiteral("Чат"), QStringLiteral("3 сообщения"), {}, 2}));
}

TEST(ChatRulesTest, SourcesShowEachEpisodeOnceFromItsFirstPlace) {
    const auto source = [](const char* episode, const char* title, const char* quote) {
        return api::ChatMessageSourceResponse{QString::fromUtf8(episode), QStringLiteral("g"), QString::fromUtf8(title),
                                              QStringLiteral("20 авг"), QString::fromUtf8(quote)};
    };
    // Four sources name two episodes. The first mention of e2 has no quote, and the later "позже"
    // does not fill it in: the first place wins even when it is empty.
    const QList<proto::AnswerSource> shown = ChatState::sources(
        {source("e1", "Ретро", "первая"), source("e2", "Планы", ""), source("e1", "Ретро", "вторая"),
         source("e2", "Планы", "позже")});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].quote, QStringLiteral("первая"));
    EXPECT_EQ(shown[0].time, QStringLiteral("цитата"));
    EXPECT_EQ(shown[0].day, QStringLiteral("20 авг"));
    EXPECT_EQ(shown[1].time, QString()) << "no quote, no label";
    EXPECT_EQ(shown[0].id, ChatState::sourceID(QStringLiteral("e1")));
    EXPECT_NE(shown[0].id, shown[1].id);
    // An id must not be negative, whatever the episode is called: the empty string and a character
    // outside the basic plane are tried too.
    for (const char* episode : {"e1", "", "a long episode id", "🙂"}) EXPECT_GE(ChatState::sourceID(QString::fromUtf8(episode)), 0);
}

} // namespace
} // namespace sorvel::test
