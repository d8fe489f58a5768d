/*
 * Pins down the JSON lines exchanged between an application and the batch transcription worker.
 * Commands and events are compared byte for byte when written and by value when read, so a change
 * in key order, escaping or number format shows up here. Readers are held to accept some looser
 * forms and to throw DecodingError for the malformed ones. The last test covers
 * BatchSessionOutput, which turns progress values into such lines for the request that is open.
 */
#include "SorvelStorage/DecodingError.h"
#include "SorvelWhisper/BatchSessionCommand.h"
#include "SorvelWhisper/BatchSessionEvent.h"
#include "SorvelWhisper/BatchSessionOutput.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace sorvel::test {
namespace {

using namespace whisper;
using Command = BatchSessionCommand;
using Event = BatchSessionEvent;
using Phase = BatchTranscriptionPhase;
using Terminal = BatchTranscriptionTerminal;

// The identifiers are written in upper case without braces. QUuid's own toString() gives lower
// case with braces, so the encoder cannot use that form as it is.
const QUuid request = QUuid::fromString(QLatin1String("9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15"));
const QUuid shutdownID = QUuid::fromString(QLatin1String("5D0B7E21-C3A4-4F96-8E1D-62A9F0C4B37E"));

TEST(ProtocolCoding, CommandLinesAreTheWorkedExamples) {
    // Slashes are written as "\/", a missing language is left out rather than written as null, and
    // "recording" appears only when true. The encoded line has no line feed.
    const std::vector<std::pair<Command, QByteArray>> cases = {
        {{3, request, Command::Prepare{}},
         R"({"version":3,"requestID":"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15","operation":{"prepare":{}}})"},
        {{3, request, Command::Transcribe{"/Users/me/Desktop/interview.m4a"}},
         R"({"version":3,"requestID":"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15","operation":{"transcribe":{"audioPath":"\/Users\/me\/Desktop\/interview.m4a"}}})"},
        {{3, request, Command::Transcribe{"/a", QStringLiteral("en")}},
         R"({"version":3,"requestID":"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15","operation":{"transcribe":{"audioPath":"\/a","language":"en"}}})"},
        {{3, request, Command::Transcribe{"/a", std::nullopt, true}},
         R"({"version":3,"requestID":"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15","operation":{"transcribe":{"audioPath":"\/a","recording":true}}})"},
        {{3, request, Command::Cancel{}},
         R"({"version":3,"requestID":"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15","operation":{"cancel":{}}})"},
        {{3, shutdownID, Command::Shutdown{}},
         R"({"version":3,"requestID":"5D0B7E21-C3A4-4F96-8E1D-62A9F0C4B37E","operation":{"shutdown":{}}})"},
    };
    // Each line is checked in both directions, so a field that is written but not read back fails
    // too.
    for (const auto& [command, line] : cases) {
        EXPECT_EQ(command.encoded(), line);
        EXPECT_EQ(Command::decode(line), command);
    }
}

TEST(ProtocolCoding, EventLinesAreTheWorkedExamples) {
    const QByteArray id = "\"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15\"";
    // The key "phase" occurs twice: the outer one names the kind of event, the inner one holds the
    // phase itself beside the request's identifier. Terminal events are nested in the same way.
    const auto phaseLine = [&](const char* body) {
        return "{\"phase\":{\"requestID\":" + id + ",\"phase\":" + body + "}}";
    };
    const auto terminalLine = [&](const char* body) {
        return "{\"terminal\":{\"requestID\":" + id + ",\"terminal\":" + body + "}}";
    };
    const std::vector<std::pair<Event, QByteArray>> cases = {
        {Event::phase(request, {Phase::Launched{}}), phaseLine(R"({"launched":{}})")},
        {Event::phase(request, {Phase::Provisioning{0.42}}),
         phaseLine(R"({"provisioning":{"progress":0.42}})")},
        {Event::phase(request, {Phase::Provisioning{}}), phaseLine(R"({"provisioning":{}})")},
        {Event::phase(request, {Phase::RuntimePreparing{}}), phaseLine(R"({"runtimePreparing":{}})")},
        {Event::phase(request, {Phase::RuntimeReady{}}), phaseLine(R"({"runtimeReady":{}})")},
        {Event::phase(request, {Phase::Decoding{0.5}}), phaseLine(R"({"decoding":{"progress":0.5}})")},
        {Event::phase(request, {Phase::Finalizing{}}), phaseLine(R"({"finalizing":{}})")},
        {Event::terminal(request, {Terminal::Prepared{}}), terminalLine(R"({"prepared":{}})")},
        {Event::terminal(request, Terminal::failure(BatchTranscriptionFailureCode::chunkLost)),
         terminalLine(R"({"failure":{"_0":"chunkLost"}})")},
        {Event::sessionFailure(BatchTranscriptionFailureCode::invalidCommand),
         R"({"sessionFailure":{"_0":"invalidCommand"}})"},
    };
    for (const auto& [event, line] : cases) {
        EXPECT_EQ(event.encoded(), line);
        EXPECT_EQ(Event::decode(line), event);
    }
}

TEST(ProtocolCoding, TranscriptionTerminalCarriesTheWholeResult) {
    TranscriptionResult result;
    result.text = "Да/нет";
    TranscriptionSegment segment;
    segment.text = "Да/нет";
    segment.endTime = 2;
    // JSON has no number for infinity or NaN, so these two values test their written form as
    // strings.
    segment.averageLogProbability = -std::numeric_limits<double>::infinity();
    segment.noSpeechProbability = std::numeric_limits<double>::quiet_NaN();
    result.segments = {segment};
    result.emptySpans = {{2, 3}};
    const QByteArray line = Event::terminal(request, {Terminal::Transcription{result}}).encoded();
    // The slash is escaped but the Cyrillic letters stay as plain UTF-8.
    EXPECT_TRUE(line.contains("Да\\/нет")) << line.toStdString();
    EXPECT_TRUE(line.contains("\"-inf\""));
    // None of the texts used here has a space, so a space could come only from the formatting.
    EXPECT_FALSE(line.contains(' '));
    const auto back = std::get<Event::Terminal>(Event::decode(line).value);
    const auto& decoded = std::get<Terminal::Transcription>(back.terminal.value).result;
    // The fields are compared one by one because NaN is not equal to itself, which would make a
    // comparison of whole results fail.
    EXPECT_EQ(decoded.text, "Да/нет");
    EXPECT_EQ(decoded.segments.at(0).averageLogProbability, -std::numeric_limits<double>::infinity());
    // NaN must come back as a present value: if it were read as missing, this dereference would be
    // undefined.
    EXPECT_TRUE(std::isnan(*decoded.segments.at(0).noSpeechProbability));
    EXPECT_EQ(decoded.emptySpans, result.emptySpans);
}

TEST(ProtocolCoding, ReadersAcceptTheLenientForms) {
    // Accepted here are a lower-case identifier, unknown keys both beside and inside the
    // operation, unescaped slashes, and null for a missing language. Version 2 decodes as well;
    // turning it down is left to the session loop.
    const std::vector<std::pair<QByteArray, Command>> commands = {
        {R"({"version":3,"requestID":"9c5e2a4f-1b7d-4e83-a6f0-3d2c8b9e7a15","operation":{"prepare":{},"note":1},"extra":true})",
         {3, request, Command::Prepare{}}},
        {R"({"version":2,"requestID":"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15","operation":{"transcribe":{"audioPath":"/a/b"}}})",
         {2, request, Command::Transcribe{"/a/b"}}},
        {R"({"version":3,"requestID":"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15","operation":{"transcribe":{"audioPath":"/a/b","language":null}}})",
         {3, request, Command::Transcribe{"/a/b"}}},
    };
    for (const auto& [line, command] : commands)
        EXPECT_EQ(Command::decode(line), command);
    EXPECT_EQ(
        Event::decode(
            R"({"phase":{"requestID":"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15","phase":{"provisioning":{"progress":null}}}})"),
        Event::phase(request, {Phase::Provisioning{}}));
    // The string "nan" is read as a number, so a decoded progress is not necessarily within 0 to
    // 1.
    const auto nan = Event::decode(
        R"({"phase":{"requestID":"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15","phase":{"decoding":{"progress":"nan"}}}})");
    EXPECT_TRUE(
        std::isnan(std::get<Phase::Decoding>(std::get<Event::Phase>(nan.value).phase.value).progress));
}

TEST(ProtocolCoding, MalformedMessagesFailToDecode) {
    const QByteArray id = R"("requestID":"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15")";
    // An empty description means that only the error's type is checked. Known operation keys are
    // what is counted: "prepare" beside an unknown "note" is accepted, but "resume" alone counts
    // as none and gives the same message as two known operations.
    const std::vector<std::pair<QByteArray, QString>> commands = {
        {"{\"version\":3," + id + ",\"operation\":{\"prepare\":{},\"cancel\":{}}}",
         "Invalid number of keys found, expected one."},
        {"{\"version\":3," + id + ",\"operation\":{}}", "Invalid number of keys found, expected one."},
        {"{\"version\":3," + id + ",\"operation\":{\"resume\":{}}}",
         "Invalid number of keys found, expected one."},
        {"{\"version\":3," + id + ",\"operation\":{\"prepare\":null}}", {}},
        {"{\"version\":3," + id + ",\"operation\":{\"transcribe\":{}}}", {}},
        {"{\"version\":3," + id + ",\"operation\":{\"transcribe\":{\"audioPath\":\"/a\",\"recording\":1}}}",
         "Expected to decode Bool but found another value."},
        {"{\"version\":3,\"requestID\":\"{9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15}\",\"operation\":{\"prepare\":"
         "{}}}",
         {}},
        {"{\"version\":3,\"requestID\":\"abc\",\"operation\":{\"prepare\":{}}}", {}},
        // Fault mended: the pattern's "$" let a final line feed through.
        {"{\"version\":3,\"requestID\":\"9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15\\n\",\"operation\":{"
         "\"prepare\":"
         "{}}}",
         "Attempted to decode UUID from invalid UUID string."},
        {"{" + id + ",\"operation\":{\"prepare\":{}}}", {}},
        {"[1]", {}},
        {" ", {}},
    };
    for (const auto& [line, description] : commands) {
        SCOPED_TRACE(line.toStdString());
        // The error is caught by hand so that its text can be compared; a line that decodes
        // reaches ADD_FAILURE.
        try {
            Command::decode(line);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            if (!description.isEmpty()) {
                EXPECT_EQ(error.debugDescription(), description);
            }
        }
    }
    // These are an unknown failure code, a decoding phase without its progress, an infinity
    // spelled "inf", two kinds of event in one object, and a blank line. Unlike for provisioning,
    // progress is required when decoding.
    const std::vector<QByteArray> events = {
        "{\"terminal\":{" + id + ",\"terminal\":{\"failure\":{\"_0\":\"tooSlow\"}}}}",
        "{\"phase\":{" + id + ",\"phase\":{\"decoding\":{}}}}",
        "{\"phase\":{" + id + ",\"phase\":{\"decoding\":{\"progress\":\"inf\"}}}}",
        "{\"phase\":{},\"terminal\":{}}",
        " ",
    };
    for (const auto& line : events)
        EXPECT_THROW(Event::decode(line), DecodingError) << line.toStdString();

    // Fault mended: a whole number beyond the 64-bit range was converted regardless (undefined).
    TranscriptionResult result;
    result.segments = {TranscriptionSegment{}};
    const QByteArray line = Event::terminal(request, {Terminal::Transcription{result}}).encoded();
    // If the line did not contain this text, the replacements below would change nothing and the
    // later checks would test the original line.
    ASSERT_TRUE(line.contains("\"id\":0,"));
    // 9223372036854775808 is 2^63, one more than the largest 64-bit signed integer, and -9.3e18
    // lies below the smallest, about -9.22e18.
    for (const char* id : {"1e300", "-1e300", "9223372036854775808.0", "-9.3e18"}) {
        QByteArray hostile = line;
        hostile.replace("\"id\":0,", "\"id\":" + QByteArray(id) + ",");
        EXPECT_THROW(Event::decode(hostile), DecodingError) << id;
    }
    QByteArray edge = line;
    // -2^63 is the smallest 64-bit signed integer and a double holds it exactly, so this limit
    // itself must still be accepted.
    edge.replace("\"id\":0,", "\"id\":-9223372036854775808.0,");
    const auto decoded = std::get<Terminal::Transcription>(
        std::get<Event::Terminal>(Event::decode(edge).value).terminal.value);
    EXPECT_EQ(decoded.result.segments.at(0).id, std::numeric_limits<qint64>::min());
}

TEST(ProtocolCoding, OutputClampsProgressAndOnlyForTheOpenRequest) {
    QList<QByteArray> lines;
    BatchSessionOutput output([&](const QByteArray& line) { lines.append(line); });
    // Nothing is written here because no request has been opened with beginProgress().
    output.emitProgress(0.5, request);
    output.beginProgress(request);
    for (double value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -0.2, 1.7, 0.25})
        output.emitProgress(value, request);
    // Progress for an identifier other than the open one is dropped.
    output.emitProgress(0.5, shutdownID);
    // Closing writes the given events and ends the request's progress, so the call after it writes
    // nothing. That leaves five progress lines and one terminal.
    output.closeProgress(request, {Event::terminal(request, {Terminal::Prepared{}})});
    output.emitProgress(0.5, request);
    QList<double> written;
    // Each line ends with a line feed, which is removed before decoding.
    for (const auto& line : lines.mid(0, 5))
        written.append(std::get<Phase::Decoding>(
                           std::get<Event::Phase>(Event::decode(line.chopped(1)).value).phase.value)
                           .progress);
    // NaN, infinity and -0.2 become 0, and 1.7 becomes 1. Infinity goes to 0, not to the upper
    // limit.
    EXPECT_EQ(written, (QList<double>{0, 0, 0, 1, 0.25}));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[5].startsWith("{\"terminal\""));
}

} // namespace
} // namespace sorvel::test
