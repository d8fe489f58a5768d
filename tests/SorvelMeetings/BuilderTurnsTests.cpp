#include "BuilderCases.h"
#include "SorvelMeetings/MeetingSpeakerImportDTO.h"

#include <gtest/gtest.h>

namespace {

using namespace sorvel::test;
using namespace sorvel::test::labels;
using sorvel::meetings::MeetingSpeakerImportDTO;

MeetingSpeakerImportDTO speaker(const QString& label, const QString& initials) {
    return {label, label, initials};
}

// Pieces 5 s apart (one turn each), spoken by the given raw labels, each covered by its own span.
std::pair<MeetingTranscriptImportDTO, std::vector<Span>> spokenBy(const QStringList& speakers) {
    std::vector<MeetingTranscriptSegmentImportDTO> segments;
    std::vector<Span> spans;
    for (int i = 0; i < speakers.size(); ++i) {
        segments.push_back(whole(i * 5.0, i * 5.0 + 1.5, speakers[i].toLower()));
        spans.emplace_back(speakers[i], i * 5.0, i * 5.0 + 1.5);
    }
    return {transcriptOf(segments), spans};
}

TEST(BuilderTurns, TheOwnerIsYouAndTheOthersAreNumberedInOrderOfAppearance) {
    {
        const auto [transcript, spans] = spokenBy({"Y", "X", "Z", "X"});
        const auto result = Builder::build(transcript, spans, QStringLiteral("X"));
        EXPECT_EQ(turnsOf(result), (QStringList{one + ": y", you + ": x", two + ": z", you + ": x"}));
        EXPECT_EQ(*result.speakers, (std::vector{speaker(one, "1"), speaker(you, you), speaker(two, "2")}));
    }
    {
        SCOPED_TRACE("an owner no piece carries");
        const auto [transcript, spans] = spokenBy({"Y", "Z"});
        const auto result = Builder::build(transcript, spans, QStringLiteral("W"));
        EXPECT_EQ(turnsOf(result), (QStringList{one + ": y", two + ": z"}));
        EXPECT_EQ(*result.speakers, (std::vector{speaker(one, "1"), speaker(two, "2")}));
    }
    {
        SCOPED_TRACE("the twelfth other speaker");
        QStringList labels;
        for (int i = 1; i <= 12; ++i)
            labels << QStringLiteral("speaker_%1").arg(i, 2, 10, QLatin1Char('0'));
        const auto [transcript, spans] = spokenBy(labels);
        const auto result = Builder::build(transcript, spans, std::nullopt);
        ASSERT_EQ(result.speakers->size(), 12u);
        EXPECT_EQ(result.speakers->back(), speaker(QStringLiteral("Собеседник 12"), "12"));
        EXPECT_EQ(result.segments.back().speakerID, QStringLiteral("Собеседник 12"));
    }
}

TEST(BuilderTurns, OneSpeakersPiecesMergeAcrossGapsOfAtMostThreeSeconds) {
    const struct {
        const char* name;
        double secondStart;
        QStringList turns;
    } cases[] = {
        {"a 3.0 s gap", 4.0, {one + ": a b"}},
        {"a 3.2 s gap", 4.2, {one + ": a", one + ": b"}},
        {"a negative gap", 0.5, {one + ": a b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto transcript =
            transcriptOf({whole(0, 1, "a"), whole(c.secondStart, c.secondStart + 1, "b")});
        const auto result = Builder::build(transcript, {{"A", 0, 10}}, std::nullopt);
        EXPECT_EQ(turnsOf(result), c.turns);
        EXPECT_EQ(result.stats.turns, c.turns.size());
    }
    // The merged turn spans its pieces' earliest start and latest end.
    const auto result =
        Builder::build(transcriptOf({whole(2, 3, "a"), whole(1, 1.5, "b")}), {{"A", 0, 10}}, std::nullopt);
    ASSERT_EQ(result.segments.size(), 1u);
    EXPECT_EQ(result.segments[0].start, 1);
    EXPECT_EQ(result.segments[0].end, 3);
    EXPECT_TRUE(result.segments[0].words.empty());
}

// One voice saying lines with pauses between them, as the recognizer and the speaker spans give
// it: every word ends where the next begins, over a pause too, and the recognizer's segments run
// across the lines; the spans sound exactly where the lines are said.
struct Monologue {
    MeetingTranscriptImportDTO transcript;
    std::vector<Span> spans;
    // Each line's text and start.
    std::vector<std::pair<QString, double>> lines;
};

Monologue monologue(double seconds, double pause, double segmentLength) {
    // 17 lines of 6 to 22 words, a word 0.4 s long.
    const int lineWords[] = {12, 7, 18, 9, 22, 6, 15, 11, 20, 8, 14, 17, 10, 19, 13, 6, 16};
    Monologue said;
    std::vector<std::pair<QString, double>> words;
    double at = 0;
    for (int n = 0; at < seconds; ++n) {
        QStringList line;
        const double start = at;
        for (int w = 0; w < lineWords[n % 17]; ++w) {
            const QString word = QStringLiteral("w%1_%2").arg(n).arg(w);
            words.emplace_back(QLatin1Char(' ') + word, at);
            line << word;
            at += 0.4;
        }
        said.spans.emplace_back(QStringLiteral("A"), start, at);
        said.lines.emplace_back(line.join(QLatin1Char(' ')), start);
        at += pause;
    }
    std::vector<MeetingTranscriptSegmentImportDTO> segments;
    std::vector<MeetingTranscriptWordImportDTO> segmentWords;
    double segmentStart = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const double next = i + 1 < words.size() ? words[i + 1].second : words[i].second + 0.4;
        segmentWords.push_back({words[i].first, words[i].second, next});
        if (next - segmentStart >= segmentLength || i + 1 == words.size()) {
            segments.push_back(spoken(std::move(segmentWords)));
            segmentWords.clear();
            segmentStart = next;
        }
    }
    said.transcript = transcriptOf(std::move(segments));
    return said;
}

TEST(BuilderTurns, ALongMonologueIsCutIntoItsLinesAtItsPauses) {
    const Monologue said = monologue(12 * 60, 1.5, 30);
    const auto result = Builder::build(said.transcript, said.spans, std::nullopt);
    ASSERT_GT(said.lines.size(), 60u);
    ASSERT_EQ(result.segments.size(), said.lines.size()) << result.transcript.left(2000).toStdString();
    for (std::size_t i = 0; i < said.lines.size(); ++i) {
        EXPECT_EQ(result.segments[i].text, said.lines[i].first) << "line " << i;
        EXPECT_NEAR(result.segments[i].start, said.lines[i].second, 1e-9) << "line " << i;
        EXPECT_EQ(result.segments[i].speakerID, one) << "line " << i;
    }
    EXPECT_EQ(result.stats.turns, int(said.lines.size()));
}

TEST(BuilderTurns, ASilenceOfASecondInOneVoicesSpeechEndsTheTurn) {
    // Two lines of one voice, each word stretched to the next over the pause.
    const struct {
        const char* name;
        double pause;
        // A span beside the two lines', over some of the pause: the sound the spans hear there.
        std::vector<Span> more;
        // A full stop closing the first line, given this far into the pause as its start.
        std::optional<double> stopInto;
        int turns;
    } cases[] = {
        {"a 0.5 s pause", 0.5, {}, std::nullopt, 1},
        {"a 0.9 s pause", 0.9, {}, std::nullopt, 1},
        {"a 1.0 s pause", 1.0, {}, std::nullopt, 2},
        {"a 1.5 s pause", 1.5, {}, std::nullopt, 2},
        {"a 1.5 s pause with the full stop 1.2 s into it", 1.5, {}, 1.2, 2},
        {"a 0.9 s pause with the full stop 0.7 s into it", 0.9, {}, 0.7, 1},
        {"a 2.5 s pause where the voice's span goes on", 2.5, {{"A", 1.5, 4.2}}, std::nullopt, 1},
        {"a 2.5 s pause whose last 1.2 s no span covers", 2.5, {{"A", 1.5, 2.9}}, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double second = 1.6 + c.pause;
        std::vector<MeetingTranscriptWordImportDTO> first{{" раз", 0, 0.8}, {" два", 0.8, second}};
        if (c.stopInto) {
            first.back().end = 1.6 + *c.stopInto;
            first.push_back({".", 1.6 + *c.stopInto, second});
        }
        const auto transcript =
            transcriptOf({spoken(first), spoken({{" три", second, second + 0.8}, {" четыре", second + 0.8, second + 1.6}})});
        std::vector<Span> spans{{"A", 0, 1.6}, {"A", second, second + 1.6}};
        spans.insert(spans.end(), c.more.begin(), c.more.end());
        const auto result = Builder::build(transcript, spans, std::nullopt);
        EXPECT_EQ(result.stats.turns, c.turns) << result.transcript.toStdString();
    }
    // A word heard a little before its span begins does not read the pause before it as its own.
    const auto early = Builder::build(
        transcriptOf({spoken({{" раз", 0, 0.8}, {" два", 0.8, 3.0}}), spoken({{" три", 2.9, 3.4}, {" четыре", 3.4, 4.0}})}),
        {{"A", 0, 1.6}, {"A", 3.1, 4.0}}, std::nullopt);
    EXPECT_EQ(turnsOf(early), (QStringList{one + ": раз два", one + ": три четыре"}));
}

TEST(BuilderTurns, BlocksShowTheLabelTheStartAndTheCleanedText) {
    const auto transcript = transcriptOf({
        whole(-0.5, 0.8, "минус"),
        whole(59.9, 61, "почти минута"),
        whole(4503.7, 4505, "долго"),
    });
    const auto result =
        Builder::build(transcript, {{"A", -1, 1}, {"B", 59.9, 61}, {"C", 4503.7, 4505}}, std::nullopt);
    EXPECT_EQ(result.transcript, QStringLiteral("Собеседник 1 · 0:00\nминус\n\n"
                                                "Собеседник 2 · 0:59\nпочти минута\n\n"
                                                "Собеседник 3 · 75:03\nдолго"));
}

TEST(BuilderTurns, WordsJoinAsTheyAreSegmentsWithASpaceAndEveryTextIsCleaned) {
    const auto transcript = transcriptOf({
        whole(0, 1, "Привет,  как"),
        {1, 2, "дела ?", std::nullopt, {{" де", 1, 1.5}, {"ла ?", 1.5, 2}}},
        whole(2, 3, "<|en|>  ну\t да"),
    });
    const auto result = Builder::build(transcript, {{"A", 0, 3}}, QStringLiteral("A"));
    EXPECT_EQ(result.transcript, QStringLiteral("Вы · 0:00\nПривет, как дела? ну да"));
    EXPECT_EQ(turnsOf(result), QStringList{you + ": Привет, как дела? ну да"});
    EXPECT_EQ(result.stats, stats(4, 0, 0, 0, 0, 0, 1));
}

// Fault mended: whisper-tiny timed a line's full stop 7 s after its last word, and an imported
// meeting showed a turn of "." under the line. A mark goes with the word before it, however far
// its time, and never opens a turn, whoever's span it falls in; the turn keeps its words' times.
TEST(BuilderTurns, AMarkTimedFarFromItsWordClosesTheTurnBeforeIt) {
    const struct {
        const char* name;
        double markAt;
        QStringList turns;
    } cases[] = {
        {"beside its word", 0.8, {one + ": a b.", two + ": c"}},
        {"after a pause of its speaker's", 4.5, {one + ": a b.", two + ": c"}},
        {"in the next speaker's span", 9.2, {one + ": a b.", two + ": c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto transcript =
            transcriptOf({spoken({{QStringLiteral(" a"), 0, 0.4}, {QStringLiteral(" b"), 0.4, 0.8},
                                  {QStringLiteral("."), c.markAt, c.markAt + 0.1}}),
                          spoken({{QStringLiteral(" c"), 9, 9.5}})});
        const auto result = Builder::build(transcript, {{"A", 0, 0.8}, {"B", 9, 9.5}}, std::nullopt);
        EXPECT_EQ(turnsOf(result), c.turns);
        ASSERT_EQ(result.segments.size(), 2u);
        EXPECT_EQ(result.segments[0].end, 0.8);
    }
}

// Fault mended: in an imported file where one voice broke in over the middle of the other's line,
// Whisper wrote the line on through the overlap and the spans gave its middle to the one who broke
// in ("…when you find it," / "and we will go through it" / "together on Thursday."). Where voices
// alone tell the speakers, a sentence that its mark closes, begun and ended by one voice, is that
// voice's; words opening or closing it may be the other's line run into it, and stay. In a call
// the tracks tell.
TEST(BuilderTurns, ASentenceBegunAndEndedByOneVoiceIsThatVoicesWhole) {
    const std::vector<Span> inTheMiddle = {{"A", 0, 1.0}, {"B", 1.0, 2.0}, {"A", 2.0, 3.0}, {"B", 3.0, 4.5}};
    const struct {
        const char* name;
        std::vector<Span> spans;
        std::optional<QString> owner;
        QString mark;
        QStringList turns;
    } cases[] = {
        {"the other's span over its middle", inTheMiddle, std::nullopt, ".", {one + ": a b c d e f.", two + ": g h."}},
        {"its last words in the other's span", {{"A", 0, 2.4}, {"B", 2.4, 4.5}}, std::nullopt, ".",
         {one + ": a b c d e", two + ": f. g h."}},
        {"no mark closes it", inTheMiddle, std::nullopt, "", {one + ": a b", two + ": c d", one + ": e f", two + ": g h"}},
        {"sides told by the call's tracks",
         {{"owner-track", 0, 1.0}, {"B", 1.0, 2.0}, {"owner-track", 2.0, 3.0}, {"B", 3.0, 4.5}},
         QStringLiteral("owner-track"), ".", {you + ": a b", one + ": c d", you + ": e f.", one + ": g h."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto said = words({"a", "b", "c", "d", "e", "f" + c.mark}, 0, 0.5);
        for (auto& word : words({"g", "h" + c.mark}, 3.5, 0.5))
            said.push_back(word);
        const auto result = Builder::build(transcriptOf({spoken(said)}), c.spans, c.owner);
        EXPECT_EQ(turnsOf(result), c.turns);
    }
    {
        // whisper-tiny's "A bit long.", whose last word the separation gave a stray span of the
        // other voice: the flicker is smoothed before the sentence is judged.
        SCOPED_TRACE("a flicker inside a sentence");
        const auto transcript = transcriptOf({spoken({{QStringLiteral(" p"), 0, 0.5},
                                                      {QStringLiteral(" q."), 0.5, 1.0},
                                                      {QStringLiteral(" r"), 1.0, 1.1},
                                                      {QStringLiteral(" s"), 1.1, 1.3},
                                                      {QStringLiteral(" t."), 1.3, 1.8},
                                                      {QStringLiteral(" u"), 1.8, 2.3},
                                                      {QStringLiteral(" v."), 2.3, 2.8}})});
        const auto result =
            Builder::build(transcript, {{"A", 0, 1.35}, {"B", 1.35, 1.75}, {"A", 1.75, 2.8}}, std::nullopt);
        EXPECT_EQ(turnsOf(result), QStringList{one + ": p q. r s t. u v."});
    }
}

TEST(BuilderTurns, TurnsThatCleanAwayAreDroppedButTheirSpeakersAreListed) {
    {
        SCOPED_TRACE("only special tokens");
        const auto transcript = transcriptOf({whole(0, 1, "<|nospeech|>"), whole(5, 6, " <|endoftext|> ")});
        const auto result = Builder::build(transcript, {{"A", 0, 1}, {"B", 5, 6}}, std::nullopt);
        EXPECT_EQ(result.transcript, QString());
        EXPECT_TRUE(result.segments.empty());
        EXPECT_EQ(*result.speakers, (std::vector{speaker(one, "1"), speaker(two, "2")}));
        EXPECT_EQ(result.stats, stats(2, 0, 0, 0, 0, 0, 0));
    }
    {
        SCOPED_TRACE("one speaker's only turn");
        const auto transcript =
            transcriptOf({whole(0, 1.5, "да"), whole(5, 6.5, "<|x|>"), whole(10, 11.5, "нет")});
        const auto result =
            Builder::build(transcript, {{"A", 0, 1.5}, {"B", 5, 6.5}, {"A", 10, 11.5}}, std::nullopt);
        EXPECT_EQ(turnsOf(result), (QStringList{one + ": да", one + ": нет"}));
        EXPECT_EQ(*result.speakers, (std::vector{speaker(one, "1"), speaker(two, "2")}));
    }
}

TEST(BuilderTurns, SpeechWithoutASpeakerIsListedOnceAndLast) {
    const auto transcript = transcriptOf({whole(0, 1.5, "a"), whole(20, 21.5, "b"), whole(40, 41.5, "c"),
                                          whole(60, 61.5, "d"), whole(100, 101.5, "e")});
    // b lies far from every span, between A's piece and B's; e, after the last span, takes A from
    // the piece before it.
    const auto result =
        Builder::build(transcript, {{"A", 0, 1.5}, {"B", 40, 41.5}, {"A", 60, 61.5}}, std::nullopt);
    EXPECT_EQ(turnsOf(result),
              (QStringList{one + ": a", nobody + ": b", two + ": c", one + ": d", one + ": e"}));
    EXPECT_EQ(*result.speakers, (std::vector{speaker(one, "1"), speaker(two, "2"), speaker(nobody, "?")}));
    EXPECT_EQ(result.stats, stats(3, 1, 0, 1, 0, 0, 5));
}

} // namespace
