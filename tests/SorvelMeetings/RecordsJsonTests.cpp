/*
 * Pins down how meeting records are read from JSON, written to it and built from a whisper
 * transcription. Tables of JSON texts go through the readers, which must give an equal value or
 * throw DecodingError; other tests inspect the written keys and read the text back. Reading is
 * strict about missing keys and wrong types but does not judge the values, while writing refuses
 * times that are not finite. The last test covers the texts shown to the user when speakers cannot
 * be told apart.
 */
#include "NotFinite.h"
#include "RecordReadCases.h"
#include "SorvelMeetings/MeetingDiarizationError.h"
#include "SorvelMeetings/MeetingDiarizationResult.h"
#include "SorvelMeetings/MeetingImportSummaryActionItem.h"
#include "SorvelMeetings/MeetingSpeakerImportDTO.h"
#include "SorvelMeetings/MeetingTranscriptImportDTO.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/EncodingError.h"
#include "SorvelWhisper/TranscriptionResult.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::meetings;
using nlohmann::json;

using sorvel::test::infinity;
using sorvel::test::nan;

using sorvel::test::encoded;
using sorvel::test::expectReads;
using sorvel::test::keysOf;

// The refusals must surface as DecodingError. An exception of the JSON library's own, such as its
// type_error for a string where a number belongs, would fail the EXPECT_THROW inside expectReads.
TEST(DiarizationRecordsJson, SegmentsAndResultsReadOnlyTheirExactShape) {
    // Shape is enforced, meaning is not: an empty speaker and a span from 5 to 1 are read as they
    // stand, so code that uses segments cannot rely on start <= end. A whole number such as 14 is
    // accepted as a time, but "0" and true are not.
    expectReads<MeetingDiarizationSegment>({
        {"all three keys", R"({"speaker": "speaker_1", "start": 12.5, "end": 14})",
         MeetingDiarizationSegment("speaker_1", 12.5, 14)},
        {"unknown keys are ignored", R"({"speaker": "A", "start": 0, "end": 1, "confidence": 0.9})",
         MeetingDiarizationSegment("A", 0, 1)},
        {"no invariant on read", R"({"speaker": "", "start": 5, "end": 1})",
         MeetingDiarizationSegment("", 5, 1)},
        {"missing end", R"({"speaker": "A", "start": 0})", std::nullopt},
        {"missing speaker", R"({"start": 0, "end": 1})", std::nullopt},
        {"null start", R"({"speaker": "A", "start": null, "end": 1})", std::nullopt},
        {"time as text", R"({"speaker": "A", "start": "0", "end": 1})", std::nullopt},
        {"speaker as number", R"({"speaker": 1, "start": 0, "end": 1})", std::nullopt},
        {"time as bool", R"({"speaker": "A", "start": true, "end": 1})", std::nullopt},
        {"not an object", R"(["A", 0, 1])", std::nullopt},
    });
    // One broken element fails the whole result; it is not dropped with the rest kept. An empty
    // array is a valid result, whereas a missing or null one is an error.
    expectReads<MeetingDiarizationResult>({
        {"empty", R"({"segments": []})", MeetingDiarizationResult{}},
        {"two",
         R"({"segments": [{"speaker": "A", "start": 0, "end": 1}, {"speaker": "B", "start": 1, "end": 2}]})",
         MeetingDiarizationResult{{{"A", 0, 1}, {"B", 1, 2}}}},
        {"missing segments", R"({})", std::nullopt},
        {"null segments", R"({"segments": null})", std::nullopt},
        {"segments not an array", R"({"segments": {"speaker": "A", "start": 0, "end": 1}})", std::nullopt},
        {"one bad element", R"({"segments": [{"speaker": "A", "start": 0, "end": 1}, {"speaker": "B"}]})",
         std::nullopt},
    });
}

TEST(DiarizationRecordsJson, RoundTripsKeepTheKeysAndEveryBitOfTheTimes) {
    const MeetingDiarizationSegment segment("speaker_7", 12.5, 14);
    const json written = segment;
    EXPECT_EQ(keysOf(written), (std::set<std::string>{"speaker", "start", "end"}));
    EXPECT_EQ(written.get<MeetingDiarizationSegment>(), segment);

    // 0.1 + 0.2 is 0.30000000000000004 as a double. A writer that rounded to 15 digits would store
    // 0.3, and the comparison would fail. Going through dump() and parse() matters, because a json
    // object in memory holds the double itself and would hide such a loss.
    const MeetingDiarizationSegment precise("A", 0.1 + 0.2, 4503.700000000001);
    const auto back = json::parse(json(precise).dump()).get<MeetingDiarizationSegment>();
    EXPECT_EQ(back, precise);

    // The key is written even with nothing in it, since the reader refuses an object without
    // "segments".
    EXPECT_EQ(json(MeetingDiarizationResult{}).dump(), R"({"segments":[]})");
}

// JSON has no NaN or infinity; the library would write null, and the record would then fail to
// read back. The encoder refuses instead.
TEST(DiarizationRecordsJson, TimesThatAreNotFiniteAreRefusedWhenWriting) {
    for (const double bad : {nan, infinity, -infinity}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(encoded(MeetingDiarizationSegment("A", bad, 1)), sorvel::EncodingError);
        EXPECT_THROW(encoded(MeetingDiarizationSegment("A", 0, bad)), sorvel::EncodingError);
        // The bad time sits in the second element, behind a good one, so checking only the first
        // segment would not be enough. The exception must also pass out through the enclosing
        // record.
        const MeetingDiarizationResult result{{{"A", 0, 1}, {"B", bad, 2}}};
        EXPECT_THROW(encoded(result), sorvel::EncodingError);
        const MeetingTranscriptImportDTO transcript("t", {{0, 1, "a"}, {bad, 2, "b"}});
        EXPECT_THROW(encoded(transcript), sorvel::EncodingError);
        // Here the end is the bad time; the transcript above covers a bad start.
        EXPECT_THROW(encoded(MeetingTranscriptSegmentImportDTO(0, bad, "b")), sorvel::EncodingError);
    }
}

TEST(TranscriptImportRecordsJson, TranscriptsSegmentsAndSpeakersReadStrictly) {
    // For the optional language, a missing key and null both read as absent, but a value of
    // another type is an error and is not quietly treated as absent. The required text and
    // segments get no such leniency.
    expectReads<MeetingTranscriptImportDTO>({
        {"no segments, no language", R"({"text": "t", "segments": []})", MeetingTranscriptImportDTO("t", {})},
        {"language", R"({"text": "t", "segments": [], "language_code": "ru"})",
         MeetingTranscriptImportDTO("t", {}, QStringLiteral("ru"))},
        {"null language is absent", R"({"text": "t", "segments": [], "language_code": null})",
         MeetingTranscriptImportDTO("t", {})},
        {"segments in order",
         R"({"text": "t", "segments": [{"start": 0, "end": 1, "text": "a"}, {"start": 1, "end": 2, "text": "b", "speaker_id": "Вы"}]})",
         MeetingTranscriptImportDTO("t", {{0, 1, "a"}, {1, 2, "b", QStringLiteral("Вы")}})},
        {"language of another type", R"({"text": "t", "segments": [], "language_code": 5})", std::nullopt},
        {"missing segments", R"({"text": "t"})", std::nullopt},
        {"null segments", R"({"text": "t", "segments": null})", std::nullopt},
        {"missing text", R"({"segments": []})", std::nullopt},
        {"a segment without end", R"({"text": "t", "segments": [{"start": 0, "text": "a"}]})", std::nullopt},
    });
    // A "words" array in the JSON is passed over: the expected value has no words, and the entry
    // is accepted even though its only word carries no times.
    expectReads<MeetingTranscriptSegmentImportDTO>({
        {"null speaker is absent",
         R"({"start": 1, "end": 2, "text": "a", "speaker_id": null})",
         {{1, 2, "a"}}},
        {"speaker",
         R"({"start": 1, "end": 2, "text": "a", "speaker_id": "Собеседник 1"})",
         {{1, 2, "a", QStringLiteral("Собеседник 1")}}},
        {"words in JSON are not read",
         R"({"start": 1, "end": 2, "text": "a", "words": [{"text": "a"}]})",
         {{1, 2, "a"}}},
        {"missing end", R"({"start": 1, "text": "a"})", std::nullopt},
        {"speaker of another type", R"({"start": 1, "end": 2, "text": "a", "speaker_id": 3})", std::nullopt},
        {"text of another type", R"({"start": 1, "end": 2, "text": ["a"]})", std::nullopt},
    });
    // The id and the name are separate required keys, so a speaker with only an id is refused and
    // the name is not filled in from it.
    expectReads<MeetingSpeakerImportDTO>({
        {"no initials", R"({"id": "Вы", "name": "Вы"})", MeetingSpeakerImportDTO("Вы", "Вы")},
        {"null initials", R"({"id": "a", "name": "b", "initials": null})", MeetingSpeakerImportDTO("a", "b")},
        {"initials", R"({"id": "a", "name": "b", "initials": "?"})",
         MeetingSpeakerImportDTO("a", "b", QStringLiteral("?"))},
        {"no name", R"({"id": "a"})", std::nullopt},
        {"initials of another type", R"({"id": "a", "name": "b", "initials": 1})", std::nullopt},
    });
}

TEST(TranscriptImportRecordsJson, WritingLeavesOutAbsentValuesAndWordsAndKeepsFullTimes) {
    // Words are given on purpose, to show that they exist in memory but do not reach the JSON.
    const MeetingTranscriptSegmentImportDTO withWords(12.345, 0.1 + 0.2, "a б", QStringLiteral("Вы"),
                                                      {{" a", 12.345, 13}, {" б", 13, 0.1 + 0.2}});
    const json written = withWords;
    EXPECT_EQ(keysOf(written), (std::set<std::string>{"start", "end", "text", "speaker_id"}));
    // Looks at the text itself: 12.345 must appear in its short decimal form, not rounded to fewer
    // digits.
    EXPECT_NE(written.dump().find("12.345"), std::string::npos) << written.dump();
    const auto back = json::parse(written.dump()).get<MeetingTranscriptSegmentImportDTO>();
    // The two differ only in their words, so this also shows that words take part in the
    // comparison. That is why the remaining fields are compared one by one below.
    EXPECT_NE(back, withWords);
    EXPECT_TRUE(back.words.empty());
    EXPECT_EQ(back.start, 12.345);
    EXPECT_EQ(back.end, 0.1 + 0.2);
    EXPECT_EQ(back.text, withWords.text);
    EXPECT_EQ(back.speakerID, withWords.speakerID);

    // Absent optional values leave their key out altogether; they are not written as null.
    EXPECT_EQ(keysOf(json(MeetingTranscriptSegmentImportDTO(0, 1, "a"))),
              (std::set<std::string>{"start", "end", "text"}));
    EXPECT_EQ(keysOf(json(MeetingTranscriptImportDTO("t", {}))), (std::set<std::string>{"text", "segments"}));
    EXPECT_EQ(keysOf(json(MeetingSpeakerImportDTO("a", "b"))), (std::set<std::string>{"id", "name"}));

    // No segment here has words, so the whole transcript can be compared after the round trip.
    const MeetingTranscriptImportDTO transcript(
        "весь текст", {{0, 1.5, "a", QStringLiteral("Вы")}, {2, 3, "b"}}, QStringLiteral("ru"));
    EXPECT_EQ(json::parse(json(transcript).dump()).get<MeetingTranscriptImportDTO>(), transcript);
}

TEST(TranscriptImportRecords, ConversionCleansTextsAndKeepsEveryTimeAndWord) {
    sorvel::whisper::TranscriptionResult result;
    // Holds one of each thing the cleaning handles: a leading token, a space before a comma and
    // before a question mark, a double space, and \r\n line ends. The expected text below drops
    // the token and the stray spaces, turns \r\n into \n and keeps the blank line between the
    // paragraphs.
    result.text = QStringLiteral("<|ru|> Привет ,  мир\r\n\r\nКак дела ?");
    result.languageCode = QStringLiteral("ru");
    result.emptySpans = {{5, 6}};
    sorvel::whisper::TranscriptionSegment tokensOnly;
    tokensOnly.id = 7;
    tokensOnly.startTime = 3.25;
    tokensOnly.endTime = 2.5; // a start after its end is copied as it is
    // Nothing but tokens, so the cleaned text is empty. The segment must still come through with
    // its times and words, which keeps the segments in step with the source by position.
    tokensOnly.text = QStringLiteral("<|nospeech|> <|endoftext|>");
    tokensOnly.words = {{QStringLiteral("<|nospeech|>"), 3.25, 3.3}};
    tokensOnly.compressionRatio = 1.2;
    sorvel::whisper::TranscriptionSegment spoken;
    spoken.startTime = 0.1 + 0.2;
    // A time that is not finite passes through the conversion unchanged; it is refused only later,
    // when the record is written as JSON.
    spoken.endTime = nan;
    spoken.text = QStringLiteral("  Привет ,   мир ");
    spoken.words = {{QStringLiteral("  Привет"), 0.3, 0.7}, {QStringLiteral(" ,"), 0.7, 0.8}};
    result.segments = {tokensOnly, spoken};

    const MeetingTranscriptImportDTO transcript(result);
    EXPECT_EQ(transcript.text, QStringLiteral("Привет, мир\n\nКак дела?"));
    EXPECT_EQ(transcript.languageCode, QStringLiteral("ru"));
    // Stops the test before the indexing below if a segment was dropped.
    ASSERT_EQ(transcript.segments.size(), 2u);

    const auto& first = transcript.segments[0];
    EXPECT_EQ(first.text, QString());
    EXPECT_EQ(first.start, 3.25);
    EXPECT_EQ(first.end, 2.5);
    EXPECT_FALSE(first.speakerID);
    // Cleaning applies to the texts of the transcript and its segments, not to words: the token
    // stays here, and the leading spaces stay in the second segment's words.
    EXPECT_EQ(first.words, (std::vector<MeetingTranscriptWordImportDTO>{{"<|nospeech|>", 3.25, 3.3}}));

    const auto& second = transcript.segments[1];
    EXPECT_EQ(second.text, QStringLiteral("Привет, мир"));
    EXPECT_EQ(second.start, 0.1 + 0.2);
    // NaN is not equal to itself, so EXPECT_EQ could not confirm that it was copied.
    EXPECT_TRUE(std::isnan(second.end));
    ASSERT_EQ(second.words.size(), 2u);
    EXPECT_EQ(second.words[0].text, QStringLiteral("  Привет"));
    EXPECT_EQ(second.words[1].text, QStringLiteral(" ,"));

    // With no language set, the converted record must hold an absent code, not an empty string, or
    // the key would show up in the JSON.
    sorvel::whisper::TranscriptionResult empty;
    empty.text = QStringLiteral(" <|endoftext|> ");
    const MeetingTranscriptImportDTO none(empty);
    EXPECT_EQ(none, MeetingTranscriptImportDTO("", {}));
    EXPECT_FALSE(json(none).contains("language_code"));
}

TEST(ActionItemJson, ReadsStrictlyAndWritesOnlyWhatIsPresent) {
    // The text is required but may be empty, and strings are kept with their surrounding spaces.
    // The due value is free text, so both "завтра" and " 2026-01-01 " pass without being parsed as
    // dates.
    expectReads<MeetingImportSummaryActionItem>({
        {"all fields", R"({"text": "Позвонить", "assignee": "Анна", "due": "завтра", "candidate_id": "c1"})",
         MeetingImportSummaryActionItem("Позвонить", QStringLiteral("Анна"), QStringLiteral("завтра"),
                                        QStringLiteral("c1"))},
        {"null candidate is absent", R"({"text": "a", "candidate_id": null})",
         MeetingImportSummaryActionItem("a")},
        {"empty text", R"({"text": ""})", MeetingImportSummaryActionItem("")},
        {"nothing trimmed", R"({"text": "  a  ", "due": " 2026-01-01 "})",
         MeetingImportSummaryActionItem("  a  ", std::nullopt, QStringLiteral(" 2026-01-01 "))},
        {"unknown keys ignored", R"({"text": "a", "title": "b"})", MeetingImportSummaryActionItem("a")},
        {"no text", R"({"assignee": "Анна"})", std::nullopt},
        {"null text", R"({"text": null})", std::nullopt},
        {"assignee of another type", R"({"text": "a", "assignee": 1})", std::nullopt},
        {"due of another type", R"({"text": "a", "due": {"date": "2026-01-01"}})", std::nullopt},
    });

    // A null candidate is not preserved as null: it is read as absent, so writing the item again
    // leaves the key out.
    const auto read =
        json::parse(R"({"text": "a", "candidate_id": null})").get<MeetingImportSummaryActionItem>();
    EXPECT_EQ(json(read).dump(), R"({"text":"a"})");
    const MeetingImportSummaryActionItem full("a", QStringLiteral("b"), QStringLiteral("c"),
                                              QStringLiteral("d"));
    EXPECT_EQ(keysOf(json(full)), (std::set<std::string>{"text", "assignee", "due", "candidate_id"}));
    EXPECT_EQ(json(full).get<MeetingImportSummaryActionItem>(), full);
}

// A reason reaches the user only if it is fit to read. The Russian sentence is shown word for
// word, while the English message, the error domain with its code and the missing reason all give
// way to the generic text.
TEST(DiarizationError, DescriptionsShowOnlyReadableReasons) {
    const QString generic =
        QStringLiteral("Не удалось разделить запись по спикерам. Расшифровка сохранится без имён.");
    const struct {
        MeetingDiarizationError error;
        QString expected;
    } cases[] = {
        {MeetingDiarizationError::emptySegments(),
         QStringLiteral("Не удалось различить спикеров в этой записи. Расшифровка сохранится без имён.")},
        {MeetingDiarizationError::unavailable({}), generic},
        {MeetingDiarizationError::unavailable(QStringLiteral("Модель спикеров ещё загружается")),
         QStringLiteral("Модель спикеров ещё загружается")},
        {MeetingDiarizationError::unavailable(QStringLiteral("Connection Refused by peer")), generic},
        {MeetingDiarizationError::unavailable(QStringLiteral("NSCocoaErrorDomain code 4")), generic},
    };
    // Both accessors must agree, so a caller gets the same text whichever one it uses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(c.error.errorDescription(), c.expected);
        EXPECT_EQ(c.error.userText(), c.expected);
    }
    // Equality takes in the reason as well as the case, so two unavailable errors with different
    // reasons are different errors.
    EXPECT_EQ(MeetingDiarizationError::unavailable(QStringLiteral("a")),
              MeetingDiarizationError::unavailable(QStringLiteral("a")));
    EXPECT_FALSE(MeetingDiarizationError::unavailable(QStringLiteral("a")) ==
                 MeetingDiarizationError::unavailable(QStringLiteral("b")));
    EXPECT_FALSE(MeetingDiarizationError::unavailable({}) == MeetingDiarizationError::emptySegments());
}

} // namespace
