// The fixed rules of processing: empty-transcript causes, the filter's counts line, failure
// codes, count words, the speaker bridge's voices and time labels, and the diarizer's time-out.
#include "SorvelProto/Processing/Diarization.h"
#include "SorvelProto/Processing/EmptyTranscriptCause.h"
#include "SorvelProto/Processing/NewSpeakers.h"
#include "SorvelProto/Processing/ProcessingState.h"
#include "SorvelProto/Processing/Reprocessing.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntimeFailure.h"
#include "SorvelMeetings/MeetingDiarizedTranscriptImport.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperFilteredTranscript.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using whisper::WhisperDroppedSegment;
using Reason = WhisperDroppedSegment::Reason;

// Builds a dropped stretch whose first three fields are the same in every call, so any difference
// between two expected results comes from the reasons, their number and their order.
WhisperDroppedSegment droppedFor(Reason reason) {
    return {0, 1, QStringLiteral("э"), reason};
}

// The cases together fix the order of the tests. A cancelled run is decided first, whatever else
// is passed: noText alone would give notRecognised, yet with cancelled it gives stopped. A failure
// with the emptied flag off gives failed. With the flag on, the failure is set aside and the
// dropped stretches decide: one without text gives notRecognised, nothing but silences gives
// noSpeech, and other mixes in the table give allInvented.
TEST(EmptyTranscriptCauseRule, FirstMatchingTestDecides) {
    // The emptied field is the flag that the case names speak of. The reasons become dropped
    // stretches in the order given.
    struct Case {
        const char* name;
        std::optional<ProcessingFailure> failure;
        bool emptied;
        std::vector<Reason> reasons;
        EmptyTranscriptCause expected;
    };
    // Two cases hold noText once last and once first, so a rule that looks at one end of the list
    // fails one of them. Likewise a single filler beside a silence is enough to turn noSpeech into
    // allInvented.
    const std::vector<Case> cases{
        {"cancelled wins over flag and stretches", ProcessingFailure::cancelled, true, {Reason::noText()},
         EmptyTranscriptCause::stopped},
        {"failure without flag", ProcessingFailure::workerUnavailable, false, {Reason::noText()},
         EmptyTranscriptCause::failed},
        {"failure with flag is read by stretches", ProcessingFailure::transcriptionFailed, true,
         {Reason::silence(), Reason::knownFiller()}, EmptyTranscriptCause::allInvented},
        {"nothing at all", std::nullopt, false, {}, EmptyTranscriptCause::noSpeech},
        {"no text anywhere in the list", std::nullopt, true, {Reason::repetition(3), Reason::noText()},
         EmptyTranscriptCause::notRecognised},
        {"no text first", std::nullopt, true, {Reason::noText(), Reason::repetition(2)},
         EmptyTranscriptCause::notRecognised},
        {"only silences", std::nullopt, true, {Reason::silence(), Reason::silence()}, EmptyTranscriptCause::noSpeech},
        {"silence and one filler", std::nullopt, true, {Reason::silence(), Reason::knownFiller()},
         EmptyTranscriptCause::allInvented},
        {"gibberish", std::nullopt, true, {Reason::gibberish()}, EmptyTranscriptCause::allInvented},
    };
    for (const Case& c : cases) {
        std::vector<WhisperDroppedSegment> dropped;
        for (const Reason& reason : c.reasons)
            dropped.push_back(droppedFor(reason));
        // The name is printed with a mismatch because all cases share this one line, and two cause
        // values alone would not tell which case broke.
        EXPECT_EQ(EmptyTranscriptCauses::of(c.failure, c.emptied, dropped), c.expected) << c.name;
    }
}

TEST(EmptyTranscriptCauseRule, EveryCauseHasItsTexts) {
    EXPECT_EQ(EmptyTranscriptCauses::failureText(EmptyTranscriptCause::stopped),
              QStringLiteral("Разбор остановлен · запись сохранена, расшифровки нет"));
    EXPECT_EQ(EmptyTranscriptCauses::failureText(EmptyTranscriptCause::noSpeech),
              QStringLiteral("Речи в записи не нашлось. Аудиофайл сохранён для повторной проверки."));
    EXPECT_EQ(EmptyTranscriptCauses::heading(EmptyTranscriptCause::notRecognised), QStringLiteral("ТЕКСТ НЕ РАСПОЗНАН"));
    EXPECT_EQ(EmptyTranscriptCauses::symbol(EmptyTranscriptCause::allInvented), QStringLiteral("scissors"));
    // The causes are written out by hand, so a cause added to the enum stays unchecked until it is
    // added here as well.
    for (const EmptyTranscriptCause cause :
         {EmptyTranscriptCause::failed, EmptyTranscriptCause::stopped, EmptyTranscriptCause::notRecognised,
          EmptyTranscriptCause::allInvented, EmptyTranscriptCause::noSpeech})
        EXPECT_FALSE(EmptyTranscriptCauses::explanation(cause).isEmpty());
}

// Each key is printed even when its count is zero, so the line keeps the same nine keys in the
// same order, and a search for one key works on any line.
TEST(FilterCountsLine, NamesEveryReasonInItsFixedOrder) {
    whisper::WhisperFilteredTranscript filtered;
    EXPECT_EQ(journalCounts(filtered),
              QStringLiteral("kept=0 silence=0 repetition=0 filler=0 low_confidence=0 gibberish=0 no_text=0 "
                             "no_text_silent=0 punctuation=0"));
    filtered.dropped = {droppedFor(Reason::silence()), droppedFor(Reason::silence())};
    EXPECT_EQ(journalCounts(filtered),
              QStringLiteral("kept=0 silence=2 repetition=0 filler=0 low_confidence=0 gibberish=0 no_text=0 "
                             "no_text_silent=0 punctuation=0"));
    // The assignment replaces the two silences from before, which is why silence goes back to 0.
    // The three repetitions carry 2, 3 and 7 but give repetition=3: the line counts stretches and
    // does not add up their numbers, which would make 12.
    filtered.dropped = {droppedFor(Reason::repetition(2)), droppedFor(Reason::repetition(3)),
                        droppedFor(Reason::repetition(7)), droppedFor(Reason::knownFiller()),
                        droppedFor(Reason::lowConfidence()), droppedFor(Reason::noText())};
    // The kept count is the size of the result's segment list. Four default-made segments are
    // enough to give kept=4.
    filtered.result.segments.resize(4);
    // These two counts come from fields of their own and not from the dropped list. The one
    // dropped noText stretch gives no_text=1, while the five silent spans appear separately as
    // no_text_silent=5.
    filtered.silentEmptySpans = 5;
    filtered.punctuationOnly = 1;
    EXPECT_EQ(journalCounts(filtered),
              QStringLiteral("kept=4 silence=0 repetition=3 filler=1 low_confidence=1 gibberish=0 no_text=1 "
                             "no_text_silent=5 punctuation=1"));
}

TEST(FailureJournalCode, OnlyALostChunkHasOne) {
    using whisper::BatchTranscriptionFailureCode;
    // The auto parameter keeps each error's concrete type, and make_exception_ptr stores that
    // type. Taking a common base by value here would slice the error and lose what journalCode has
    // to tell apart.
    const auto code = [](auto error) { return ProcessingFailures::journalCode(std::make_exception_ptr(error)); };
    const std::optional<QString> chunkLost = QStringLiteral("chunk_lost");
    EXPECT_EQ(code(whisper::TranscriptionSupervisionError::workerFailed(BatchTranscriptionFailureCode::chunkLost)),
              chunkLost);
    EXPECT_EQ(code(BatchTranscriptionRuntimeFailure::workerFailed(BatchTranscriptionFailureCode::chunkLost)),
              chunkLost);
    // The same loss can arrive as three different error types, and all three must give the same
    // code.
    EXPECT_EQ(code(whisper::WhisperError::chunkLost()), chunkLost);
    EXPECT_EQ(code(whisper::TranscriptionSupervisionError::workerFailed(BatchTranscriptionFailureCode::modelUnavailable)),
              std::nullopt);
    EXPECT_EQ(code(BatchTranscriptionRuntimeFailure::workerFailed(BatchTranscriptionFailureCode::cancelled)),
              std::nullopt);
    EXPECT_EQ(code(whisper::TranscriptionSupervisionError::interrupted()), std::nullopt);
    // The wording of an error counts for nothing: a plain runtime_error that says the chunk was
    // lost still has no code.
    EXPECT_EQ(code(std::runtime_error("chunk lost")), std::nullopt);
}

TEST(CountWords, FollowTheRussianPluralRule) {
    // The last digit chooses the form unless the last two digits are 11 to 14. So 21 takes the
    // form of 1 and 22 the form of 2, while 11, 12, 14, 111 and 112 take the same form as 5 and 0.
    // The numbers above 100 catch a rule that excludes only 11 to 14 themselves.
    const std::vector<std::pair<int, const char*>> turns{{1, "реплика"},  {2, "реплики"},  {3, "реплики"},
                                                         {5, "реплик"},   {11, "реплик"},  {12, "реплик"},
                                                         {14, "реплик"},  {21, "реплика"}, {22, "реплики"},
                                                         {111, "реплик"}, {112, "реплик"}, {0, "реплик"}};
    for (const auto& [n, word] : turns)
        EXPECT_EQ(ProcessingState::turnsWord(n), QString::fromUtf8(word)) << n;
    // Here the adjective changes along with the noun, and not at the same points: it is the same
    // for 2 and 5, while the noun differs.
    const std::vector<std::pair<int, const char*>> speakers{
        {1, "новый спикер"}, {2, "новых спикера"}, {3, "новых спикера"}, {5, "новых спикеров"},
        {11, "новых спикеров"}, {21, "новый спикер"}};
    for (const auto& [n, word] : speakers)
        EXPECT_EQ(newSpeakersWords(n), QString::fromUtf8(word)) << n;
}

// Makes an import from pairs of speaker id and text, and pairs of id and name. Segment number i,
// counted from 0, runs from 10·i to 10·i + 1 seconds, so segments never touch or overlap. The ids
// are not checked against the speakers, which lets a test use an id that no speaker has.
meetings::MeetingDiarizedTranscriptImport builtOf(
    const std::vector<std::pair<std::optional<QString>, QString>>& segments,
    const std::vector<std::pair<QString, QString>>& speakers) {
    meetings::MeetingDiarizedTranscriptImport built;
    double at = 0;
    for (const auto& [speaker, text] : segments) {
        built.segments.emplace_back(at, at + 1, text, speaker);
        at += 10;
    }
    std::vector<meetings::MeetingSpeakerImportDTO> list;
    for (const auto& [id, name] : speakers)
        list.push_back({id, name, std::nullopt});
    built.speakers = list;
    return built;
}

// The user and the unknown speaker get fixed voices, and the other speakers are numbered from 100.
// The user takes no number: "me" stands before "b" both in the segments and in the speaker list,
// yet "b" gets 101, right after "a" with 100.
TEST(DiarizationMapping, GivesTheUserTheOthersAndTheUnknownTheirVoices) {
    // The checks below go by position in this list: 0 and 9 are the same speaker, 2 has no id, 3
    // has an id without a speaker, 4 to 8 are "b" to "f", and 10 is the speaker whose name says it
    // is not determined.
    const auto built = builtOf(
        {
            {QStringLiteral("a"), QStringLiteral("  привет\t")},
            {QStringLiteral("me"), QStringLiteral(" да\n")},
            {std::nullopt, QStringLiteral("шум")},
            {QStringLiteral("ghost"), QStringLiteral("кто")},
            {QStringLiteral("b"), QStringLiteral("c")},
            {QStringLiteral("c"), QStringLiteral("d")},
            {QStringLiteral("d"), QStringLiteral("e")},
            {QStringLiteral("e"), QStringLiteral("f")},
            {QStringLiteral("f"), QStringLiteral("g")},
            {QStringLiteral("a"), QStringLiteral("ещё")},
            {QStringLiteral("u"), QStringLiteral("?")},
        },
        {{QStringLiteral("me"), QStringLiteral("Вы")},
         {QStringLiteral("a"), QStringLiteral("Собеседник 1")},
         {QStringLiteral("b"), QStringLiteral("Собеседник 2")},
         {QStringLiteral("c"), QStringLiteral("Собеседник 3")},
         {QStringLiteral("d"), QStringLiteral("Собеседник 4")},
         {QStringLiteral("e"), QStringLiteral("Собеседник 5")},
         {QStringLiteral("f"), QStringLiteral("Собеседник 6")},
         {QStringLiteral("u"), QStringLiteral("Не определён")}});
    const QList<Turn> turns = Diarization::map(built);
    // Stops the test on a wrong size, since the lines below index up to 10. Eleven segments must
    // give eleven turns, with none dropped or joined.
    ASSERT_EQ(turns.size(), 11);
    EXPECT_EQ(turns[0].voice.id, 100);
    EXPECT_EQ(turns[0].text, QStringLiteral("привет")) << "spaces and tabs go";
    EXPECT_EQ(turns[1].voice, Voice::me());
    // The import calls this speaker "Вы", so the name shown comes from the fixed voice and not
    // from the import.
    EXPECT_EQ(turns[1].voice.name, QStringLiteral("Ты"));
    EXPECT_EQ(turns[1].text, QStringLiteral("да\n")) << "a line break stays";
    EXPECT_EQ(turns[2].voice, Voice::unknown()) << "no speaker id";
    EXPECT_EQ(turns[3].voice, Voice::unknown()) << "an id not in the list";
    EXPECT_EQ(turns[10].voice, Voice::unknown()) << "the named unknown speaker";
    // One shade for each of the six numbered speakers. The fifth and the sixth share 0.2, so from
    // there on colour no longer tells two speakers apart, only the id and the name do.
    const std::vector<double> shades{0.72, 0.5, 0.34, 0.26, 0.2, 0.2};
    for (int k = 0; k < 6; ++k) {
        // Speaker 0 is first heard in turn 0, the others in turns 4 to 8. Using 3 + k for k = 0 as
        // well would pick turn 3, the id without a speaker.
        const Turn& turn = turns[k == 0 ? 0 : 3 + k];
        EXPECT_EQ(turn.voice.id, 100 + k);
        EXPECT_EQ(turn.voice.name, QStringLiteral("Собеседник %1").arg(k + 1));
        EXPECT_EQ(turn.label, turn.voice.name);
        EXPECT_EQ(turn.voice.color, Voice::shade(shades[size_t(k)])) << k;
    }
    EXPECT_EQ(turns[9].voice, turns[0].voice) << "a speaker met again keeps its voice";
    for (const Turn& turn : turns)
        EXPECT_FALSE(turn.person.has_value());
}

TEST(DiarizationMapping, TimeLabelsRoundToWholeSeconds) {
    // Halves go up, and the rounding comes before the split into minutes: 59.5 becomes 60 and
    // shows as 01:00, not 00:60. Minutes run on past an hour, so 3725 seconds is 62 minutes and 5
    // seconds. A negative time shows as zero.
    const std::vector<std::pair<double, const char*>> cases{
        {0.4, "00:00"}, {0.5, "00:01"}, {59.5, "01:00"}, {61.2, "01:01"}, {3725, "62:05"}, {-3, "00:00"}};
    for (const auto& [seconds, label] : cases)
        EXPECT_EQ(Diarization::timeLabel(seconds), QString::fromLatin1(label)) << seconds;
}

// The whole text is set apart from the segments and need not match them, so a test can see which
// of the two a turn was made from.
whisper::TranscriptionResult transcriptOf(const QString& text, const std::vector<std::pair<double, QString>>& segments) {
    whisper::TranscriptionResult result;
    result.text = text;
    for (const auto& [start, segmentText] : segments) {
        whisper::TranscriptionSegment segment;
        segment.startTime = start;
        segment.endTime = start + 1;
        segment.text = segmentText;
        result.segments.push_back(segment);
    }
    return result;
}

TEST(PlainTurns, KeepSegmentsWithTextElseTheWholeText) {
    // The second segment is only white space and gives no turn, so two remain of three. The whole
    // text must not appear, because segments with text exist. The start of 1.6 seconds rounds to
    // 00:02.
    const QList<Turn> turns = Diarization::plainTurns(
        transcriptOf(QStringLiteral("весь"), {{1.6, QStringLiteral("  раз\n")}, {5, QStringLiteral(" \n\t")},
                                             {70, QStringLiteral("два")}}));
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].text, QStringLiteral("раз\n"));
    EXPECT_EQ(turns[0].time, QStringLiteral("00:02"));
    EXPECT_EQ(turns[1].time, QStringLiteral("01:10"));
    for (const Turn& turn : turns) {
        EXPECT_EQ(turn.voice, Voice::unknown());
        EXPECT_EQ(turn.label, QStringLiteral("Не определён"));
    }
    // The only segment is blank, so one turn is made from the whole text. It starts at 00:00 and
    // not at the blank segment's 3 seconds, and here the line break at the edge is trimmed too,
    // unlike in a segment's text.
    const QList<Turn> whole =
        Diarization::plainTurns(transcriptOf(QStringLiteral("\n только текст  "), {{3, QStringLiteral(" ")}}));
    ASSERT_EQ(whole.size(), 1);
    EXPECT_EQ(whole[0].text, QStringLiteral("только текст"));
    EXPECT_EQ(whole[0].time, QStringLiteral("00:00"));
    // With neither segments nor a whole text left after trimming, the result is an empty list and
    // not one empty turn.
    EXPECT_TRUE(Diarization::plainTurns(transcriptOf(QStringLiteral(" \n"), {})).isEmpty());
}

TEST(DiarizationTimeout, GrowsWithTheRecording) {
    using std::chrono::milliseconds;
    // The limit is 90 seconds plus three seconds for each second of the recording: 60 seconds give
    // 90 + 180 = 270, an hour gives 90 + 10800 = 10890. An unknown length is treated like zero and
    // leaves the 90 seconds.
    EXPECT_EQ(Diarization::inferenceTimeout(std::nullopt), milliseconds(90'000));
    EXPECT_EQ(Diarization::inferenceTimeout(0.0), milliseconds(90'000));
    EXPECT_EQ(Diarization::inferenceTimeout(60.0), milliseconds(270'000));
    EXPECT_EQ(Diarization::inferenceTimeout(3600.0), milliseconds(10'890'000));
}

TEST(ReprocessingIndicator, CountsEachRetranscriptionOnItsOwn) {
    Reprocessing indicator{nullptr};
    int changes = 0;
    QObject::connect(&indicator, &Reprocessing::changed, [&] { ++changes; });
    const QDateTime first(QDate(2026, 12, 17), QTime(10, 0));
    // The number returned by begin is what end needs to close this very run, whatever order the
    // runs finish in.
    const quint64 a = indicator.begin(QStringLiteral("Первая"), first);
    const quint64 b = indicator.begin(QStringLiteral("Вторая"), first.addSecs(60));
    EXPECT_EQ(indicator.title(), QStringLiteral("Вторая")) << "the later one shows";
    indicator.end(a);
    EXPECT_EQ(indicator.title(), QStringLiteral("Вторая")) << "the first to end clears nothing of the other";
    // The two begins make two notices. Ending the hidden run makes none, as what is shown stays
    // the same.
    EXPECT_EQ(changes, 2);
    indicator.end(b);
    EXPECT_FALSE(indicator.running());
    EXPECT_FALSE(indicator.since());
    // This number has already been ended, so the call must do nothing. The third notice came from
    // the first end of b.
    indicator.end(b);
    EXPECT_EQ(changes, 3) << "an end of nothing notifies nobody";
    // The reverse of the case above: here the later run ends first, so the indicator has to go
    // back to the earlier one instead of clearing.
    const quint64 c = indicator.begin(QStringLiteral("Третья"), first);
    const quint64 d = indicator.begin(QStringLiteral("Четвёртая"), first);
    indicator.end(d);
    EXPECT_EQ(indicator.title(), QStringLiteral("Третья")) << "the one still running shows again";
    indicator.end(c);
}

class SessionBesideTest : public test::HomeTest {};

// The session id is the name of the folder that holds the audio, and it counts only if
// session.json lies there too. Each refused case lacks exactly one of the two conditions.
TEST_F(SessionBesideTest, NeedsAUuidFolderWithItsSessionFile) {
    const QString uuid = QStringLiteral("5b0f7c1e-2a4d-4c55-9a57-3f3c2d1e0a11");
    const QString root = home.path() + QStringLiteral("/r/");
    // Returns the path of an audio file that is not itself created, so the answer cannot depend on
    // the audio being there.
    const auto make = [&](const QString& folder, bool withSession) {
        QDir().mkpath(root + folder);
        if (withSession) {
            QFile file(root + folder + QStringLiteral("/session.json"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return root + folder + QStringLiteral("/mixed-whisper.m4a");
    };
    EXPECT_EQ(Diarization::sessionBeside(make(uuid, true)), uuid);
    EXPECT_EQ(Diarization::sessionBeside(make(QStringLiteral("plain"), true)), std::nullopt);
    EXPECT_EQ(Diarization::sessionBeside(make(QStringLiteral("6b0f7c1e-2a4d-4c55-9a57-3f3c2d1e0a11"), false)),
              std::nullopt);
}

} // namespace
