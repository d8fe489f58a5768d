#include "BuilderCases.h"
#include "NotFinite.h"
#include "SorvelMeetings/MeetingDiarizationError.h"
#include "SorvelMeetings/MeetingTrackSpeakerSplitter.h"

#include <gtest/gtest.h>
#include <tuple>

namespace {

using namespace sorvel::test;
using namespace sorvel::test::labels;
using sorvel::meetings::MeetingDiarizationError;
using sorvel::test::infinity;
using sorvel::test::nan;

QString turn(const QString& label, const char* text) {
    return label + QStringLiteral(": ") + QString::fromUtf8(text);
}

// Whole-segment pieces 1.5 s long, 5 s apart: each is its own turn, and none is short enough to
// pass for a flicker.
MeetingTranscriptSegmentImportDTO piece(int index) {
    return whole(index * 5.0, index * 5.0 + 1.5, QStringLiteral("p%1").arg(index));
}

struct MappingCase {
    const char* name;
    std::vector<MeetingTranscriptSegmentImportDTO> segments;
    std::vector<Span> spans;
    QStringList turns;
    MeetingDiarizationMappingStats stats;
};

void expectMapping(const std::vector<MappingCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Builder::build(transcriptOf(c.segments), c.spans, std::nullopt);
        EXPECT_EQ(turnsOf(result), c.turns);
        EXPECT_EQ(result.stats, c.stats);
    }
}

TEST(BuilderMapping, ATranscriptWithoutTextComesBackAsItIsWhateverTheSpans) {
    const auto transcript = transcriptOf({whole(0, 1, QStringLiteral("  \n")), whole(1, 2, {})});
    for (const auto& spans : {std::vector<Span>{}, std::vector<Span>{{"A", 0, 2}}}) {
        const auto result = Builder::build(transcript, spans, QStringLiteral("A"));
        EXPECT_EQ(result, (MeetingDiarizedTranscriptImport{transcript.text, {}, std::nullopt, {}}));
    }
}

TEST(BuilderMapping, TextWithoutAUsableSpanFails) {
    const auto transcript = transcriptOf({piece(0)});
    const std::vector<std::vector<Span>> unusable = {
        {},
        {{" \n\t", 0, 2}},
        {{"A", 2, 1}},
        {{"A", nan, 1}},
        {{"A", 0, infinity}},
        {{"", 0, 1}, {"B", 3, 2}},
    };
    for (const auto& spans : unusable) {
        try {
            Builder::build(transcript, spans, std::nullopt);
            ADD_FAILURE() << "no error for " << spans.size() << " spans";
        } catch (const MeetingDiarizationError& error) {
            EXPECT_EQ(error, MeetingDiarizationError::emptySegments());
        }
    }
    // A zero-length span is usable.
    EXPECT_NO_THROW(Builder::build(transcript, {{"A", 7, 7}}, std::nullopt));
}

TEST(BuilderMapping, WordsAttributeOneByOneOnlyWhenTheySpellTheirSegment) {
    const std::vector<Span> spans = {{"A", 0, 0.6}, {"B", 0.6, 1.0}};
    auto segment = [](std::vector<MeetingTranscriptWordImportDTO> list, const char* text) {
        return MeetingTranscriptSegmentImportDTO(0, 1, QString::fromUtf8(text), std::nullopt,
                                                 std::move(list));
    };
    const std::vector<MappingCase> cases = {
        {"words spell the text",
         {segment({{" Привет", 0, 0.5}, {" мир", 0.5, 1}}, "Привет мир")},
         spans,
         {turn(one, "Привет"), turn(two, "мир")},
         stats(2, 0, 0, 0, 0, 0, 2)},
        {"spelled after cleaning",
         {segment({{"<|ru|> Привет", 0, 0.5}, {" мир", 0.5, 1}}, "Привет  мир")},
         spans,
         {turn(one, "Привет"), turn(two, "мир")},
         stats(2, 0, 0, 0, 0, 0, 2)},
        {"words differ from the text",
         {segment({{" Привет", 0, 0.5}, {" мир!", 0.5, 1}}, "Привет мир")},
         spans,
         {turn(one, "Привет мир")},
         stats(1, 0, 0, 0, 0, 0, 1)},
        {"a word without a time",
         {segment({{" Привет", 0, 0.5}, {" мир", nan, 1}}, "Привет мир")},
         spans,
         {turn(one, "Привет мир")},
         stats(1, 0, 0, 0, 0, 0, 1)},
        {"a word ending before it starts",
         {segment({{" Привет", 0, 0.5}, {" мир", 1, 0.5}}, "Привет мир")},
         spans,
         {turn(one, "Привет мир")},
         stats(1, 0, 0, 0, 0, 0, 1)},
        {"an empty word",
         {segment({{" Привет", 0, 0.5}, {"", 0.5, 0.5}, {" мир", 0.5, 1}}, "Привет мир")},
         spans,
         {turn(one, "Привет мир")},
         stats(1, 0, 0, 0, 0, 0, 1)},
    };
    expectMapping(cases);
}

TEST(BuilderMapping, OverlapDecidesOnlyAClearWinner) {
    const double below = 0.4e-6;
    const std::vector<MappingCase> cases = {
        {"exactly half in each",
         {whole(0, 2, "p")},
         {{"A", 0, 1}, {"B", 1, 2}},
         {turn(nobody, "p")},
         stats(0, 0, 0, 1, 0, 0, 1)},
        {"within the tolerance is a tie",
         {whole(0, 2, "p")},
         {{"A", 0, 1 + below}, {"B", 1 + below, 2}},
         {turn(nobody, "p")},
         stats(0, 0, 0, 1, 0, 0, 1)},
        {"beyond the tolerance wins",
         {whole(0, 2, "p")},
         {{"A", 0, 1 + 3e-6}, {"B", 1 + 3e-6, 2}},
         {turn(one, "p")},
         stats(1, 0, 0, 0, 0, 0, 1)},
        {"one speaker's overlapping spans count once",
         {whole(0, 2, "p")},
         {{"A", 0, 1}, {"A", 0, 1}, {"A", 0.5, 1}, {"B", 1, 2}},
         {turn(nobody, "p")},
         stats(0, 0, 0, 1, 0, 0, 1)},
        {"a zero-length piece inside two speakers' spans",
         {whole(1, 1, "p")},
         {{"A", 0, 2}, {"B", 0.5, 3}},
         {turn(nobody, "p")},
         stats(0, 0, 0, 1, 0, 0, 1)},
        {"a zero-length piece inside one speaker's spans",
         {whole(1, 1, "p")},
         {{"A", 0, 2}, {"A", 0.5, 3}, {"B", 1.5, 3}},
         {turn(one, "p")},
         stats(1, 0, 0, 0, 0, 0, 1)},
        {"a span's end holds no point: the nearest span takes it",
         {whole(2, 2, "p")},
         {{"A", 0, 2}, {"B", 2.5, 3}},
         {turn(one, "p")},
         stats(0, 0, 1, 0, 0, 0, 1)},
        {"a span's start holds its point",
         {whole(10, 10, "p")},
         {{"B", 9, 10}, {"A", 10, 11}},
         {turn(one, "p")},
         stats(1, 0, 0, 0, 0, 0, 1)},
        // A's first span reaches past the shorter ones after it, which end long before p1.
        {"a long early span still overlaps a late segment",
         {whole(0, 1, "p0"), whole(10, 12, "p1")},
         {{"A", 0, 11.6}, {"A", 1, 2}, {"A", 3, 4}, {"B", 11.6, 12}},
         {turn(one, "p0"), turn(one, "p1")},
         stats(2, 0, 0, 0, 0, 0, 2)},
        {"a long early span still holds a late point",
         {whole(0, 1, "p0"), whole(10, 10, "p1")},
         {{"A", 0, 11.6}, {"A", 1, 2}, {"A", 3, 4}, {"B", 10.5, 12}},
         {turn(one, "p0"), turn(one, "p1")},
         stats(2, 0, 0, 0, 0, 0, 2)},
    };
    expectMapping(cases);
}

TEST(BuilderMapping, ContextReadsTheSpeakersOverlapLeft) {
    const std::vector<MappingCase> cases = {
        {"A, none, B falls to the nearest span",
         {piece(0), piece(1), piece(2)},
         {{"A", 0, 1.5}, {"A", 7, 7.5}, {"B", 10, 11.5}},
         {turn(one, "p0"), turn(one, "p1"), turn(two, "p2")},
         stats(2, 0, 1, 0, 0, 0, 3)},
        {"A, none, none: both trailing pieces take A",
         {piece(0), piece(1), piece(2)},
         {{"A", 0, 1.5}},
         {turn(one, "p0"), turn(one, "p1"), turn(one, "p2")},
         stats(1, 2, 0, 0, 0, 0, 3)},
        {"none, A: the first piece takes A",
         {piece(0), piece(1)},
         {{"A", 5, 6.5}},
         {turn(one, "p0"), turn(one, "p1")},
         stats(1, 1, 0, 0, 0, 0, 2)},
        // p1 takes B from its nearest span; p2 still sees A before it and B after it, as overlap
        // left them, so context does not decide it.
        {"an assignment of this step is not context for the next piece",
         {piece(0), piece(1), whole(20, 21.5, "p2"), whole(30, 31.5, "p3")},
         {{"A", 0, 1.5}, {"B", 7, 7.5}, {"B", 30, 31.5}},
         {turn(one, "p0"), turn(two, "p1"), turn(nobody, "p2"), turn(two, "p3")},
         stats(2, 0, 1, 1, 0, 0, 4)},
    };
    expectMapping(cases);
}

TEST(BuilderMapping, TheNearestSpanWithinTwoSecondsUnlessItIsAmbiguous) {
    const auto lone = whole(10, 11.5, "p");
    const std::vector<MappingCase> cases = {
        {"2.5 s from every span",
         {lone},
         {{"A", 0, 7.5}, {"B", 14, 15}},
         {turn(nobody, "p")},
         stats(0, 0, 0, 1, 0, 0, 1)},
        {"1.9 s from the nearest",
         {lone},
         {{"A", 0, 8.1}, {"B", 14, 15}},
         {turn(one, "p")},
         stats(0, 0, 1, 0, 0, 0, 1)},
        {"two speakers both 1.0 s away",
         {lone},
         {{"A", 0, 9}, {"B", 12.5, 13}},
         {turn(nobody, "p")},
         stats(0, 0, 0, 1, 0, 0, 1)},
        {"a third span lies closer",
         {lone},
         {{"A", 0, 9}, {"B", 12.5, 13}, {"A", 11.9, 12}},
         {turn(one, "p")},
         stats(0, 0, 1, 0, 0, 0, 1)},
        {"equal distances of one speaker are no ambiguity",
         {lone},
         {{"A", 0, 9}, {"A", 12.5, 13}},
         {turn(one, "p")},
         stats(0, 0, 1, 0, 0, 0, 1)},
        {"distances within the tolerance are equal",
         {lone},
         {{"A", 0, 9}, {"B", 12.5 + 0.5e-6, 13}},
         {turn(nobody, "p")},
         stats(0, 0, 0, 1, 0, 0, 1)},
    };
    expectMapping(cases);
}

TEST(BuilderMapping, FlickersAreSmoothedAgainstTheRunsBeforeSmoothing) {
    const QStringList five = {"один", "два", "три", "четыре", "пять"};
    const std::vector<MappingCase> cases = {
        {"one word of 0.4 s",
         {spoken(words(five, 0, 0.4))},
         {{"A", 0, 0.8}, {"B", 0.8, 1.2}, {"A", 1.2, 2.0}},
         {turn(one, "один два три четыре пять")},
         stats(5, 0, 0, 0, 1, 0, 1)},
        {"three short words stay",
         {spoken(words({"один", "два", "три", "четыре", "пять", "шесть", "семь"}, 0, 0.2))},
         {{"A", 0, 0.4}, {"B", 0.4, 1.0}, {"A", 1.0, 1.4}},
         {turn(one, "один два"), turn(two, "три четыре пять"), turn(one, "шесть семь")},
         stats(7, 0, 0, 0, 0, 0, 3)},
        {"two words spanning 1.2 s stay",
         {spoken(words({"один", "два", "три", "четыре", "пять", "шесть"}, 0, 0.6))},
         {{"A", 0, 1.2}, {"B", 1.2, 2.4}, {"A", 2.4, 3.6}},
         {turn(one, "один два"), turn(two, "три четыре"), turn(one, "пять шесть")},
         stats(6, 0, 0, 0, 0, 0, 3)},
        // Fault mended: its segment's full stop, timed to the segment's end over the pause, made
        // «here» of «Let me stop it here.» a run of 1.18 s, left to the voice after it (the times
        // are whisper-tiny's in a call with a video).
        {"one word and its full stop timed over the pause",
         {spoken({{QStringLiteral(" stop"), 29.06, 29.3},
                  {QStringLiteral(" here"), 29.52, 30.04},
                  {QStringLiteral("."), 30.42, 30.7}}),
          spoken({{QStringLiteral(" What"), 30.7, 31.0}, {QStringLiteral(" now"), 31.0, 31.6}})},
         {{"A", 28.5, 29.5}, {"B", 29.5, 30.7}, {"A", 30.7, 32.0}},
         {turn(one, "stop here. What now")},
         stats(4, 1, 0, 0, 1, 0, 1)},
        // A segment of its own is an answer: its mark times it as before (whisper-small's «Sure.»
        // between two lines of the other voice in a quick exchange).
        {"a one-word answer of its own, its mark over the pause",
         {spoken({{QStringLiteral(" noon"), 6.2, 6.6}, {QStringLiteral("?"), 6.6, 6.8}}),
          spoken({{QStringLiteral(" Sure"), 6.9, 7.3}, {QStringLiteral("."), 7.6, 8.0}}),
          spoken({{QStringLiteral(" Room"), 8.1, 8.5}, {QStringLiteral(" booked"), 8.5, 9.0}})},
         {{"A", 6.0, 6.85}, {"B", 6.85, 8.05}, {"A", 8.05, 9.2}},
         {turn(one, "noon?"), turn(two, "Sure."), turn(one, "Room booked")},
         stats(4, 2, 0, 0, 0, 0, 3)},
        {"A, B, A, B, A become A, A, B, A, A",
         {spoken(words(five, 0, 0.4))},
         {{"A", 0, 0.4}, {"B", 0.4, 0.8}, {"A", 0.8, 1.2}, {"B", 1.2, 1.6}, {"A", 1.6, 2.0}},
         {turn(one, "один два"), turn(two, "три"), turn(one, "четыре пять")},
         stats(5, 0, 0, 0, 3, 0, 3)},
        // p1 takes B from its nearest span; p2 is equally near A and B, so it stays without a
        // speaker between two runs of B, and is smoothed.
        {"a piece left without a speaker",
         {piece(0), whole(5, 5.5, "p1"), whole(6, 6.5, "p2"), whole(10, 11.5, "p3")},
         {{"A", 0, 1.5}, {"B", 5.6, 5.7}, {"A", 6.8, 6.9}, {"B", 10, 11.5}},
         {turn(one, "p0"), turn(two, "p1 p2"), turn(two, "p3")},
         stats(2, 0, 1, 1, 1, 0, 3)},
    };
    expectMapping(cases);
}

// Fault mended: in a call with music under the other side, the first word of nearly every line
// of the user went to the other side. Whisper times a segment's first word from the segment's
// start, 0.4-0.5 s into the pause before it, where only the other side's music sounds under a
// span of theirs. The word is judged by its end. The times are whisper-small's on that call.
TEST(BuilderMapping, ASegmentsFirstWordIsJudgedByItsEndNotTheEarlyStartItIsGiven) {
    const QString owner = sorvel::meetings::MeetingTrackSpeakerSplitter::ownerSpeaker;
    const auto word = [](const char* text, double start, double end) {
        return MeetingTranscriptWordImportDTO{QLatin1Char(' ') + QString::fromUtf8(text), start, end};
    };
    const std::vector<Span> music{{"A", 2.5, 4.0}, {owner, 4.0, 6.2}, {"A", 8.17, 12.3}, {"A", 12.3, 15.01}, {owner, 15.01, 17.9}};
    const std::vector<MeetingTranscriptSegmentImportDTO> lines{
        spoken({word("Good", 3.56, 4.08), word("afternoon", 4.08, 4.58), word("well", 5.7, 5.98)}),
        spoken({word("Yes", 7.9, 8.34), word("I", 9.02, 9.3), word("can", 9.3, 9.48)}),
        spoken({word("Great", 14.56, 15.16), word("Let", 15.56, 15.72), word("us", 15.72, 15.9)})};
    EXPECT_EQ(turnsOf(Builder::build(transcriptOf(lines), music, owner)),
              (QStringList{turn(you, "Good afternoon well"), turn(one, "Yes I can"), turn(you, "Great Let us")}));
    // A first word said by the side before the speaker change within its segment stays theirs:
    // its end lies in their span.
    const std::vector<Span> change{{"A", 39.5, 40.55}, {owner, 40.55, 42}};
    EXPECT_EQ(turnsOf(Builder::build(transcriptOf({spoken({word("Right", 39.64, 40.24), word("have", 40.6, 40.9),
                                                           word("a", 40.9, 41.0)})}),
                                     change, owner)),
              (QStringList{turn(one, "Right"), turn(you, "have a")}));
    // A word alone in its segment (a mark after it) goes by its later half: its end may run on
    // into the next span, here a third voice's the separation found in the fan, and its start
    // lies early all the same.
    const std::vector<Span> after{{owner, 34.48, 37.7}, {"B", 37.75, 38.2}};
    EXPECT_EQ(turnsOf(Builder::build(transcriptOf({spoken(words({"Thursday", "at"}, 36.4, 0.4)),
                                                  spoken({word("10", 37.22, 37.8), {QStringLiteral("."), 37.8, 37.9}})}),
                                     after, owner)),
              (QStringList{turn(you, "Thursday at 10.")}));
    EXPECT_EQ(turnsOf(Builder::build(transcriptOf({spoken({word("Okay", 24.9, 25.45), {QStringLiteral("."), 25.45, 25.6}})}),
                                     {{"A", 23.3, 25.22}, {owner, 25.22, 25.76}}, owner)),
              (QStringList{turn(you, "Okay.")}));
}

// Fault mended: where two lines overlapped, Whisper's alignment gave the end of the user's line no
// time («go[5-5] well[5-5]»), in both sides' spans, and the words went to nobody with the other
// side's first words. A mark is not judged by the spans, and a word the spans leave without a
// speaker goes with its own segment's words where only one side of it lies in that segment.
TEST(BuilderMapping, AWordTheSpansLeaveOpenGoesWithTheWordsBesideItInItsSegment) {
    const QString owner = sorvel::meetings::MeetingTrackSpeakerSplitter::ownerSpeaker;
    const auto word = [](const char* text, double start, double end) {
        return MeetingTranscriptWordImportDTO{QString::fromUtf8(text), start, end};
    };
    // whisper-small's mix where the user's line ends under the other side's start.
    const std::vector<MeetingTranscriptSegmentImportDTO> lines{
        spoken({word(" So", 0.7, 1.06), word(" the", 1.06, 1.18), word(" plan", 1.18, 1.54), word(" for", 1.54, 2.9),
                word(" May", 2.9, 4.14), word(",", 4.26, 4.54), word(" if", 4.54, 4.74), word(" tests", 4.74, 5),
                word(" go", 5, 5), word(" well", 5, 5), word(".", 5.72, 6)}),
        spoken({word(" That", 6, 6), word(" works", 6, 6), word(",", 6, 6), word(" but", 6, 6.06), word(" we", 6.06, 6.24),
                word(" tell", 6.24, 6.66), word(" them", 6.66, 7.38), word(" early", 7.38, 7.86), word(".", 7.86, 8)})};
    const std::vector<Span> spans{{owner, 0.92, 6.06}, {"A", 4.92, 8.1}};
    EXPECT_EQ(turnsOf(Builder::build(transcriptOf(lines), spans, owner)),
              (QStringList{turn(you, "So the plan for May, if tests go well."), turn(one, "That works, but we tell them early.")}));
}

// Where the two tracks told the user from the others, a short answer between the user's words is
// that answer, not a flicker; and a mark closing a word goes with its word, though its time runs
// into the next speaker's span.
TEST(BuilderMapping, AShortAnswerTheTracksToldApartStaysWithItsSpeaker) {
    const QString owner = sorvel::meetings::MeetingTrackSpeakerSplitter::ownerSpeaker;
    const std::vector<MeetingTranscriptSegmentImportDTO> segments{
        spoken(words({"один", "два"}, 0, 0.4)), spoken({{QStringLiteral(" Да"), 0.8, 1.1}, {QStringLiteral("."), 1.1, 1.4}}),
        spoken(words({"четыре", "пять"}, 1.4, 0.4))};
    const std::vector<Span> spans{{owner, 0, 0.8}, {"B", 0.8, 1.2}, {owner, 1.2, 2.2}};
    const auto byTracks = Builder::build(transcriptOf(segments), spans, owner);
    EXPECT_EQ(turnsOf(byTracks), (QStringList{turn(you, "один два"), turn(one, "Да."), turn(you, "четыре пять")}));
    EXPECT_EQ(byTracks.stats.smoothedFlickers, 0);
    // Without the tracks the same run is the separation's flicker.
    std::vector<Span> byVoice = spans;
    byVoice[0].speaker = byVoice[2].speaker = QStringLiteral("A");
    EXPECT_EQ(Builder::build(transcriptOf(segments), byVoice, QStringLiteral("A")).stats.smoothedFlickers, 1);
}

// Fault mended: a line said over the other side's, its words told apart by the mix's spans alone,
// went word by word between the two. A segment decoded from a call's track is that side's whole:
// the microphone's the user's, the system track's the other label's, whatever spans lie under it.
TEST(BuilderMapping, ASegmentDecodedFromACallsTrackIsThatSidesWhole) {
    const QString owner = sorvel::meetings::MeetingTrackSpeakerSplitter::ownerSpeaker;
    auto hers = spoken(words({"send", "it", "to", "me", "when", "you", "find", "it"}, 10, 0.5));
    hers.track = QStringLiteral("system");
    auto his = spoken(words({"sorry", "which", "price", "list"}, 11, 0.5));
    his.track = QStringLiteral("microphone");
    const std::vector<Span> spans{{"A", 10, 11}, {owner, 11, 13}, {"A", 13, 14}};
    const QStringList expected{turn(one, "send it to me when you find it"),
                               turn(you, "sorry which price list")};
    EXPECT_EQ(turnsOf(Builder::build(transcriptOf({hers, his}), spans, owner)), expected);
    // Spans of the mix's voices, the user's label told by their levels: the same.
    EXPECT_EQ(turnsOf(Builder::build(transcriptOf({hers, his}), {{"A", 10, 12}, {"B", 12, 14}},
                                     QStringLiteral("B"))),
              expected);
}

// Fault mended: the user's line decoded whole from the microphone ended over the other side's
// first words, decoded from the system track, and its last words came after the other side's
// line, a turn of their own. The
// line stays whole, before the line said over its end; what the user says later is a turn after it.
TEST(BuilderMapping, ALineSaidOnOverTheOtherSidesStartStaysWholeBeforeIt) {
    const QString owner = sorvel::meetings::MeetingTrackSpeakerSplitter::ownerSpeaker;
    auto line = spoken(words({"open", "two", "positions", "in", "the"}, 20, 0.5));
    line.track = QStringLiteral("microphone");
    auto itsEnd = spoken({{QStringLiteral(" support"), 23.2, 23.6},
                          {QStringLiteral(" team"), 23.6, 24},
                          {QStringLiteral("."), 24, 24.1}});
    itsEnd.track = QStringLiteral("microphone");
    auto his = spoken(words({"I", "agree", "with", "that"}, 23, 0.5));
    his.track = QStringLiteral("system");
    auto later = spoken(words({"good"}, 25.5, 0.5));
    later.track = QStringLiteral("microphone");
    const std::vector<Span> spans{{owner, 20, 24}, {"A", 23, 25}, {owner, 25.5, 26}};
    EXPECT_EQ(turnsOf(Builder::build(transcriptOf({line, his, itsEnd, later}), spans, owner)),
              (QStringList{turn(you, "open two positions in the support team."),
                           turn(one, "I agree with that"), turn(you, "good")}));
    // An answer to the other's question, said a second or more into his turn and over his next
    // line, comes after the question.
    auto question =
        spoken(words({"which", "list", "do", "you", "mean", "right", "I", "have", "it"}, 21.8, 0.5));
    question.track = QStringLiteral("system");
    auto answer = spoken(words({"the", "one", "for", "Spain"}, 23, 0.4));
    answer.track = QStringLiteral("microphone");
    const std::vector<Span> asked{{owner, 20, 22.5}, {"A", 21.8, 26.3}, {owner, 23, 24.6}};
    EXPECT_EQ(
        turnsOf(Builder::build(transcriptOf({line, question, answer}), asked, owner)),
        (QStringList{turn(you, "open two positions in the"),
                     turn(one, "which list do you mean right I have it"), turn(you, "the one for Spain")}));
}

// Word i of a long transcript lasts half a second; segments of ten words.
std::vector<MeetingTranscriptSegmentImportDTO> longTranscript(int count) {
    std::vector<MeetingTranscriptSegmentImportDTO> segments;
    for (int first = 0; first < count; first += 10) {
        QStringList texts;
        for (int i = first; i < std::min(first + 10, count); ++i)
            texts << QStringLiteral("w%1").arg(i);
        segments.push_back(spoken(words(texts, first * 0.5, 0.5)));
    }
    return segments;
}

// Spans of consecutive words: (speaker, first word, last word).
std::vector<Span> wordSpans(const std::vector<std::tuple<const char*, int, int>>& runs) {
    std::vector<Span> spans;
    for (const auto& [speaker, first, last] : runs)
        spans.emplace_back(speaker, first * 0.5, (last + 1) * 0.5);
    return spans;
}

QStringList labelsOf(const MeetingDiarizedTranscriptImport& result) {
    QStringList labels;
    for (const auto& speaker : *result.speakers)
        labels << speaker.id;
    return labels;
}

TEST(BuilderMapping, SpeakersWithAlmostNoWordsAreFoldedIntoTheirNeighbours) {
    struct Case {
        const char* name;
        int words;
        std::vector<std::tuple<const char*, int, int>> runs;
        QStringList speakers;
        int pruned;
        // The turns' first words.
        std::vector<int> turnStarts;
    };
    const std::vector<Case> cases = {
        {"3 of 500 words take the earlier kept run",
         500,
         {{"A", 0, 99}, {"C", 100, 102}, {"A", 103, 249}, {"B", 250, 499}},
         {one, two},
         1,
         {0, 250}},
        {"3 opening words take the next kept run",
         500,
         {{"C", 0, 2}, {"A", 3, 249}, {"B", 250, 499}},
         {one, two},
         1,
         {0, 250}},
        {"the nearest earlier kept run",
         500,
         {{"A", 0, 249}, {"B", 250, 300}, {"C", 301, 303}, {"B", 304, 499}},
         {one, two},
         1,
         {0, 250}},
        {"40 words in runs of four stay",
         2500,
         {{"A", 0, 1199},    {"C", 1200, 1203}, {"A", 1204, 1209}, {"C", 1210, 1213}, {"A", 1214, 1219},
          {"C", 1220, 1223}, {"A", 1224, 1229}, {"C", 1230, 1233}, {"A", 1234, 1239}, {"C", 1240, 1243},
          {"A", 1244, 1249}, {"C", 1250, 1253}, {"A", 1254, 1259}, {"C", 1260, 1263}, {"A", 1264, 1269},
          {"C", 1270, 1273}, {"A", 1274, 1279}, {"C", 1280, 1283}, {"A", 1284, 1289}, {"C", 1290, 1293},
          {"B", 1294, 2499}},
         {one, two, three},
         0,
         {}},
        {"one run of five words stays",
         2500,
         {{"A", 0, 1199}, {"C", 1200, 1204}, {"B", 1205, 2499}},
         {one, two, three},
         0,
         {0, 1200, 1205}},
        {"two speakers of ten words each stay", 20, {{"A", 0, 9}, {"B", 10, 19}}, {one, two}, 0, {0, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            Builder::build(transcriptOf(longTranscript(c.words)), wordSpans(c.runs), std::nullopt);
        EXPECT_EQ(labelsOf(result), c.speakers);
        EXPECT_EQ(result.stats.prunedSpeakers, c.pruned);
        EXPECT_EQ(result.stats.byOverlap, c.words);
        if (c.turnStarts.empty()) continue;
        std::vector<int> starts;
        for (const auto& segment : result.segments)
            starts.push_back(int(std::lround(segment.start / 0.5)));
        EXPECT_EQ(starts, c.turnStarts);
    }
}

} // namespace
