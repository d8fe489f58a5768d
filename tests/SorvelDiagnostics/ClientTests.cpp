/*
 * Checks the client that takes an event from a caller, puts it through the privacy rules, writes
 * it to the log and, if it qualifies, queues it for upload. The log comes first: an event that
 * can't be written isn't queued. A refused event is replaced by a fixed one that carries nothing
 * of the caller's text. The fixture's logger, queue and consent are shared with the client under
 * test, so a test can read or change them after the client is made. The last test swaps this path
 * for a client that drops events and for one that hands them to a callback.
 */
#include "DiagnosticsFiles.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelDiagnostics/DiagnosticsLogger.h"
#include "SorvelDiagnostics/DiagnosticsUploadConsent.h"
#include "SorvelDiagnostics/DiagnosticsUploadQueue.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::diagnostics;
using sorvel::test::fileLines;
using sorvel::test::readFile;

// Each test gets its own home folder from the base class, which is built before these members, so
// their initialisers may already use its paths.
class DiagnosticsClientTest : public sorvel::test::HomeTest {
protected:
    QString logs() const { return home.stateHome() + "/SorvelProto/Logs"; }
    QString file() const { return logs() + "/proto.jsonl"; }
    // The size limit is far above what these tests write, so no rotation moves lines out of the
    // file they read.
    DiagnosticsLogger logger{file(), 10'485'760, 5};
    std::shared_ptr<DiagnosticsUploadQueue> queue =
        std::make_shared<DiagnosticsUploadQueue>(logs() + "/proto.upload.json", 500);
    std::shared_ptr<DiagnosticsUploadConsent> consent = std::make_shared<DiagnosticsUploadConsent>();
};

// Three events are refused for different reasons: a local path in the message, a bearer header as
// a value, and a forbidden key with a harmless message.
TEST_F(DiagnosticsClientTest, RefusedEventLeavesNoTraceOfItsText) {
    const auto client = DiagnosticsClient::live(logger, queue, consent);
    client.error("meeting.export.failed", "Could not write /home/anna/Встреча с Олегом.m4a",
                 {{"meeting_title", "Встреча с Олегом"}, {"error_kind", "io"}});
    client.warning("auth.refresh.failed", "Refresh failed.", {{"header", "Bearer eyJabc.def.ghi"}});
    client.error("x.failed", "ok", {{"access_token", "QWERTY-12345"}});

    const QByteArray bytes = readFile(file());
    // The category and the keys of a refused event must vanish too, not only its values. "io" is
    // searched with its closing quote because the replacement line itself holds those letters, as
    // in "duration_ms".
    for (const char* trace : {"anna", "Встреча", "Олег", "meeting", "export", "io\"", "Bearer", "eyJ",
                              "QWERTY", "access_token", "auth.refresh", "x.failed"})
        EXPECT_FALSE(bytes.contains(trace)) << trace;
    const auto lines = fileLines(file());
    // Every refusal leaves one line, so the log still shows how often it happened.
    ASSERT_EQ(lines.size(), 3);
    for (const auto& line : lines) {
        const auto object = sorvel::test::parsedEventLine(line);
        EXPECT_EQ(object["level"], "warning");
        EXPECT_EQ(object["category"], "diagnostics.privacy.rejected");
        EXPECT_EQ(object["message"], "Diagnostics event rejected by privacy validator.");
        // ordered_json compares members in sequence, so this fixes the key order as well as the
        // values. "rejected" is not a known outcome, hence the status "observed" and the whole
        // category as the step.
        EXPECT_EQ(object["metadata"], nlohmann::ordered_json::parse(
                                          R"({"duration_ms":"0","event":"diagnostics.privacy.rejected",)"
                                          R"("flow_id":"global","redaction_failed":"true",)"
                                          R"("status":"observed","step":"diagnostics.privacy.rejected"})"));
    }
    // The replacement is never queued.
    EXPECT_EQ(queue->count(), 0);
}

TEST_F(DiagnosticsClientTest, RouteInAMessageIsWrittenUnchanged) {
    // A server route starts with a slash like a local path, but must pass both in the message and
    // as a metadata value.
    DiagnosticsClient::live(logger).info("api.request.started", "GET /api/meetings/12",
                                         {{"path", "/api/meetings/12"}});
    const auto object = sorvel::test::parsedEventLine(fileLines(file()).value(0));
    EXPECT_EQ(object["message"], "GET /api/meetings/12");
    EXPECT_EQ(object["metadata"]["path"], "/api/meetings/12");
}

// Three events reach the log but one reaches the queue: the first reports the upload's own
// failure, and the second is only info.
TEST_F(DiagnosticsClientTest, QueuesOnlyUploadableEventsWhileConsentAllows) {
    const auto client = DiagnosticsClient::live(logger, queue, consent);
    client.warning("diagnostics.upload.batch.failed", "Upload failed.");
    client.info("api.request.succeeded", "API request succeeded.");
    client.error("api.request.failed", "API request failed.",
                 {{"response_body", "{}"}, {"status_code", "500"}});
    EXPECT_EQ(fileLines(file()).size(), 3);
    const auto queued = queue->peek(10);
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].category, "api.request.failed");
    EXPECT_EQ(queued[0].level, "error");
    // A response body doesn't get the event refused; it is dropped from the queued copy while the
    // status code stays.
    EXPECT_FALSE(queued[0].metadata.contains("response_body"));
    EXPECT_EQ(queued[0].metadata.value("status_code"), "500");
    // The queued copy carries the derived keys too: "api.request.failed" gives the step
    // "api.request".
    EXPECT_EQ(queued[0].metadata.value("step"), "api.request");

    // The client holds the same consent object, so the change works on a client already made. It
    // stops new entries only: the earlier one stays queued, and the log grows to four lines.
    consent->setEnabled(false);
    client.error("api.request.failed", "API request failed.");
    EXPECT_EQ(queue->count(), 1);
    EXPECT_EQ(fileLines(file()).size(), 4);
}

TEST_F(DiagnosticsClientTest, WithoutAQueueNothingIsQueued) {
    DiagnosticsClient::live(logger).error("api.request.failed", "API request failed.");
    EXPECT_EQ(fileLines(file()).size(), 1);
    // The path is the one the fixture's queue would use, so this also shows that merely building
    // that queue creates no file.
    EXPECT_FALSE(QFileInfo::exists(logs() + "/proto.upload.json"));
}

TEST_F(DiagnosticsClientTest, UnwritableLogQueuesNothingAndNeverThrows) {
    // A plain file where the logs folder should be.
    QDir().mkpath(home.stateHome() + "/SorvelProto");
    sorvel::test::writeFile(logs(), "not a folder");
    // The queue gets a path that can be written. In the blocked folder it would stay empty for the
    // wrong reason.
    const auto elsewhere = std::make_shared<DiagnosticsUploadQueue>(home.path() + "/q.json", 500);
    const auto client = DiagnosticsClient::live(logger, elsewhere, consent);
    EXPECT_NO_THROW(client.error("api.request.failed", "API request failed."));
    EXPECT_EQ(elsewhere->count(), 0);
}

TEST_F(DiagnosticsClientTest, NoopAndCustomClients) {
    // The text holds a local path, which a live client would refuse and report in the log. Here
    // not even the folder appears.
    DiagnosticsClient::noop().error("a.failed", "whatever /tmp/x");
    EXPECT_FALSE(QFileInfo::exists(logs()));

    // The callback writes to these two by reference, so they must outlive the recorder.
    DiagnosticsMetadata seen;
    DiagnosticsLogLevel level{};
    const DiagnosticsClient recorder{
        [&](DiagnosticsLogLevel l, const QString&, const QString&, const DiagnosticsMetadata& m) {
            level = l;
            seen = m;
        }};
    recorder.debug("upload.file.failed", "m", {{"session_id", "s1"}});
    EXPECT_EQ(level, DiagnosticsLogLevel::debug);
    // A custom callback gets the metadata after the standard keys are filled in, not as the caller
    // passed it. The flow takes the session's id, "s1", and the session key itself stays.
    EXPECT_EQ(seen, (DiagnosticsMetadata{{"event", "upload.file.failed"},
                                         {"step", "upload.file"},
                                         {"status", "failed"},
                                         {"duration_ms", "0"},
                                         {"flow_id", "s1"},
                                         {"session_id", "s1"}}));
}

} // namespace
