// The record screen's rules as tables: the playback area, the meta line, the rate label, the
// record menu, the origin button's addresses, the clipboard and memory texts, the word highlight.

#include "Detail/DetailRules.h"
#include "Detail/ScrollTracker.h"
#include "Detail/WaveRules.h"

#include <gtest/gtest.h>

using namespace sorvel::proto;
using DetailRules::PlaybackArea;
using State = PlaybackLifecycleState;

namespace {

// Every turn built here has voice number 100 whatever its name, so turns in one test differ only
// by name, text, time and their fresh ID. Code that tells speakers apart by the voice number would
// take them all for one.
Turn ruleTurn(const QString& voice, const QString& text, const QString& time) {
    return {freshID(), Voice{100, voice, Qt::white}, voice, std::nullopt, text, time};
}

} // namespace

// The record on screen is 7 in every case, so a state carrying 8 belongs to another record's
// audio. Reading aloud wins even over a ready player of this record. After that the state counts
// before the kind: a note without turns still shows the opening row while its own audio opens.
TEST(DetailRules, ThePlaybackAreaTakesTheFirstRowThatMatches) {
    struct Case {
        bool reading;
        State state;
        ItemKind kind;
        bool turns;
        PlaybackArea area;
    };
    // With no player for record 7, kind and turns decide. A recording with turns and an idle or
    // failed state is told that its file is missing, one without turns gets the fallback, and
    // documents and links get nothing. A failure of record 8 says nothing about the file of 7, so
    // it gives the fallback too.
    const Case cases[] = {
        {true, State::ready(7), ItemKind::recording, true, PlaybackArea::reading},
        {false, State::opening(7), ItemKind::note, false, PlaybackArea::opening},
        {false, State::ready(7), ItemKind::recording, true, PlaybackArea::player},
        {false, State::ready(8), ItemKind::recording, true, PlaybackArea::fallback},
        {false, State::opening(8), ItemKind::recording, true, PlaybackArea::fallback},
        {false, State::failed(8), ItemKind::recording, true, PlaybackArea::fallback},
        {false, State::failed(7), ItemKind::recording, true, PlaybackArea::missingFile},
        {false, State::none(), ItemKind::recording, true, PlaybackArea::missingFile},
        {false, State::none(), ItemKind::recording, false, PlaybackArea::fallback},
        {false, State::none(), ItemKind::document, true, PlaybackArea::nothing},
        {false, State::ready(8), ItemKind::link, false, PlaybackArea::nothing},
    };
    // On a mismatch the message names the expected area, which identifies the failing row of the
    // table.
    for (const Case& c : cases)
        EXPECT_EQ(DetailRules::playbackArea(c.reading, c.state, 7, c.kind, c.turns), c.area)
            << DetailRules::caseName(c.area).toStdString();
}

TEST(DetailRules, OnlyThePlayerHoldingThisRecordTakesItsClicks) {
    EXPECT_TRUE(DetailRules::playerHolds(State::opening(7), 7));
    EXPECT_TRUE(DetailRules::playerHolds(State::ready(7), 7));
    EXPECT_FALSE(DetailRules::playerHolds(State::ready(8), 7)) << "another record's audio";
    EXPECT_FALSE(DetailRules::playerHolds(State::failed(7), 7));
    // An idle state must not hold even record 0, so comparing numbers alone is not enough: the
    // kind of state has to be looked at as well.
    EXPECT_FALSE(DetailRules::playerHolds(State::none(), 0));
    EXPECT_TRUE(DetailRules::playerReady(State::ready(7), 7));
    EXPECT_FALSE(DetailRules::playerReady(State::opening(7), 7));
}

TEST(DetailRules, TheMetaLineByKindAndVoiceCount) {
    // All the voices share one name and differ by number, so a count by distinct names would give
    // 1 where 22 is expected. The unknown speaker is added for each count, including 0.
    const auto recording = [](int voices) {
        Item item{.id = 5, .kind = ItemKind::recording, .when = "10:30", .duration = "05:03"};
        for (int i = 0; i < voices; ++i) item.shares.append({freshID(), Voice{100 + i, "Г", Qt::white}, 1.0});
        // The unknown speaker is no voice of the count.
        item.shares.append({freshID(), Voice::unknown(), 0.1});
        return DetailRules::metaLine(item);
    };
    // The word follows the Russian plural: 1 and 21 take the singular and 2 and 22 the second
    // form, but 11 and 14 take the third despite their last digit. 111 shows that the last two
    // digits are checked, not the whole number against 11.
    const std::pair<int, const char*> counts[] = {{1, "1 ГОЛОС"},    {2, "2 ГОЛОСА"},    {21, "21 ГОЛОС"},
                                                  {22, "22 ГОЛОСА"}, {0, "0 ГОЛОСОВ"},   {5, "5 ГОЛОСОВ"},
                                                  {11, "11 ГОЛОСОВ"}, {14, "14 ГОЛОСОВ"}, {111, "111 ГОЛОСОВ"}};
    for (const auto& [n, words] : counts)
        EXPECT_EQ(recording(n), QStringLiteral("10:30 · 05:03 · ") + QString::fromUtf8(words)) << n;

    // An empty duration takes its separator away with it for a note; once filled, it comes back as
    // a third part.
    Item note{.kind = ItemKind::note, .when = "09:00"};
    EXPECT_EQ(DetailRules::metaLine(note), "ЗАМЕТКА · 09:00");
    note.duration = "120 знаков";
    EXPECT_EQ(DetailRules::metaLine(note), "ЗАМЕТКА · 09:00 · 120 знаков");
    Item document{.kind = ItemKind::document, .when = "09:00"};
    EXPECT_EQ(DetailRules::metaLine(document), "ДОКУМЕНТ · 09:00");
    Item link{.kind = ItemKind::link, .when = "09:00"};
    EXPECT_EQ(DetailRules::metaLine(link), "ССЫЛКА · 09:00 · ") << "a link keeps both parts";
}

TEST(DetailRules, RateLabelsDropOneTrailingZero) {
    // The labels read as two decimals with a comma, less one zero at the end: 1,00 becomes 1,0 and
    // 1,50 becomes 1,5, while 1,25 has none to drop. Dropping every zero would leave a bare 1 and
    // change the label's shape.
    const std::pair<double, const char*> rates[] = {{0.75, "0,75×"}, {1.0, "1,0×"},  {1.25, "1,25×"},
                                                    {1.5, "1,5×"},   {1.75, "1,75×"}, {2.0, "2,0×"}};
    for (const auto& [rate, label] : rates) EXPECT_EQ(DetailRules::rateLabel(rate), QString::fromUtf8(label)) << rate;
}

TEST(DetailRules, TheMenuHasTwelveEntriesAndItsFirstFollowsEditing) {
    const auto off = DetailRules::recordMenu(false, QStringLiteral("Ctrl+Enter"));
    const auto on = DetailRules::recordMenu(true, QStringLiteral("Ctrl+Enter"));
    // The sizes are asserted, not merely expected, because the indexed reads below go up to 11 and
    // would run past a shorter list.
    ASSERT_EQ(off.size(), 12);
    ASSERT_EQ(on.size(), 12);
    EXPECT_EQ(off.first().title, "Править расшифровку");
    EXPECT_FALSE(off.first().checked);
    EXPECT_EQ(on.first().title, "Закончить правку");
    EXPECT_TRUE(on.first().checked);
    for (int i = 1; i < 12; ++i) EXPECT_EQ(off.at(i), on.at(i)) << i;
    QStringList titles;
    for (const auto& entry : off) titles.append(entry.title);
    // The order matters as much as the words, since the checks below address entries by position.
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(titles, (QStringList{"Править расшифровку", "Найти и заменить", "Вернуть оригинал",
                                   "Прочитать саммари вслух", "Копировать расшифровку", "Сохранить субтитрами (SRT)",
                                   "Сохранить текстом (Markdown)", "Сохранить для Word (RTF)", "Переименовать",
                                   "Показать запись в файловом менеджере", "Расшифровать заново", "Удалить"}));
    EXPECT_EQ(off.at(1).shortcut, "Ctrl+H");
    // This is the chord handed to recordMenu above, passed through to the renaming entry, whereas
    // Ctrl+H comes from the menu itself.
    EXPECT_EQ(off.at(8).shortcut, "Ctrl+Enter");
    EXPECT_TRUE(off.at(11).destructive);
    EXPECT_EQ(std::count_if(off.cbegin(), off.cend(), [](const auto& e) { return e.destructive; }), 1);
}

TEST(DetailRules, TheOriginButtonOpensOnlyWebAddressesWithAHost) {
    using Kind = DetailRules::OriginAction::Kind;
    struct Case {
        std::optional<QString> origin;
        Kind kind;
        const char* address;
    };
    // An address without a scheme gets https in front, and a plain http one is kept as it is.
    // Beginning with the letters http is not enough: httpx and http-foo are other schemes. Two
    // slashes with nothing after them, or a single slash, leave no host, so these end in the
    // notice as well.
    const Case cases[] = {
        {QStringLiteral("youtube.com/watch?v=1"), Kind::openAddress, "https://youtube.com/watch?v=1"},
        {QStringLiteral("http://example.ru/a"), Kind::openAddress, "http://example.ru/a"},
        {QStringLiteral("https://example.ru"), Kind::openAddress, "https://example.ru"},
        {QStringLiteral("httpx://example.ru"), Kind::notice, ""},
        {QStringLiteral("http-foo:bar"), Kind::notice, ""},
        {QStringLiteral("https://"), Kind::notice, ""},
        {QStringLiteral("http:/relative"), Kind::notice, ""},
        {QStringLiteral("javascript:alert(1)"), Kind::notice, ""},
        {std::nullopt, Kind::notice, ""},
    };
    for (const Case& c : cases) {
        const auto action = DetailRules::originAction(ItemKind::link, c.origin, std::nullopt);
        EXPECT_EQ(action.kind, c.kind) << c.origin.value_or("none").toStdString();
        if (c.kind == Kind::openAddress) EXPECT_EQ(action.address.toString(), QString::fromUtf8(c.address));
        else EXPECT_EQ(action.notice, "Адрес источника неизвестен");
    }
    // The kind is decided before the origin is looked at, so the web address given here is
    // ignored. Without a file the document's notice speaks of the disk, not of an unknown source.
    const auto file = DetailRules::originAction(ItemKind::document, QStringLiteral("https://a.ru"), "/d/a.docx");
    EXPECT_EQ(file.kind, Kind::revealFile) << "a document reveals its file even with an origin";
    EXPECT_EQ(file.file, "/d/a.docx");
    EXPECT_EQ(DetailRules::originAction(ItemKind::document, std::nullopt, std::nullopt).notice,
              "Оригинал не найден на диске");
    EXPECT_EQ(DetailRules::originLabel(ItemKind::document), "Открыть оригинал");
    EXPECT_EQ(DetailRules::originLabel(ItemKind::link), "Открыть в браузере");
}

TEST(DetailRules, CopyAndMemoryTakeTheEditedTextOfATurn) {
    const Turn first = ruleTurn("Анна", "Начнём", "00:01");
    const Turn second = ruleTurn("Борис", "Да", "01:05");
    // Edits are keyed by turn ID, and only the second turn has one; the first falls back to its
    // own text. The copied text has a heading with the time and a blank line between turns, the
    // memory text one line a turn without times.
    const QHash<QUuid, QString> edited{{second.id, "Да, начнём"}};
    EXPECT_EQ(DetailRules::copyText({first, second}, edited), "Анна · 00:01\nНачнём\n\nБорис · 01:05\nДа, начнём");
    EXPECT_EQ(DetailRules::memoryText({first, second}, edited), "Анна: Начнём\nБорис: Да, начнём");
    EXPECT_EQ(DetailRules::copyText({}, {}), "");
    EXPECT_EQ(DetailRules::memoryText({}, {}), "");
    EXPECT_EQ(DetailRules::memoryKey(42), "record:42");
}

TEST(DetailRules, TheSpokenWordFollowsThePositionAndIsEscaped) {
    // Five words over 5 s: the share runs 0.18 s ahead of the position.
    EXPECT_EQ(DetailRules::spokenWord(5, 10.0, 10.0, 15.0), 0);
    // 2.9 s plus the 0.18 s lead is 3.08 s of 5, which falls in word 3; without the lead it would
    // still be word 2. Past the end the index stays at the last word, 4, and no words give -1.
    EXPECT_EQ(DetailRules::spokenWord(5, 12.9, 10.0, 15.0), 3);
    EXPECT_EQ(DetailRules::spokenWord(5, 99.0, 10.0, 15.0), 4);
    EXPECT_EQ(DetailRules::spokenWord(0, 10.0, 10.0, 15.0), -1);
    // The three colours go to the words before, at and after the spoken one. The words are escaped
    // but the spans around them are not, as the result is meant to be read as markup.
    const QString html = DetailRules::highlighted("a <b> c", 1, "#1", "#2", "#3");
    EXPECT_EQ(html, "<span style=\"color:#1\">a</span> <span style=\"color:#2\">&lt;b&gt;</span> "
                    "<span style=\"color:#3\">c</span>");
    EXPECT_FALSE(DetailRules::highlighted("<img src=x>", 0, "#1", "#2", "#3").contains("<img"));
}

TEST(DetailRules, TheTabChipsJournalLineAndBusyNote) {
    // The tab row's window test looks for the opening of this same line in the journal, so new
    // wording has to be changed in both places.
    EXPECT_EQ(DetailRules::tabLine("AI-саммари", 0, 12), "вкладка «AI-саммари»: звук 0 мс, переключение 12 мс");
    EXPECT_EQ(DetailRules::tabBusyNote("Расшифровка"), "вкладка «Расшифровка» · строится содержимое");
    EXPECT_EQ(DetailRules::transcriptTabTitle(ItemKind::document), "Текст");
    EXPECT_EQ(DetailRules::transcriptTabTitle(ItemKind::link), "Расшифровка");
}

TEST(ScrollState, ThresholdsOfOverflowAndBottom) {
    // The arguments are content height, view height and offset. Content must exceed the view by
    // more than 40 to overflow. The bottom counts as reached with 24 left, 600 - 500 - 76, but not
    // with 25. Content shorter than the view is at its bottom from the start.
    EXPECT_FALSE(ScrollState::of(540, 500, 0).overflows);
    EXPECT_TRUE(ScrollState::of(541, 500, 0).overflows);
    EXPECT_TRUE(ScrollState::of(600, 500, 76).atBottom);
    EXPECT_FALSE(ScrollState::of(600, 500, 75).atBottom);
    EXPECT_EQ(ScrollState::of(300, 500, 0), (ScrollState{false, true}));

    ScrollTracker tracker;
    int changes = 0;
    QObject::connect(&tracker, &ScrollTracker::stateChanged, [&] { ++changes; });
    tracker.setViewHeight(500);
    tracker.setContentHeight(1000);
    EXPECT_EQ(changes, 1);
    // The last offset is 390, which leaves 110 below the view, so neither flag flips and no signal
    // is sent. At 480 only 20 are left, within the 24 of the bottom, and the signal comes once.
    for (int offset = 0; offset < 400; offset += 10) tracker.setOffset(offset);
    EXPECT_EQ(changes, 1) << "scrolling short of the end tells nobody";
    tracker.setOffset(480);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(tracker.atBottom());
}

TEST(WaveRules, LineColoursAndThePathsEnds) {
    const QColor ink("#F4EFE6"), a("#111111"), b("#222222"), c("#333333"), d("#444444");
    // There are three lines whatever the number of colours: none gives the ink, too few repeat the
    // last one, and a fourth is left out. The numbers beside the colours do not depend on them.
    EXPECT_EQ(WaveRules::lines({}, ink),
              (QList<WaveRules::Line>{{ink, 1, 1}, {ink, 0.7, 0.78}, {ink, 0.7, 0.56}}));
    EXPECT_EQ(WaveRules::lines({a}, ink), (QList<WaveRules::Line>{{a, 1, 1}, {a, 0.7, 0.78}, {a, 0.7, 0.56}}));
    EXPECT_EQ(WaveRules::lines({a, b}, ink), (QList<WaveRules::Line>{{a, 1, 1}, {b, 0.7, 0.78}, {b, 0.7, 0.56}}));
    EXPECT_EQ(WaveRules::lines({a, b, c, d}, ink),
              (QList<WaveRules::Line>{{a, 1, 1}, {b, 0.7, 0.78}, {c, 0.7, 0.56}}));

    const auto path = WaveRules::wave(200, 40, 2.4, 0.78);
    // A width of 200 gives vertices at both ends, hence 201. The width is cut to whole points, not
    // rounded: 200.7 also gives 201, and 1.9 counts as 1, too short for a path.
    ASSERT_EQ(path.size(), 201);
    EXPECT_NEAR(path.first().y(), 20, 1e-9);
    EXPECT_NEAR(path.last().y(), 20, 1e-6) << "the line ends on the centre line";
    EXPECT_EQ(WaveRules::wave(200.7, 40, 2.4, 0.78).size(), 201) << "one vertex per whole point";
    EXPECT_TRUE(WaveRules::wave(1.9, 40, 0, 1).isEmpty());
    // Positions outside the width are held to 0 and 1, so a drag beyond either edge stays within
    // the range.
    EXPECT_EQ(WaveRules::fraction(-5, 100), 0);
    EXPECT_EQ(WaveRules::fraction(150, 100), 1);
    EXPECT_DOUBLE_EQ(WaveRules::fraction(25, 100), 0.25);
}
