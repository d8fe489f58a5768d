/*
 * Checks what a diagnostics event is made of before any file is involved. Five standard keys are
 * added to the caller's metadata, partly derived from the category. The constructor then refuses
 * unsafe text by throwing, and an accepted event is encoded as one JSON object with a fixed key
 * order. The tests follow that path from the metadata to the encoded bytes.
 */
#include "SorvelDiagnostics/DiagnosticsEvent.h"
#include "SorvelDiagnostics/DiagnosticsJSON.h"
#include "SorvelDiagnostics/DiagnosticsMetadataContract.h"
#include "SorvelDiagnostics/DiagnosticsPrivacyError.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::diagnostics;

// A known outcome at the category's end becomes the status and the rest becomes the step.
// Otherwise the status is "observed" and the step is the whole category.
TEST(DiagnosticsEventTest, StepAndStatusFromTheCategory) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"upload.file.failed", "upload.file", "failed"},
        {"diagnostics.privacy.rejected", "diagnostics.privacy.rejected", "observed"},
        {"failed", "failed", "failed"},
        {"", "", "observed"},
        {"recording.stop.restart_required", "recording.stop", "restart_required"},
        {"recording.stop.Failed", "recording.stop.Failed", "observed"},
        {"api.request.started", "api.request", "started"},
        {"x.failed.", "x", "failed"},
        {".failed", ".failed", "failed"},
        {"a.unfailed", "a.unfailed", "observed"},
    };
    // The match is on a whole piece between dots and minds case, so "unfailed" and "Failed" don't
    // count. A trailing dot is ignored, and when nothing stands before the outcome, as in
    // ".failed", the step stays the full category.
    for (const auto& [category, step, status] : cases) {
        const auto meta = DiagnosticsMetadataContract::normalized(category, {});
        EXPECT_EQ(meta.value("step"), step) << category;
        EXPECT_EQ(meta.value("status"), status) << category;
        EXPECT_EQ(meta.value("event"), category);
        EXPECT_EQ(meta.value("duration_ms"), "0");
        EXPECT_EQ(meta.value("flow_id"), "global");
        // Exactly the five standard keys, so nothing else slips in when the caller passes none.
        EXPECT_EQ(meta.size(), 5);
    }
}

TEST(DiagnosticsEventTest, NormalisationKeepsPresentKeys) {
    const DiagnosticsMetadata given{{"event", "e"},       {"step", "s"},    {"status", "t"},
                                    {"duration_ms", "9"}, {"flow_id", "f"}, {"session_id", "abc"}};
    // The category alone would give the step "a.b" and the status "failed"; the caller's values
    // win over both.
    EXPECT_EQ(DiagnosticsMetadataContract::normalized("a.b.failed", given), given);

    const auto fromSession =
        DiagnosticsMetadataContract::normalized("a", {{"session_id", "abc"}, {"import_id", "i"}});
    // With both ids present the session's is the flow, whatever the import's is.
    EXPECT_EQ(fromSession.value("flow_id"), "abc");
    EXPECT_EQ(fromSession.value("session_id"), "abc");
    EXPECT_EQ(DiagnosticsMetadataContract::normalized("a", {{"import_id", "i"}}).value("flow_id"), "i");
}

TEST(DiagnosticsEventTest, ConstructorChecksCategoryThenMessageThenMetadata) {
    // Turns the constructor's exception into a value, so a row can compare which check refused the
    // event; no value means it was accepted.
    const auto refusal = [](const QString& category, const QString& message,
                            const DiagnosticsMetadata& metadata) {
        try {
            DiagnosticsEvent(DiagnosticsLogLevel::info, category, message, metadata);
        } catch (const DiagnosticsPrivacyError& error) {
            return std::optional(error);
        }
        return std::optional<DiagnosticsPrivacyError>();
    };
    // All three arguments are bad here, so the error names the check that runs first. The next two
    // rows mend one argument at a time to reveal the second and the third.
    EXPECT_EQ(refusal("a/b", "/x", {{"token", "1"}}), DiagnosticsPrivacyError::unsafeFieldValue("category"));
    EXPECT_EQ(refusal("a.b", "open /x", {{"token", "1"}}),
              DiagnosticsPrivacyError::unsafeFieldValue("message"));
    EXPECT_EQ(refusal("a.b", "ok", {{"token", "1"}}), DiagnosticsPrivacyError::unsafeMetadataKey("token"));
    EXPECT_EQ(refusal("a.b", "GET /api/meetings/12", {{"path", "/api/meetings/12"}}), std::nullopt);
}

TEST(DiagnosticsEventTest, EncodesTheFiveKeysInOrder) {
    // The 678 milliseconds are there to be dropped: the encoded time ends in whole seconds.
    const QDateTime time(QDate(2026, 12, 14), QTime(18, 55, 24, 678), Qt::UTC);
    const DiagnosticsEvent event(DiagnosticsLogLevel::warning, "api.request.failed",
                                 "Line\none \"q\" \\ /api/x", {{"path", "/api/x"}, {"note", "Привет\t\x01"}},
                                 time);
    EXPECT_EQ(
        encodeDiagnosticsJSON(event.toJson()),
        QByteArray(R"({"timestamp":"2026-12-14T18:55:24Z","level":"warning","category":"api.request.failed",)"
                   R"("message":"Line\none \"q\" \\ \/api\/x","metadata":{"note":"Привет\t\u0001",)"
                   R"("path":"\/api\/x"}})"));
}

} // namespace
