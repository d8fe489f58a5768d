/*
 * Checks how transcriptions of neighbouring audio windows are put together without losing or
 * repeating words. Where two windows overlap, join() gets a seam and chooses between their words;
 * where they do not, it gets an empty seam and keeps both sides. joinWordsCutInTwo() works
 * afterwards on one result, removing a word written on both sides of a cut. The helpers build
 * segments with evenly timed words and flatten results to plain text for comparison.
 */
#include "SorvelWhisper/WhisperWindowSeams.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace sorvel::whisper;

namespace {

// Words " <text>" a quarter of a second each from `start`, in one segment; "." is a mark.
TranscriptionSegment said(double start, const QString& words) {
    // The id is left at its default, so the numbering checked in the tests comes from the code
    // under test. For example, said(9.5, "end of .") gives " end" at 9.5-9.75, " of" at 9.75-10
    // and "." at 10-10.25, and the segment ends at 10.25.
    TranscriptionSegment segment;
    segment.startTime = start;
    for (const QString& text : words.split(QLatin1Char(' '))) {
        const QString written = text == QStringLiteral(".") ? text : QLatin1Char(' ') + text;
        segment.words.push_back({written, start, start + 0.25});
        segment.text += written;
        start += 0.25;
    }
    segment.endTime = start;
    return segment;
}

TranscriptionResult window(std::vector<TranscriptionSegment> segments) {
    TranscriptionResult result;
    result.segments = std::move(segments);
    return result;
}

// Flattens the words across segment borders. The trimmed texts are joined by single spaces, so a
// mark stands apart, as in "Tuesday . the".
QString wordsOf(const TranscriptionResult& result) {
    QStringList texts;
    for (const TranscriptionSegment& segment : result.segments)
        for (const TranscriptionWord& word : segment.words)
            texts.append(word.text.trimmed());
    return texts.join(QLatin1Char(' '));
}

} // namespace

// Two windows heard 9-11 s together, cut at 10 s: every word either decoded there is kept once.
TEST(WindowSeams, EveryWordDecodedAtACutIsKeptOnce) {
    // The three times are the start of the shared stretch, the cut and the end of the shared
    // stretch.
    const WhisperWindowSeams::Seam seam{9, 10, 11};
    const struct {
        const char* name;
        std::vector<TranscriptionSegment> earlier;
        std::vector<TranscriptionSegment> later;
        QString words;
    } cases[] = {
        {"the earlier window left out the words before its cut",
         {said(7, "it is on"), said(9, "Tuesday .")},
         {said(9, "Tuesday the 14th of March"), said(12, "after")},
         "it is on Tuesday . the 14th of March after"},
        {"the later window left out the words after its start",
         {said(8.5, "were there ?"), said(10, "I did")},
         {said(9.25, "there ?"), said(10.75, "they can")},
         "were there ? I did they can"},
        {"both wrote them",
         {said(8, "a b c d e f g h i j")},
         {said(9, "f g h i j k l m")},
         "a b c d e f g h i j k l m"},
        {"they spelled a word apart: each side of the cut its own window's",
         {said(9.5, "and friendlier then Marsh")},
         {said(9.5, "and friendlyer then March")},
         "and friendlier then March"},
        {"the earlier window timed a word beyond its end",
         {said(8.5, "one two"), said(11, "three")},
         {said(9, "two"), said(10.9, "three four")},
         "one two three four"},
        {"the later window wrote nothing there", {said(9.5, "left alone")}, {}, "left alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // There is one seam entry for each pair of neighbouring windows, so two windows take one.
        const TranscriptionResult joined = WhisperWindowSeams::join({window(c.earlier), window(c.later)}, {seam}, 30);
        EXPECT_EQ(wordsOf(joined), c.words);
        // Words may be dropped from either side, so the joined segments must be numbered afresh
        // from 0, hold at least one word and have their bounds follow the words that remain.
        for (std::size_t i = 0; i < joined.segments.size(); ++i) {
            const TranscriptionSegment& segment = joined.segments[i];
            EXPECT_EQ(segment.id, qint64(i));
            // Stops here on an empty segment, since front() and back() below are undefined for an
            // empty list.
            ASSERT_FALSE(segment.words.empty());
            EXPECT_EQ(segment.startTime, segment.words.front().startTime);
            EXPECT_EQ(segment.endTime, segment.words.back().endTime);
        }
    }
}

TEST(WindowSeams, SegmentsWithoutWordsGoByTheirSideOfTheCut) {
    // A half-second segment with text but an empty word list, so that only its times can place it.
    const auto wordless = [](double start, const char* text) {
        TranscriptionSegment segment;
        segment.startTime = start;
        segment.endTime = start + 0.5;
        segment.text = QString::fromUtf8(text);
        return segment;
    };
    // With the cut at 10 s, the earlier window keeps "before" (9.25-9.75) and loses "late copy"
    // (10.25), while the later one loses "before copy" and keeps "after".
    const TranscriptionResult joined = WhisperWindowSeams::join(
        {window({wordless(5, "early"), wordless(9.25, "before"), wordless(10.25, "late copy")}),
         window({wordless(9.25, "before copy"), wordless(10.25, "after"), wordless(20, "later")})},
        {WhisperWindowSeams::Seam{9, 10, 11}}, 30);
    QStringList texts;
    for (const TranscriptionSegment& segment : joined.segments) texts.append(segment.text);
    EXPECT_EQ(texts.join(QLatin1Char('|')), QStringLiteral("early|before|after|later"));
}

TEST(WindowSeams, WindowsThatDidNotOverlapAreJoinedAsTheyAre) {
    TranscriptionResult first = window({said(1, "one two")});
    first.emptySpans = {{20, 25}};
    first.languageCode = QStringLiteral("en");
    TranscriptionResult second = window({said(29.9, "two three")});
    second.emptySpans = {{24, 28}};
    // The empty seam entry means no shared audio, so both "two"s stay, at 1.25 s and 29.9 s. The
    // empty spans 20-25 and 24-28 overlap and become one span, 20-28.
    const TranscriptionResult joined = WhisperWindowSeams::join({first, second}, {std::nullopt}, 60);
    EXPECT_EQ(wordsOf(joined), QStringLiteral("one two two three"));
    EXPECT_EQ(joined.languageCode, QStringLiteral("en"));
    EXPECT_EQ(joined.emptySpans, (std::vector<TranscriptionSpan>{{20, 28}}));
}

// Windows that meet at a cut without a seam: whisper-tiny wrote «…by the end of» at a window's end
// and «of the week.» at the next one's start, in a ten-minute talk.
TEST(WindowSeams, AWordCutInTwoAtACutIsKeptOnce) {
    // A cut holds the time where the earlier window ends and the time where the later one starts;
    // they differ when audio between them was left out.
    const WhisperWindowSeams::Cut plain{10, 10};
    const WhisperWindowSeams::Cut packed{10, 40}; // the cut joins two stretches of packed speech
    const struct {
        const char* name;
        TranscriptionSegment earlier;
        TranscriptionSegment later;
        WhisperWindowSeams::Cut cut;
        QString words; // empty: as they were
    } cases[] = {
        {"both touch the cut", said(9.5, "end of"), said(10, "of the week"), plain, "end of the week"},
        {"with the mark after it", said(9.5, "end of ."), said(10, "of the week"), plain, "end of the week"},
        {"across a packed cut", said(9.5, "end of"), said(40, "of the week"), packed, "end of the week"},
        {"said again after a pause", said(9, "end of"), said(10, "of the week"), plain, ""},
        {"said again after the cut", said(9.5, "end of"), said(10.5, "of the week"), plain, ""},
        {"other words", said(9.5, "end of"), said(10, "the week"), plain, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptionResult result = window({c.earlier, c.later});
        const QString before = wordsOf(result);
        WhisperWindowSeams::joinWordsCutInTwo(result, {c.cut});
        if (c.words.isEmpty()) {
            EXPECT_EQ(wordsOf(result), before);
            continue;
        }
        // window() leaves the result's own text empty, so the text compared below has been written
        // by the call, without a leading space.
        EXPECT_EQ(wordsOf(result), c.words);
        EXPECT_EQ(result.text, c.words);
        for (std::size_t i = 0; i < result.segments.size(); ++i) {
            EXPECT_EQ(result.segments[i].id, qint64(i));
            // Dropping the last word of the earlier segment must also pull its end time back to
            // the word before.
            EXPECT_EQ(result.segments[i].endTime, result.segments[i].words.back().endTime);
        }
    }
    // A window that wrote only the cut-off word leaves no segment behind.
    TranscriptionResult alone = window({said(9.75, "of"), said(10, "of the week")});
    WhisperWindowSeams::joinWordsCutInTwo(alone, {plain});
    ASSERT_EQ(alone.segments.size(), 1u);
    EXPECT_EQ(alone.text, QStringLiteral("of the week"));
}
