// An open meeting's tab rules, by tables: speaker colours, the times, the playing turn, the
// people's names and initials, the task lines and the panels' texts.

#include "SorvelMeetings/Views/MeetingDetailTabsRules.h"

#include <gtest/gtest.h>
#include <limits>

namespace sorvel::meetings {
namespace {

namespace Tabs = MeetingDetailTabsRules;
using State = MeetingListFeature::State;

// Builds the state of an open meeting "m1" that has only a transcript; the tests add names,
// summaries or tasks where a rule needs them.
State withTranscript(QString transcript) {
    State state;
    MeetingDetail detail;
    detail.id = MeetingID(QStringLiteral("m1"));
    detail.transcript = std::move(transcript);
    state.detail = detail;
    return state;
}

TEST(MeetingDetailTabsRulesTest, SpeakerToneFollowsTheOwnVoiceTheUnknownAndTheLabelsNumber) {
    struct Case {
        const char* id;
        int tone;
    };
    // An odd number in the label gives tone 2, an even one tone 1, and a label without a usable
    // number also falls back to 1. The Arabic-Indic numeral is a 3 and would give 2 if it were
    // read; the oversized number ends in 9 and would give 2 as well if it were parsed.
    const Case cases[] = {
        {"Вы", 0},
        {"Microphone", 0},
        {"Не определён", 3},
        {"Собеседник 1", 2},
        {"Собеседник 2", 1},
        {"Speaker 13", 2},
        {"1 и 2", 1},        // "12"
        {"Анна", 1},          // a typed name
        {"вы", 1},            // only the exact label is the own voice
        {"Собеседник ٣", 1},  // an Arabic-Indic numeral
        {"Speaker 99999999999999999999", 1},  // beyond 64 bits
        {"Speaker Ⅻ", 1},     // a letter-number
        {"", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tabs::speakerToneIndex(QString::fromUtf8(c.id)), c.tone) << c.id;
    }
}

TEST(MeetingDetailTabsRulesTest, TimesAreWholeMinutesAndTwoDigitSeconds) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions are cut, not rounded, and minutes run on past 60 because there is no hour part:
    // 3725 is 62 * 60 + 5. Negative and non-finite values have to be caught before a conversion to
    // an integer, which C++ leaves undefined for NaN and infinity.
    const Case cases[] = {
        {0, "0:00"},     {59.99, "0:59"}, {75.9, "1:15"},
        {3725, "62:05"}, {-4, "0:00"},    {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tabs::playerTimestamp(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    }
}

TEST(MeetingDetailTabsRulesTest, ThePlayingTurnIsTheLastStartedAQuarterSecondAhead) {
    // A turn is a heading of speaker, middle dot and time, followed by its text, with a blank line
    // between turns. The second and third turns share a start of 12 seconds on purpose.
    const State state = withTranscript(QStringLiteral("Speaker 1 · 0:05\nПривет\n\nSpeaker 2 · 0:12\nОтчёт\n\n"
                                                      "Speaker 1 · 0:12\nЕщё\n\nSpeaker 2 · 0:30\nИтог"));
    const auto turns = Tabs::detailTurns(&state);
    ASSERT_EQ(turns.size(), 4u);
    struct Case {
        double time;
        std::optional<QString> id;
    };
    // A turn counts as playing once time + 0.25 reaches its start: 4.75 + 0.25 is exactly 5, while
    // 29.7 + 0.25 is 29.95 and stays short of 30. Before the first turn there is none, and after
    // the last start that turn stays active without end.
    const Case cases[] = {
        {0, std::nullopt},        {4.74, std::nullopt},  {4.75, turns[0].id}, {11.0, turns[0].id},
        {11.8, turns[2].id},      // of two turns starting together, the later one
        {29.7, turns[2].id},      {30.0, turns[3].id},   {5000, turns[3].id},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tabs::activeTurnID(turns, c.time), c.id) << c.time;
    }
    // This speaker has turns at 12 and 30 seconds, and the earlier one wins. A speaker without a
    // turn gives no start instead of zero.
    EXPECT_EQ(Tabs::firstTurnStart(turns, QStringLiteral("Speaker 2")), 12);
    EXPECT_EQ(Tabs::firstTurnStart(turns, QStringLiteral("Speaker 9")), std::nullopt);
}

TEST(MeetingDetailTabsRulesTest, PeopleTakeChosenNamesAndOfferOnlyNamesNotShown) {
    State state = withTranscript(QStringLiteral("Speaker 1 · 0:05\nПривет\n\nSpeaker 2 · 0:12\nОтчёт\n\n"
                                                "Speaker 3 · 0:20\nДа"));
    // Chosen names are keyed by the label in the transcript. The shown name changes, while
    // speakerID keeps the label, so lookups by id go on working after a rename.
    state.speakerNames.insert(QStringLiteral("Speaker 2"), QStringLiteral("Анна"));
    const auto speakers = Tabs::detailSpeakers(&state);
    ASSERT_EQ(speakers.size(), 3u);
    EXPECT_EQ(speakers[1].name, "Анна");
    EXPECT_EQ(Tabs::detailTurns(&state)[1].speaker, "Анна");
    EXPECT_EQ(Tabs::detailTurns(&state)[1].speakerID, "Speaker 2");

    // Names are compared exactly: "Анна" and "Speaker 1" are already shown and drop out, but a
    // different case or a leading space makes a different name. The given order is kept.
    EXPECT_EQ(Tabs::knownSpeakerNames(speakers, {"Борис", "Анна", "анна", "Speaker 1", " Борис"}),
              QStringList({"Борис", "анна", " Борис"}));
    EXPECT_TRUE(Tabs::knownSpeakerNames(speakers, {"Анна"}).isEmpty());

    struct Case {
        const char* name;
        const char* initial;
    };
    // Surrounding white space is ignored and the first letter is upper-cased; a name with nothing
    // left gives "?". The emoji takes two UTF-16 units in a QString, so taking only the first unit
    // would break it.
    const Case cases[] = {{"анна", "А"}, {"  \n", "?"}, {"", "?"}, {" борис ", "Б"}, {"😀 Смайл", "😀"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Tabs::speakerInitial(QString::fromUtf8(c.name)), QString::fromUtf8(c.initial)) << c.name;
    }
}

TEST(MeetingDetailTabsRulesTest, TaskLinesComeFromActionItemsElseFromTheSummarysTaskHeading) {
    State items = withTranscript({});
    // Action items win over a task heading in the summary text. They are passed on one to one,
    // repeated and empty ones included; a null QString compares equal to "".
    items.detail->actionItems = {{QStringLiteral("Позвонить")}, {QStringLiteral("Позвонить")}, {QString()}};
    items.detail->summaryText = QStringLiteral("Задачи\n- Не это");
    EXPECT_EQ(Tabs::taskLines(&items), QStringList({"Позвонить", "Позвонить", ""}));

    struct Case {
        const char* summary;
        QStringList lines;
    };
    // Without action items, the lines under a task heading count up to the next blank line, so "-
    // not this" is left out. The heading may stand after other text and in either language, but a
    // list without it yields no tasks.
    const Case cases[] = {
        {"Итоги встречи.\n\nЗадачи\n- Отправить отчёт", {"Отправить отчёт"}},
        {"Action items\n- First\n- Second\n\n- not this", {"First", "Second"}},
        {"Обсудили планы.\n- без заголовка", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        State state = withTranscript({});
        state.detail->summaryText = QString::fromUtf8(c.summary);
        EXPECT_EQ(Tabs::taskLines(&state), c.lines) << c.summary;
    }
    EXPECT_TRUE(Tabs::taskLines(nullptr).isEmpty());
}

TEST(MeetingDetailTabsRulesTest, PanelsFallBackToTheirMessages) {
    // A transcript of nothing but white space counts as empty, for the text panel as well as for
    // the speakers.
    State empty = withTranscript(QStringLiteral("  \n\n "));
    EXPECT_EQ(Tabs::transcriptFallbackText(&empty), "Транскрипт пустой.");
    EXPECT_EQ(Tabs::summaryPanelText(&empty), "Резюме пока не найдено.");
    EXPECT_TRUE(Tabs::detailSpeakers(&empty).empty());

    // Text without speaker headings yields no turns; it is then shown as it stands instead of
    // being lost.
    State plain = withTranscript(QStringLiteral("Просто текст без заголовков."));
    EXPECT_TRUE(Tabs::detailTurns(&plain).empty());
    EXPECT_EQ(Tabs::transcriptFallbackText(&plain), "Просто текст без заголовков.");
    // Only summary is filled here and summaryText is left alone, so the panel has to take the
    // former.
    plain.detail->summary = QStringLiteral("Короткое резюме");
    EXPECT_EQ(Tabs::summaryPanelText(&plain), "Короткое резюме");

    // Without a state there is still a tab to show, and it is the transcript.
    EXPECT_EQ(Tabs::detailTab(nullptr), MeetingDetailTab::transcript);
    EXPECT_EQ(Tabs::tabTitle(MeetingDetailTab::tasks), "Задачи");
}

} // namespace
} // namespace sorvel::meetings
