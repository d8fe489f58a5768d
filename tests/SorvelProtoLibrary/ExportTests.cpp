// The export documents, byte for byte: the worked example in all four formats, then the turns that
// test the rules (times, equal starts, lines, escapes, marks).

#include "SorvelProto/Library/Export.h"
#include "SorvelProto/Library/LibraryHooks.h"

#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

// The voice name goes in twice, into the Voice and into the turn itself, so both agree unless a
// directory renames the speaker. The time stays the text it was given and nothing here parses it,
// which lets tests pass malformed clocks such as "1:2:3:4".
Turn spoken(const QString& voice, const QString& time, const QString& text, int voiceID = 100) {
    return Turn{freshID(), Voice{voiceID, voice, Qt::white}, voice, std::nullopt, text, time};
}

// Built once and shared by reference, so the turns keep the same fresh IDs for the whole run. The
// first speaker has voice ID 0 and the second the default 100; the test with a record tells them
// apart by that 0.
const QList<Turn>& planningTurns() {
    static const QList<Turn> turns{
        spoken(QStringLiteral("Вы"), QStringLiteral("0:05"), QStringLiteral("Привет"), 0),
        spoken(QStringLiteral("Собеседник 1"), QStringLiteral("0:12"), QStringLiteral("Добрый день"))};
    return turns;
}

// The expected documents are narrow literals, so the exported text is compared as UTF-8 bytes,
// where any difference in encoding or line ends shows.
QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

// The turns start at 5 and 12 and the mark is at 7. A cue runs to the start of the next turn, so
// the first is 5 to 12; the last has no next turn and gets four seconds, 12 to 16. The mark lasts
// two seconds, 7 to 9, and sorts between them without cutting the first cue short, so the two
// overlap.
TEST(ExportDocuments, TheWorkedExampleInEveryFormat) {
    const QString title = QStringLiteral("Планёрка");
    const QList<int> marks{7};
    EXPECT_EQ(utf8(Export::srtBody(planningTurns(), marks)),
              QByteArray("1\n00:00:05,000 --> 00:00:12,000\nВы: Привет\n\n"
                         "2\n00:00:07,000 --> 00:00:09,000\n[важное для пользователя]\n\n"
                         "3\n00:00:12,000 --> 00:00:16,000\nСобеседник 1: Добрый день\n"));
    // Same cues and order as SRT, but with a WEBVTT header, a dot before the milliseconds and no
    // cue numbers.
    EXPECT_EQ(utf8(Export::vtt(planningTurns(), marks)),
              QByteArray("WEBVTT\n\n00:00:05.000 --> 00:00:12.000\nВы: Привет\n\n"
                         "00:00:07.000 --> 00:00:09.000\n[важное для пользователя]\n\n"
                         "00:00:12.000 --> 00:00:16.000\nСобеседник 1: Добрый день\n"));
    // In the printed formats a mark belongs to the turn whose window holds it: 7 lies in [5, 12),
    // so it stands under the first heading, above the spoken text. The turn's clock is printed as
    // given, 0:05, while the mark's is formatted from seconds, 00:07.
    EXPECT_EQ(utf8(Export::markdown(title, planningTurns(), marks, std::nullopt)),
              QByteArray("# Планёрка\n\n**Вы** · 0:05\n\n[важное для пользователя] · 00:07\nПривет\n\n"
                         "**Собеседник 1** · 0:12\n\nДобрый день\n"));
    EXPECT_EQ(
        utf8(Export::rtf(title, planningTurns(), marks, std::nullopt)),
        QByteArray(
            "{\\rtf1\\ansi\\ansicpg1251\\uc1\\deff0\n"
            "{\\fonttbl{\\f0\\fswiss Helvetica;}}\n"
            "\\f0\\fs32 \\u1055?\\u1083?\\u1072?\\u1085?\\u1105?\\u1088?\\u1082?\\u1072?\\par\\par\n"
            "\\fs20\\b \\u1042?\\u1099? \\u183? 0:05\\b0\\par\n"
            "\\fs20 [\\u1074?\\u1072?\\u1078?\\u1085?\\u1086?\\u1077? \\u1076?\\u1083?\\u1103? "
            "\\u1087?\\u1086?\\u1083?\\u1100?\\u1079?\\u1086?\\u1074?\\u1072?\\u1090?\\u1077?\\u1083?"
            "\\u1103?] \\u183? 00:07\\par\n"
            "\\fs24 \\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090?\\par\\par\n"
            "\\fs20\\b \\u1057?\\u1086?\\u1073?\\u1077?\\u1089?\\u1077?\\u1076?\\u1085?\\u1080?\\u1082? 1 "
            "\\u183? 0:12\\b0\\par\n"
            "\\fs24 \\u1044?\\u1086?\\u1073?\\u1088?\\u1099?\\u1081? \\u1076?\\u1077?\\u1085?\\u1100?"
            "\\par\\par\n}"));
}

TEST(ExportDocuments, AnEmptyTranscript) {
    // With no blocks the closing newline is still written, so the body is one newline rather than
    // an empty string. VTT adds the same newline after its header and blank line, which makes
    // three in a row.
    EXPECT_EQ(Export::srtBody({}, {}), QStringLiteral("\n"));
    EXPECT_EQ(Export::vtt({}, {}), QStringLiteral("WEBVTT\n\n\n"));
    EXPECT_EQ(Export::markdown(QStringLiteral("Заметка"), {}, {}, std::nullopt),
              QStringLiteral("# Заметка\n"));
    EXPECT_EQ(Export::rtf(QStringLiteral("T"), {}, {}, std::nullopt),
              QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\uc1\\deff0\n{\\fonttbl{\\f0\\fswiss Helvetica;}}\n"
                             "\\f0\\fs32 T\\par\\par\n}"));
    // Marks alone still make subtitles.
    EXPECT_EQ(Export::srtBody({}, {3}),
              QStringLiteral("1\n00:00:03,000 --> 00:00:05,000\n[важное для пользователя]\n"));
}

TEST(ExportDocuments, TurnsWithoutAClockTimeHaveNoSubtitleButArePrinted) {
    // A clock needs two or three parts without a sign. The empty text, "5", "1:2:3:4" and "0:-5"
    // all fail that, so only E gets a cue, numbered 1; being the last timed turn it runs 10 to 14.
    const QList<Turn> turns{spoken(QStringLiteral("A"), QString(), QStringLiteral("empty")),
                            spoken(QStringLiteral("B"), QStringLiteral("5"), QStringLiteral("one number")),
                            spoken(QStringLiteral("C"), QStringLiteral("1:2:3:4"), QStringLiteral("four")),
                            spoken(QStringLiteral("D"), QStringLiteral("0:-5"), QStringLiteral("signed")),
                            spoken(QStringLiteral("E"), QStringLiteral("0:10"), QStringLiteral("timed"))};
    EXPECT_EQ(Export::srtBody(turns, {}), QStringLiteral("1\n00:00:10,000 --> 00:00:14,000\nE: timed\n"));
    const QString markdown = Export::markdown(QStringLiteral("T"), turns, {4}, std::nullopt);
    // The heading copies the time text unchecked, so an empty time leaves the separator and its
    // trailing space.
    EXPECT_TRUE(markdown.contains(QStringLiteral("**A** · \n\n")));
    EXPECT_TRUE(markdown.contains(QStringLiteral("**C** · 1:2:3:4\n\nfour\n")));
    // Untimed turns count as 0 for marks: the mark at 4 falls in D's window [0, 10).
    EXPECT_EQ(Export::important(turns, {4}), (QList<QList<int>>{{}, {}, {}, {4}, {}}));
    // The mark line goes between D's heading and its text, even though D has no valid time of its
    // own.
    EXPECT_TRUE(
        markdown.contains(QStringLiteral("**D** · 0:-5\n\n[важное для пользователя] · 00:04\nsigned\n")));
}

TEST(ExportDocuments, CueEnds) {
    // An end is the next turn's start, but at least one second after its own start. The list order
    // decides which turn is next, not the clock.
    const QList<Turn> turns{spoken(QStringLiteral("A"), QStringLiteral("0:05"), QStringLiteral("a")),
                            spoken(QStringLiteral("B"), QStringLiteral("0:05"), QStringLiteral("b")),
                            spoken(QStringLiteral("C"), QStringLiteral("0:03"), QStringLiteral("c")),
                            spoken(QStringLiteral("D"), QStringLiteral("0:20"), QStringLiteral("d"))};
    const QList<Export::Cue> cues = Export::cues(turns);
    // Fatal, since the lines below index four cues and would read past the end of a shorter list.
    ASSERT_EQ(cues.size(), 4);
    // Equal starts overlap by the one-second floor; times going back are not re-sorted.
    EXPECT_EQ(cues[0], (Export::Cue{5, 6, QStringLiteral("A"), QStringLiteral("a")}));
    // The next turn, C, starts at 3, before B does, so the floor applies here too: the later of 3
    // and 5 + 1 gives 6.
    EXPECT_EQ(cues[1], (Export::Cue{5, 6, QStringLiteral("B"), QStringLiteral("b")}));
    // C starts earlier than the two before it and still keeps its place; it ends at D's start, 20.
    EXPECT_EQ(cues[2], (Export::Cue{3, 20, QStringLiteral("C"), QStringLiteral("c")}));
    // The last cue gets the four-second default, 20 + 4 = 24.
    EXPECT_EQ(cues[3], (Export::Cue{20, 24, QStringLiteral("D"), QStringLiteral("d")}));
}

TEST(ExportDocuments, EqualStartsOrderByScalarsOfTheComposedText) {
    struct Case {
        QString voice;
        // True when the turn's text, which begins with the voice name, sorts ahead of the mark's
        // "[".
        bool beforeMark;
    };
    // At the same second the mark ("[" is U+005B) comes after digits and capitals, before
    // lower-case Latin and Cyrillic.
    for (const Case& c : {Case{QStringLiteral("Zed"), true}, Case{QStringLiteral("1st"), true},
                          Case{QStringLiteral("anna"), false}, Case{QStringLiteral("Вы"), false}}) {
        // The turn and the mark share second 7, so only the comparison of their texts can decide
        // the order.
        const QList<Export::Block> blocks =
            Export::blocks({spoken(c.voice, QStringLiteral("0:07"), QStringLiteral("x"))}, {7});
        ASSERT_EQ(blocks.size(), 2);
        // The first block is the mark exactly when the turn does not precede it. "Zed: x" begins
        // with U+005A, one below "[", and so comes first; "anna: x" begins with U+0061 and comes
        // second.
        EXPECT_EQ(blocks[0].text == QStringLiteral("[важное для пользователя]"), !c.beforeMark)
            << qPrintable(c.voice);
    }

    // U+FF58 sorts before U+1F600 by scalar, after it by UTF-16 unit (0xFF58 > 0xD83D); a
    // decomposed й (и + U+0306) composes to U+0439 and so sorts after "иа".
    const QList<Turn> turns{spoken(QStringLiteral("😀"), QStringLiteral("0:01"), QStringLiteral("x")),
                            spoken(QStringLiteral("ｘ"), QStringLiteral("0:01"), QStringLiteral("x")),
                            spoken(QStringLiteral("и\u0306"), QStringLiteral("0:02"), QStringLiteral("x")),
                            spoken(QStringLiteral("иа"), QStringLiteral("0:02"), QStringLiteral("x"))};
    // Seconds still come first: both turns at 0:01 precede both at 0:02, and text order counts
    // only within each pair.
    QStringList order;
    for (const Export::Block& block : Export::blocks(turns, {}))
        order.append(block.text);
    // Composition serves the comparison only; the block keeps и and U+0306 as they were entered.
    // Compared uncomposed, that turn would come before "иа", because U+0306 is below U+0430.
    EXPECT_EQ(order, (QStringList{QStringLiteral("ｘ: x"), QStringLiteral("😀: x"), QStringLiteral("иа: x"),
                                  QStringLiteral("и\u0306: x")}));
}

// One text, three treatments: cues trim each line and drop blank ones, Markdown copies the text
// unchanged, and RTF keeps the blanks but turns each newline into \par. A blank line inside a cue
// would end it early in a subtitle file.
TEST(ExportDocuments, LinesOfATurn) {
    const QList<Turn> turns{
        spoken(QStringLiteral("A"), QStringLiteral("0:01"), QStringLiteral("  a  \n\n\t b \n"))};
    EXPECT_EQ(Export::cues(turns).first().text, QStringLiteral("a\nb"));
    EXPECT_TRUE(Export::markdown(QStringLiteral("T"), turns, {}, std::nullopt)
                    .endsWith(QStringLiteral("\n  a  \n\n\t b \n\n")));
    // The first space after \fs24 only ends the control word, so three spaces in the file are the
    // text's own two. The text's last newline gives one \par, and the turn adds its usual two
    // after it.
    EXPECT_TRUE(Export::rtf(QStringLiteral("T"), turns, {}, std::nullopt)
                    .contains(QStringLiteral("\\fs24   a  \\par \\par \t b \\par \\par\\par\n")));
    // Only blanks: the cue is still made, with no text.
    EXPECT_EQ(Export::cues({spoken(QStringLiteral("A"), QStringLiteral("0:01"), QStringLiteral(" \t "))})
                  .first()
                  .text,
              QString());
}

TEST(ExportDocuments, RtfEscapes) {
    struct Case {
        QString text;
        QString escaped;
    };
    for (const Case& c : {Case{QStringLiteral("{x}\\"), QStringLiteral("\\{x\\}\\\\")},
                          Case{QStringLiteral("В"), QStringLiteral("\\u1042?")},
                          Case{QStringLiteral("\uFFFD"), QStringLiteral("\\u-3?")},
                          Case{QStringLiteral("😀"), QStringLiteral("\\u-10179?\\u-8704?")},
                          Case{QStringLiteral("a\r\tb\nc"), QStringLiteral("a\r\tb\\par c")},
                          Case{QStringLiteral("é"), QStringLiteral("\\u233?")}}) {
        EXPECT_EQ(Export::escape(c.text), c.escaped) << qPrintable(c.text);
        // Whatever goes in, the escaped text must hold only ASCII.
        for (const QChar ch : Export::escape(c.text))
            EXPECT_LT(ch.unicode(), 128);
    }
    // The title is escaped in RTF and copied as it is into Markdown.
    const QString title = QStringLiteral("{План}\\");
    EXPECT_TRUE(Export::rtf(title, {}, {}, std::nullopt).contains(QStringLiteral("\\f0\\fs32 \\{")));
    EXPECT_TRUE(Export::markdown(title, {}, {}, std::nullopt).startsWith(QStringLiteral("# {План}\\\n")));
}

// The mark at 3 comes before the only turn, which starts at 10, so no turn's window holds it.
// Subtitles need no window and show it as a cue of its own.
TEST(ExportDocuments, AMarkBeforeTheFirstTurnIsOnlyInTheSubtitles) {
    const QList<Turn> turns{spoken(QStringLiteral("A"), QStringLiteral("0:10"), QStringLiteral("a"))};
    EXPECT_TRUE(
        Export::srtBody(turns, {3}).startsWith(QStringLiteral("1\n00:00:03,000 --> 00:00:05,000\n[")));
    EXPECT_FALSE(
        Export::markdown(QStringLiteral("T"), turns, {3}, std::nullopt).contains(QStringLiteral("[важное")));
    EXPECT_FALSE(
        Export::rtf(QStringLiteral("T"), turns, {3}, std::nullopt).contains(QStringLiteral("[\\u1074?")));
}

TEST(ExportDocuments, TimesPastAnHour) {
    struct Case {
        double seconds;
        QString separator;
        QString stamp;
    };
    // Hours have at least two digits and grow as needed, so 360000 seconds give 100. Fractions
    // become milliseconds, 1.5 giving 01,500. Negative seconds and NaN count as zero.
    for (const Case& c : {Case{65, QStringLiteral(","), QStringLiteral("00:01:05,000")},
                          Case{3599, QStringLiteral(","), QStringLiteral("00:59:59,000")},
                          Case{3600, QStringLiteral("."), QStringLiteral("01:00:00.000")},
                          Case{360000, QStringLiteral(","), QStringLiteral("100:00:00,000")},
                          Case{1.5, QStringLiteral(","), QStringLiteral("00:00:01,500")},
                          Case{-3, QStringLiteral(","), QStringLiteral("00:00:00,000")},
                          Case{std::nan(""), QStringLiteral(","), QStringLiteral("00:00:00,000")}})
        EXPECT_EQ(Export::stamp(c.seconds, c.separator), c.stamp) << c.seconds;
    // Below an hour the clock is padded minutes and seconds. From 3600 on an unpadded hour comes
    // first: 3725 is 3600 + 2 * 60 + 5, so 1:02:05.
    EXPECT_EQ(Export::markClock(7), QStringLiteral("00:07"));
    EXPECT_EQ(Export::markClock(3599), QStringLiteral("59:59"));
    EXPECT_EQ(Export::markClock(3600), QStringLiteral("1:00:00"));
    EXPECT_EQ(Export::markClock(3725), QStringLiteral("1:02:05"));

    // The turn and the mark both fall on 3725. "A" sorts before "[", so the turn is cue 1 and the
    // mark cue 2.
    const QList<Turn> turns{spoken(QStringLiteral("A"), QStringLiteral("1:02:05"), QStringLiteral("late"))};
    EXPECT_EQ(Export::srtBody(turns, {3725}),
              QStringLiteral("1\n01:02:05,000 --> 01:02:09,000\nA: late\n\n"
                             "2\n01:02:05,000 --> 01:02:07,000\n[важное для пользователя]\n"));
    EXPECT_TRUE(
        Export::markdown(QStringLiteral("T"), turns, {3725}, std::nullopt)
            .contains(QStringLiteral("**A** · 1:02:05\n\n[важное для пользователя] · 1:02:05\nlate\n")));
}

// With a record, speakers are named by the people directory and Markdown lists its screenshots,
// each in the window of its turn.
TEST(ExportDocuments, ARecordsSpeakersAndScreenshots) {
    LibraryHooks& hooks = LibraryHooks::shared();
    const LibraryHooks saved = hooks;
    // Only voice 0 in record 42 is renamed. The second speaker falls through to the voice's own
    // name, so one document shows both outcomes.
    hooks.people.label = [](const Voice& voice, int item) {
        return item == 42 && voice.id == 0 ? QStringLiteral("Анна, лид [1a2b3c]") : voice.name;
    };
    // The window is half open, from <= second < to, so a shot on the boundary of two turns belongs
    // to the later one only. Any other record has no shots.
    hooks.recordShots = [](int item, double from, double to) {
        QList<std::pair<int, QString>> all{{2, QStringLiteral("/shots/a.png")},
                                           {9, QStringLiteral("/shots/b.png")},
                                           {30, QStringLiteral("/shots/c.png")}};
        QList<std::pair<int, QString>> found;
        if (item == 42)
            for (const auto& shot : all)
                if (from <= shot.first && shot.first < to) found.append(shot);
        return found;
    };
    // The first window is [5, 12) and takes the shot at 9. The one at 2 precedes every turn and is
    // left out. The last window reaches past the turn's four-second cue, so the shot at 30 still
    // belongs to it.
    const QString markdown = Export::markdown(QStringLiteral("T"), planningTurns(), {}, 42);
    EXPECT_EQ(
        markdown,
        QStringLiteral("# T\n\n**Анна, лид [1a2b3c]** · 0:05\n\n"
                       "[снимок экрана · 00:09] /shots/b.png\nПривет\n\n"
                       "**Собеседник 1** · 0:12\n\n[снимок экрана · 00:30] /shots/c.png\nДобрый день\n"));
    // The search uses the ASCII part of the label, which RTF escaping leaves unchanged.
    EXPECT_TRUE(
        Export::rtf(QStringLiteral("T"), planningTurns(), {}, 42).contains(QStringLiteral("[1a2b3c]")));
    EXPECT_FALSE(
        Export::rtf(QStringLiteral("T"), planningTurns(), {}, 42).contains(QStringLiteral("снимок")));
    // Subtitles always use the voice's own name, and no record means no directory.
    EXPECT_TRUE(Export::srtBody(planningTurns(), {}).contains(QStringLiteral("Вы: Привет")));
    EXPECT_TRUE(Export::markdown(QStringLiteral("T"), planningTurns(), {}, std::nullopt)
                    .contains(QStringLiteral("**Вы** · 0:05")));
    hooks = saved;
}

} // namespace
} // namespace sorvel::proto
