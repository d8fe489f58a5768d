// The summary digest and the processing status as stored, and the failure kinds of errors.

#include "SorvelProto/Library/JsonWriter.h"
#include "SorvelProto/Library/LibraryPersistenceError.h"
#include "SorvelProto/Library/ProcessingAttemptError.h"
#include "SorvelProto/Library/RecordProcessingState.h"
#include "SorvelProto/Library/Digest.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntimeFailure.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"

#include <charconv>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using SorvelLink::Digest;
using whisper::BatchTranscriptionFailureCode;

// Runs one of the types' static readers over a JSON text. Only DecodingError becomes nullopt; any
// other exception escapes and fails the test, so a refusal is not confused with some other error.
template <typename T>
std::optional<T> readJson(const char* text, T (*reader)(JsonReading::Element)) {
    // Parsed elements point into the parser's memory, so the parser has to outlive the reader's
    // work. The returned value must own its data, since the parser is gone once this function
    // returns.
    simdjson::dom::parser parser;
    try {
        return reader(JsonReading::parse(parser, QByteArray(text)));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// The counterpart of readJson: the value writes itself into a fresh writer and the finished bytes
// are taken out.
template <typename T>
QByteArray written(const T& value) {
    JsonWriter writer;
    value.write(writer);
    return writer.take();
}

// The writer's own formatting of dates, UUIDs, numbers and text gives what Qt's general paths
// give, and dates read back only in exactly that form.
TEST(JsonWriterTest, WritesWhatTheGeneralPathsWrite) {
    // The dates sit where hand-made calendar arithmetic tends to slip. One millisecond before the
    // epoch must round down to 1969-12-31T23:59:59, not up to 1970. The others cover leap day, the
    // first and last four-digit years, the day after February in 1900, which was no leap year, and
    // times given with an offset or in the local zone.
    const QDateTime dates[] = {
        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(-86'400'001, Qt::UTC),
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(1900, 3, 1), QTime(12, 0), Qt::UTC),
        QDateTime(QDate(2026, 3, 5), QTime(9, 41, 7), Qt::OffsetFromUTC, 3 * 3600),
        QDateTime(QDate(2026, 7, 5), QTime(9, 41, 7), Qt::LocalTime),
    };
    for (const QDateTime& date : dates) {
        SCOPED_TRACE(date.toString(Qt::ISODateWithMs).toStdString());
        // The reference goes through Qt: convert to UTC, format without milliseconds, add Z. For
        // the date at +03:00, 09:41:07 becomes 06:41:07Z.
        const QString expected =
            date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
        EXPECT_EQ(wholeSecondDate(date), expected);
        // Held in a variable because the string_view below only points into it.
        const QByteArray text = expected.toLatin1();
        const auto read = parseWholeSecondDate(std::string_view(text.constData(), std::size_t(text.size())));
        ASSERT_TRUE(read);
        const QDateTime utc = date.toUTC();
        // The text has no milliseconds, so the date read back is compared with the original cut to
        // its second: 23:59:59.999 reads back as 23:59:59.
        const QTime second(utc.time().hour(), utc.time().minute(), utc.time().second());
        EXPECT_EQ(*read, QDateTime(utc.date(), second, Qt::UTC)) << "the whole second it falls in";
    }
    // An invalid date formats as empty text in Qt, and the writer must likewise give the bare Z.
    EXPECT_EQ(wholeSecondDate(QDateTime()), QStringLiteral("Z"));
    // Each text breaks one rule: February 29 in a common year (1900 divides by 100 but not by
    // 400), year 0, month 13, day 0, April 31, hour 24, minute 60, a leap second, a fraction, an
    // offset in place of Z, and a space in place of T.
    for (const std::string_view refused :
         {"2026-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "0000-01-01T00:00:00Z", "2026-13-01T00:00:00Z",
          "2026-00-10T00:00:00Z", "2026-04-31T00:00:00Z", "2026-01-01T24:00:00Z", "2026-01-01T23:60:00Z",
          "2026-01-01T23:59:60Z", "2026-01-01T23:59:59.5Z", "2026-01-01T23:59:59+00:00",
          "2026-01-01 23:59:59Z"})
        EXPECT_FALSE(parseWholeSecondDate(refused)) << refused;
    // 2000 divides by 400, so unlike 1900 it has a February 29.
    EXPECT_TRUE(parseWholeSecondDate("2000-02-29T00:00:00Z"));

    // The null UUID is in the list too and must come out as zeros in the usual grouping.
    for (const QUuid& uuid : {QUuid(), QUuid::createUuid(), QUuid::createUuid()})
        EXPECT_EQ(upperCaseUuid(uuid), uuid.toString(QUuid::WithoutBraces).toUpper());

    // Text straight from UTF-16 is what its UTF-8 gives, lone surrogates and escapes included.
    for (const QString& text :
         {QStringLiteral("План / итоги \"Q1\"\\"), QStringLiteral("строка\nи\tтаб\x01\x1f"),
          QString(QChar(0xD800)) + QStringLiteral("а"), QStringLiteral("z") + QChar(0xDC00),
          QStringLiteral("😀"), QString()}) {
        // Two writers get the same text, one as UTF-16 and one as UTF-8. A lone surrogate has no
        // valid UTF-8, so whatever toUtf8 puts in its place is what the direct path must write as
        // well.
        JsonWriter fromText, fromBytes;
        fromText.value(text);
        const QByteArray utf8 = text.toUtf8();
        fromBytes.value(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        EXPECT_EQ(fromText.take(), fromBytes.take()) << text.toStdString();
    }

    // Numbers that repeat are written as the first time, signed zeros apart.
    JsonWriter numbers;
    // One writer takes all the numbers, because a repeat can only be noticed within the same
    // writer.
    numbers.beginArray();
    QByteArray expected = "[";
    int count = 0;
    // 0.72 comes three times, with other values between. -0.0 and 0.0 compare equal as doubles, so
    // recognising repeats with == would give one the other's sign; the list has them side by side
    // to catch that.
    for (const double number : {0.72, 1.0, 0.72, -0.0, 0.0, 0.5, 0.34, 0.26, 0.72, 1e21, 1e-7, -0.0, 65.0}) {
        numbers.value(number);
        // The shortest form of a double that reads back exactly takes at most 24 characters, so 32
        // are enough and the to_chars error code need not be checked.
        char text[32];
        // Each element goes on its own line, indented by two spaces; the comma comes before every
        // element but the first, which count++ sees as 0.
        expected += (count++ ? ",\n  " : "\n  ") +
                    QByteArray(text, std::to_chars(text, text + 32, number).ptr - text);
    }
    numbers.endArray();
    EXPECT_EQ(numbers.take(), expected + "\n]");
}

// Missing keys and nulls read as empty and unknown keys are ignored. A wrong type fails the whole
// digest, even one number inside a list of tasks. A due date must be text in the whole-second
// form, so both 10 and a date with 10.5 seconds are refused.
TEST(DigestTest, ReadsMissingAndNullAsEmptyAndFailsOnWrongTypes) {
    struct Case {
        const char* json;
        bool reads;
    } const cases[] = {
        {"{}", true},
        {R"({"text": null, "points": null, "due": null})", true},
        {R"({"text": "a", "unknown": 5})", true},
        {R"({"points": "b"})", false},
        {R"({"text": 5})", false},
        {R"({"due": {"x": 10}})", false},
        {R"({"due": {"x": "1970-01-01T00:00:10.5Z"}})", false},
        {R"({"tasks": ["a", 1]})", false},
        {"[]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readJson<Digest>(c.json, &Digest::read).has_value(), c.reads) << c.json;
    // Reading an empty object must give exactly the default digest, not merely succeed.
    EXPECT_EQ(readJson<Digest>("{}", &Digest::read), Digest{});
}

TEST(DigestTest, WritesEverySevenKeysAndReadsItsOwnFormBack) {
    // All seven keys are written even when empty, in alphabetical order, so equal digests give
    // equal bytes.
    EXPECT_EQ(written(Digest{}),
              QByteArray("{\n  \"added\": [],\n  \"decisions\": [],\n  \"done\": [],\n  \"due\": {},\n"
                         "  \"points\": [],\n  \"tasks\": [],\n  \"text\": \"\"\n}"));
    // The fields are filled by position, text first and due dates last, so changing their order in
    // Digest changes what this test builds.
    Digest digest{QStringLiteral("Итоги / план"),
                  {QStringLiteral("a")},
                  {},
                  {QStringLiteral("t")},
                  {},
                  {},
                  {{QStringLiteral("t"), QDateTime(QDate(2026, 3, 5), QTime(9, 41, 7), Qt::UTC)}}};
    const QByteArray json = written(digest);
    EXPECT_TRUE(json.contains("\"Итоги / план\"")) << "slashes stay as they are";
    // Due dates are written by the task's text, in the same whole-second UTC form that reading
    // requires.
    EXPECT_TRUE(json.contains("\"t\": \"2026-03-05T09:41:07Z\""));
    // The date above has no milliseconds; with them the digest read back would not equal this one.
    EXPECT_EQ(readJson<Digest>(json.constData(), &Digest::read), digest);
}

TEST(DigestTest, ShapeEmptinessAndTasks) {
    // Text of blanks alone counts as empty, and tasks in added do not make a digest non-empty.
    Digest blank;
    blank.text = QStringLiteral("   \n");
    blank.added = {QStringLiteral("later")};
    EXPECT_TRUE(blank.isEmpty());
    EXPECT_EQ(Digest{}.shape(), QString());

    // The shape holds the items but not which list they came from, so the same "b" as a point or
    // as a decision gives equal shapes.
    Digest asPoint, asDecision;
    asPoint.points = {QStringLiteral("b")};
    asDecision.decisions = {QStringLiteral("b")};
    EXPECT_EQ(asPoint.shape(), asDecision.shape());

    Digest dated;
    dated.text = QStringLiteral("a");
    dated.points = {QStringLiteral("b"), QStringLiteral("c")};
    dated.due[QStringLiteral("x")] = QDateTime::fromSecsSinceEpoch(10, Qt::UTC);
    // The parts are joined by the control character U+0002, and a due date appears as name=seconds
    // since the epoch with a decimal, here x=10.0.
    const QChar sep(0x0002);
    EXPECT_EQ(dated.shape(), QStringLiteral("a") + sep + "b" + sep + "c" + sep + "x=10.0");

    dated.tasks = {QStringLiteral("a")};
    dated.added = {QStringLiteral("b")};
    // Tasks from the digest come first, then the added ones, each in their own order.
    EXPECT_EQ(dated.everyTask(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// Tasks are the list items under a task heading, which may be a # heading, bold, numbered or a
// bare line. Items before the heading do not count. Ordinary text between the heading and the
// first item is skipped, but after an item it closes the section, so "вторая" is lost after
// "После". Another heading closes it too.
TEST(DigestTest, TasksInMarkdown) {
    struct Case {
        const char* markdown;
        QStringList tasks;
    } const cases[] = {
        {"## Задачи\n- Сделать отчёт\n1) **Позвонить** коллеге", {"Сделать отчёт", "Позвонить коллеге"}},
        {"**Action items:**\n- Send notes", {"Send notes"}},
        {"Задачи\n* один", {"один"}},
        {"1. Задачи\n• два", {"два"}},
        {"- до заголовка\nТекст", {}},
        {"## Задачи\nВступление\n- первая\nПосле\n- вторая", {"первая"}},
        {"## Задачи\n- первая\n## Решения\n- не задача", {"первая"}},
        {"## Итоги\n- нет\n## Задачи\n- да", {"да"}},
        {"## Задачи\n-Сделать\n10. Подготовить план\n1.", {"Подготовить план"}},
        {"## Задачи\n- [ ] Сделать отчёт", {"[ ] Сделать отчёт"}},
        {"## Задачи\n- одна\n**Ответственный:** отчёт\n- лишняя", {"одна"}},
    };
    // An item needs a marker, a space and some text: "-Сделать" and a lone "1." give nothing,
    // while "10. Подготовить план" does. Bold marks are removed from the task, but a "[ ]" box
    // stays in its text.
    for (const Case& c : cases)
        EXPECT_EQ(Digest::tasksInMarkdown(QString::fromUtf8(c.markdown)), c.tasks) << c.markdown;
}

// The three required fields are written first on their own: unset optional fields leave no key
// behind, not even a null.
TEST(ProcessingStatusTest, WritesOnlyWhatItHasAndReadsItBack) {
    RecordProcessingState state;
    state.identity = ProcessingIdentity::recording(QStringLiteral("A/B"));
    state.phase = ProcessingPhase::transcribing;
    state.updatedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 41, 7), Qt::UTC);
    // An identity is an object whose single key names the case, with its value under "_0". The
    // slash in A/B is not escaped.
    EXPECT_EQ(written(state),
              QByteArray("{\n  \"identity\": {\n    \"recording\": {\n      \"_0\": \"A/B\"\n    }\n  },\n"
                         "  \"phase\": \"transcribing\",\n  \"updatedAt\": \"2026-03-05T09:41:07Z\"\n}"));
    // Now every optional field is set, so the comparison after reading covers all of them.
    state.attemptID = QUuid::createUuid();
    state.progress = 0.25;
    state.failure = ProcessingFailure::stalledProgress;
    state.emptiedByFilter = true;
    const QByteArray full = written(state);
    // The attempt ID is stored in upper case and without braces, unlike Qt's default text form.
    EXPECT_TRUE(full.contains(state.attemptID->toString(QUuid::WithoutBraces).toUpper().toLatin1()));
    EXPECT_EQ(readJson<RecordProcessingState>(full.constData(), &RecordProcessingState::read), state);
}

TEST(ProcessingStatusTest, RefusesMalformedStatusesAndIdentities) {
    // The two fragments are valid together, so each refused case can spoil or leave out one thing,
    // and the refusal can only come from that.
    const char* identity = R"("identity": {"importJob": {"_0": "J"}})";
    const char* rest = R"("phase": "pending", "updatedAt": "2026-03-05T09:41:07Z")";
    // Puts braces around a body and encodes it as UTF-8, so the cases list only their fields.
    const auto status = [&](const QString& body) { return QStringLiteral("{%1}").arg(body).toUtf8(); };
    struct Case {
        QByteArray json;
        bool reads;
    } const cases[] = {
        {status(QStringLiteral("%1, %2").arg(identity, rest)), true},
        {status(QStringLiteral("%1, %2, \"attemptID\": null, \"progress\": null, \"failure\": null, "
                               "\"emptiedByFilter\": null")
                    .arg(identity, rest)),
         true},
        {status(QString::fromLatin1(rest)), false},
        {status(QStringLiteral("%1, \"updatedAt\": \"2026-03-05T09:41:07Z\"").arg(identity)), false},
        {status(QStringLiteral("%1, \"phase\": \"pending\"").arg(identity)), false},
        {status(
             QStringLiteral("%1, %2").arg(identity, QString::fromLatin1(rest).replace("pending", "paused"))),
         false},
        {status(QStringLiteral("%1, %2, \"failure\": \"oops\"").arg(identity, rest)), false},
        {status(QStringLiteral("%1, %2, \"attemptID\": \"not-a-uuid\"").arg(identity, rest)), false},
        {status(QStringLiteral("%1, %2").arg(identity, QString::fromLatin1(rest).replace("07Z", "07.5Z"))),
         false},
        {status(QStringLiteral("\"identity\": {\"other\": 1, \"recording\": {\"_0\": \"S\"}}, %1").arg(rest)),
         true},
        {status(QStringLiteral(
                    "\"identity\": {\"recording\": {\"_0\": \"S\"}, \"importJob\": {\"_0\": \"J\"}}, %1")
                    .arg(rest)),
         false},
        {status(QStringLiteral("\"identity\": {}, %1").arg(rest)), false},
        {status(QStringLiteral("\"identity\": {\"recording\": {}}, %1").arg(rest)), false},
    };
    // Optional fields may be null, but a bad value in them still refuses the whole status. An
    // identity needs exactly one known case with its "_0": the unknown "other" beside a recording
    // is ignored, while both known cases together, or neither, are refused.
    for (const Case& c : cases)
        EXPECT_EQ(
            readJson<RecordProcessingState>(c.json.constData(), &RecordProcessingState::read).has_value(),
            c.reads)
            << c.json.constData();

    // Done without readJson, which drops the error, because the message itself is checked here.
    simdjson::dom::parser parser;
    try {
        ProcessingIdentity::read(JsonReading::parse(parser, QByteArray(R"({"a": 1})")));
        FAIL() << "an identity without a case must not read";
    } catch (const DecodingError& error) {
        // The key "a" names no known case, so the reader finds none where it expects one.
        EXPECT_EQ(error.debugDescription(), QStringLiteral("Invalid number of keys found, expected one."));
    }

    // The two states differ only in updatedAt, so equality has to take the time into account.
    RecordProcessingState a, b;
    a.updatedAt = QDateTime::fromSecsSinceEpoch(1, Qt::UTC);
    b.updatedAt = QDateTime::fromSecsSinceEpoch(2, Qt::UTC);
    EXPECT_FALSE(a == b);
}

// A template, because make_exception_ptr copies the error by its static type; through a base class
// reference the copy would lose the concrete type that classify has to recognise.
template <typename E>
ProcessingFailure kindOf(const E& error) {
    return ProcessingFailures::classify(std::make_exception_ptr(error));
}

TEST(ProcessingFailureTest, ClassifiesErrorsOfEveryLayer) {
    using Supervision = whisper::TranscriptionSupervisionError;
    using Stage = whisper::TranscriptionStallStage;
    // For a stall the stage decides: a stall in finalization has a kind of its own, while one
    // before the first progress counts as stalled progress.
    EXPECT_EQ(kindOf(Supervision::stalled(Stage::finalization)), ProcessingFailure::stalledFinalization);
    EXPECT_EQ(kindOf(Supervision::stalled(Stage::firstProgress)), ProcessingFailure::stalledProgress);
    // For a failed worker the code inside decides: an invalid command is a plain transcription
    // failure, an unavailable runtime means the model is unavailable.
    EXPECT_EQ(kindOf(Supervision::workerFailed(BatchTranscriptionFailureCode::invalidCommand)),
              ProcessingFailure::transcriptionFailed);
    EXPECT_EQ(kindOf(Supervision::workerFailed(BatchTranscriptionFailureCode::runtimeUnavailable)),
              ProcessingFailure::modelUnavailable);
    EXPECT_EQ(kindOf(Supervision::protocolViolation()), ProcessingFailure::protocolViolation);
    // A runtime busy with live captions counts as an unavailable model, the same kind as a runtime
    // that is not ready.
    EXPECT_EQ(kindOf(whisper::WhisperError::runtimeBusy(whisper::WhisperRuntimeActivity::liveCaptions)),
              ProcessingFailure::modelUnavailable);
    EXPECT_EQ(kindOf(whisper::WhisperError::unsupportedAudio(QStringLiteral("/a"))),
              ProcessingFailure::unsupportedAudio);
    EXPECT_EQ(kindOf(BatchTranscriptionRuntimeFailure::notReady()), ProcessingFailure::modelUnavailable);
    EXPECT_EQ(kindOf(BatchTranscriptionRuntimeFailure::sessionEnded()), ProcessingFailure::interrupted);
    // The batch runtime wraps the same worker codes as the supervision errors, and a cancelled
    // worker must stay cancelled rather than turn into a failed transcription.
    EXPECT_EQ(
        kindOf(BatchTranscriptionRuntimeFailure::workerFailed(BatchTranscriptionFailureCode::cancelled)),
        ProcessingFailure::cancelled);
    EXPECT_EQ(kindOf(LibraryPersistenceError::sourceIsBroken()), ProcessingFailure::persistenceFailed);
    EXPECT_EQ(kindOf(ProcessingAttemptError::stale()), ProcessingFailure::transcriptionFailed);
    // A system error counts as a failed transcription even when the disk is full;
    // persistenceFailed comes from the library's own persistence error above.
    EXPECT_EQ(kindOf(ForeignError::fromErrno(ENOSPC)), ProcessingFailure::transcriptionFailed);
    EXPECT_EQ(ProcessingFailures::fromRawValue(u"persistenceFailed"), ProcessingFailure::persistenceFailed);
    // Stored names match exactly, capitals included, and an unknown name gives nullopt instead of
    // a default kind.
    EXPECT_EQ(ProcessingFailures::fromRawValue(u"Cancelled"), std::nullopt);
}

} // namespace
} // namespace sorvel::proto
