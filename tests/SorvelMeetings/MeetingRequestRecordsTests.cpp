// The meetings family's draft, import and follow-up records: what reading accepts, what writing
// leaves out, and round trips.
#include "RecordReadCases.h"
#include "SorvelMeetings/MeetingDateStrings.h"
#include "SorvelMeetings/MeetingDraftRequest.h"
#include "SorvelMeetings/MeetingDraftResponse.h"
#include "SorvelMeetings/MeetingFinalizeRequest.h"
#include "SorvelMeetings/MeetingImportRequest.h"
#include "SorvelMeetings/MeetingImportResponse.h"
#include "SorvelMeetings/MeetingPrepareSummaryRequest.h"
#include "SorvelMeetings/MeetingRecordingError.h"
#include "SorvelMeetings/MeetingSaveToMemoryRequest.h"
#include "SorvelMeetings/MeetingTranscriptionErrorRequest.h"
#include "SorvelMeetings/MeetingUpdateRequest.h"
#include "SorvelMeetings/RecordingSessionDuration.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "support/ScopedEnvironment.h"

#include <ctime>

namespace {

using namespace sorvel::meetings;
using nlohmann::json;
using sorvel::test::encoded;
using sorvel::test::expectReads;
using sorvel::test::expectRoundTrip;
using sorvel::test::keysOf;
using Keys = std::set<std::string>;

MeetingImportJob jobOf(QString id) {
    MeetingImportJob job;
    job.id = std::move(id);
    return job;
}

// ranSeconds is wall-clock time from start to stop, with pauses included, so the length worth
// reporting is ranSeconds minus pausedSeconds. With stopped = false the first argument is ignored
// and stoppedAt stays unset, which stands for a recording still running.
sorvel::recorder::RecordingSessionMetadata session(double ranSeconds, double pausedSeconds,
                                                   bool stopped = true) {
    sorvel::recorder::RecordingSessionMetadata metadata;
    metadata.id.rawValue = QStringLiteral("0b6f4d2a-9c1e-4f3b-8a7d-2e5c6b1a9f00");
    // The start lies 250 ms past a whole second, so that cutting off the fraction shows up in
    // every time derived from it.
    metadata.startedAt = QDateTime::fromMSecsSinceEpoch(1772704800250, Qt::UTC);
    // The cast cuts to whole milliseconds: 59.9999 seconds becomes 59999 ms, which is still short
    // of a full minute.
    if (stopped) metadata.stoppedAt = metadata.startedAt.addMSecs(qint64(ranSeconds * 1000));
    metadata.accumulatedPausedDuration = pausedSeconds;
    return metadata;
}

// Sets all 19 fields, so a key that is missing from either reading or writing breaks the round
// trip or the key count. The values are picked to strain the types: 9000000000 bytes does not fit
// in 32 bits, and "yesterday" and an empty text show that the times are carried as plain strings,
// not parsed as dates.
TEST(MeetingRequestRecords, ImportJobsCarryEveryFieldAndReadStrictly) {
    MeetingImportJob full = jobOf(QStringLiteral("imp-1"));
    full.meetingID = MeetingID(QStringLiteral("mtg-1"));
    full.graphID = QStringLiteral("g");
    full.kind = QStringLiteral("meeting");
    full.status = QStringLiteral("summary_ready");
    full.stage = QStringLiteral("done");
    full.progress = 0.75;
    full.name = QStringLiteral("Планёрка");
    full.sizeBytes = 9000000000;
    full.mimeType = QStringLiteral("text/plain");
    full.url = QStringLiteral("https://x");
    full.textExcerpt = QStringLiteral("…");
    full.episodeID = QStringLiteral("e");
    full.entitiesFound = 4;
    full.edgesFound = 7;
    full.errorMessage = QStringLiteral("нет");
    full.createdAt = QStringLiteral("2026-03-05T10:00:00.123456Z");
    full.startedAt = QStringLiteral("yesterday");
    full.completedAt = QStringLiteral("");
    expectRoundTrip(full);
    EXPECT_EQ(keysOf(json(full)).size(), 19u);
    // A field that is not set is left out altogether instead of being written as null, so a bare
    // job encodes to its id alone.
    EXPECT_EQ(encoded(jobOf(QStringLiteral("a"))), R"({"id":"a"})");

    // Progress is a floating-point field, so the JSON integer 3 must be taken as 3.0. Counts are
    // stricter the other way round: 1.5 edges makes the whole job unreadable instead of being cut
    // to 1.
    MeetingImportJob progressOnly = jobOf(QStringLiteral("a"));
    progressOnly.progress = 3;
    expectReads<MeetingImportJob>({
        {"id only", R"({"id": "a"})", jobOf(QStringLiteral("a"))},
        {"integer progress is a number", R"({"id": "a", "progress": 3})", progressOnly},
        {"null meeting id is absent", R"({"id": "a", "meeting_id": null})", jobOf(QStringLiteral("a"))},
        {"unknown keys ignored", R"({"id": "a", "eta": 5})", jobOf(QStringLiteral("a"))},
        {"no id", R"({"status": "x"})", std::nullopt},
        {"size as a text of digits", R"({"id": "a", "size_bytes": "12"})", std::nullopt},
        {"meeting id as a number", R"({"id": "a", "meeting_id": 5})", std::nullopt},
        {"fractional count", R"({"id": "a", "edges_found": 1.5})", std::nullopt},
    });
}

// The idempotency key is "desktop-" followed by the session's id, so it depends on nothing that
// changes between attempts. Drafting the same session twice must give equal requests, and a time
// of sending or a random part in any field would break that.
TEST(MeetingRequestRecords, DraftsFromARecordingSessionHaveTheirKeyTimesAndLength) {
    // The session runs from 10:00:00.250 for 3600.9 s, so it stops at 11:00:01.150 and is written
    // as 11:00:01. The length is worked out from the unrounded values, 3600.9 - 600.5 = 3000.4,
    // and cut to 3000; it cannot be recovered from the two written times, which know nothing of
    // pauses.
    const auto stopped =
        MeetingDraftRequest::fromRecording(session(3600.9, 600.5), std::nullopt, std::nullopt);
    const json written = stopped;
    EXPECT_EQ(written["idempotency_key"], "desktop-0b6f4d2a-9c1e-4f3b-8a7d-2e5c6b1a9f00");
    EXPECT_EQ(written["started_at"], "2026-03-05T10:00:00Z") << "whole seconds, no fraction";
    EXPECT_EQ(written["ended_at"], "2026-03-05T11:00:01Z");
    EXPECT_EQ(written["duration_sec"], 3000);
    EXPECT_EQ(written["source"], "desktop_local_recording");
    // The outer parentheses keep the commas inside the braces from being taken as separate macro
    // arguments. The doubled braces make nlohmann build an object with one key instead of an
    // array.
    EXPECT_EQ(written["metadata"],
              (json{{"model",
                     sorvel::whisper::WhisperRuntimeConfiguration::approvedDefaultModel().toStdString()}}));
    EXPECT_EQ(keysOf(written),
              (Keys{"idempotency_key", "started_at", "ended_at", "duration_sec", "source", "metadata"}));
    EXPECT_EQ(MeetingDraftRequest::fromRecording(session(3600.9, 600.5), std::nullopt, std::nullopt), stopped)
        << "one session, one key";

    // A running session has no stop time, so both ended_at and duration_sec are left out, while
    // the title and graph id now appear because they were given.
    const json running = MeetingDraftRequest::fromRecording(session(0, 0, false), QStringLiteral("Созвон"),
                                                            QStringLiteral("g-1"));
    EXPECT_EQ(keysOf(running),
              (Keys{"idempotency_key", "title", "started_at", "graph_id", "source", "metadata"}));
    expectRoundTrip(stopped);

    // The key and the source are required. Metadata may hold an app version without a model,
    // although a draft made from a recording carries the model alone, so reading accepts more than
    // fromRecording writes.
    expectReads<MeetingDraftRequest>({
        {"no source", R"({"idempotency_key": "k"})", std::nullopt},
        {"no key", R"({"source": "s"})", std::nullopt},
        {"app version accepted",
         R"({"idempotency_key": "k", "source": "s", "metadata": {"app_version": "1"}})",
         MeetingDraftRequest{"k", {}, {}, {}, {}, {}, "s", MeetingDraftMetadata{QStringLiteral("1"), {}}}},
    });
}

TEST(MeetingRequestRecords, SessionLengthsAreWholeSecondsNeverBelowZero) {
    const struct {
        double ran;
        double paused;
        std::optional<qint64> expected;
    } cases[] = {
        {3600.9, 600.5, 3000}, {10.9, 2, 8},     {5, 7.5, 0},
        {0.999, 0, 0},         {59.9999, 0, 59}, {10, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(durationSeconds(session(c.ran, c.paused)), c.expected) << c.ran << " - " << c.paused;
    EXPECT_EQ(durationSeconds(session(10, 0, false)), std::nullopt) << "not stopped";
}

TEST(MeetingRequestRecords, DateStringsAreUTCWholeSecondsInAnyTimeZone) {
    // At 999 ms past the second, rounding would give 10:00:01, so the expected text proves that
    // the fraction is cut off.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1772704800999, Qt::UTC);
    // The zones lie on both sides of UTC, and St John's and Chatham have offsets that are not
    // whole hours, so a local time written with a Z by mistake cannot match by chance.
    for (const char* zone : {"UTC", "Asia/Vladivostok", "America/St_Johns", "Pacific/Chatham"}) {
        sorvel::test::ScopedEnvironment environment;
        environment.set("TZ", zone);
        // The C library keeps the zone it read earlier, so a change of TZ needs tzset before local
        // times follow it.
        tzset();
        EXPECT_EQ(MeetingDateStrings::string(instant), QStringLiteral("2026-03-05T10:00:00Z")) << zone;
        EXPECT_EQ(MeetingDateStrings::string(instant.toLocalTime()), QStringLiteral("2026-03-05T10:00:00Z"))
            << zone;
    }
    // The last ScopedEnvironment has gone out of scope by now, so this makes the C library read TZ
    // again and keeps the loop's last zone from lingering into later tests.
    tzset();
}

// A draft response holds its job either under "import" or spread over top-level keys. The nested
// form is tried first and, when it is present and not null, it decides alone: {"id": "imp-9"} wins
// without picking up the flat status, and a broken nested job fails the read even though a usable
// import_id stands beside it. The flat form needs import_id, so a status by itself is not enough.
TEST(MeetingRequestRecords, DraftResponsesReadNestedOrFlatAndWriteNested) {
    MeetingImportJob statusOnly = jobOf(QStringLiteral("imp-2"));
    statusOnly.status = QStringLiteral("draft");
    MeetingImportJob flat = statusOnly;
    flat.stage = QStringLiteral("awaiting");
    expectReads<MeetingDraftResponse>({
        {"only an import id", R"({"import_id": "imp-2"})",
         MeetingDraftResponse{jobOf(QStringLiteral("imp-2"))}},
        {"null import, flat id and status", R"({"import": null, "import_id": "imp-2", "status": "draft"})",
         MeetingDraftResponse{statusOnly}},
        {"nested wins over flat", R"({"import": {"id": "imp-9"}, "import_id": "imp-2", "status": "draft"})",
         MeetingDraftResponse{jobOf(QStringLiteral("imp-9"))}},
        {"nested without id", R"({"import": {"status": "x"}, "import_id": "imp-2"})", std::nullopt},
        {"import of another type", R"({"import": "imp-2", "import_id": "imp-2"})", std::nullopt},
        {"status alone", R"({"status": "draft"})", std::nullopt},
    });
    // Id, status and stage are all gathered from the flat form into one job. Writing uses the
    // nested form, so flat text that is read and written again changes shape but not meaning.
    const MeetingDraftResponse read =
        json::parse(R"({"import_id": "imp-2", "status": "draft", "stage": "awaiting"})")
            .get<MeetingDraftResponse>();
    EXPECT_EQ(read, MeetingDraftResponse{flat});
    EXPECT_EQ(encoded(read), R"({"import":{"id":"imp-2","stage":"awaiting","status":"draft"}})");
    EXPECT_EQ(read.importID(), MeetingImportID(QStringLiteral("imp-2")));
}

// Segments and metadata are required when reading and are written even if the segment list is
// empty. Speakers are optional, and there absent and empty differ: unset leaves the key out, while
// an empty list is written as [].
TEST(MeetingRequestRecords, ImportRequestsAlwaysCarrySegmentsAndMetadata) {
    MeetingImportRequest request;
    request.importID = MeetingImportID(QStringLiteral("imp-1"));
    request.transcript = QStringLiteral("Привет");
    // The elapsed time is unset here, so transcription_elapsed_ms must be missing from the text
    // below; it joins the metadata once a value is set further down.
    request.metadata = {MeetingImportMetadata::localTranscriptionSource, QStringLiteral("large-v3"),
                        std::nullopt};
    EXPECT_EQ(
        encoded(request),
        R"({"import_id":"imp-1","metadata":{"model":"large-v3","source":"desktop_local_transcription"},)"
        R"("segments":[],"transcript":"Привет"})");
    request.speakers = std::vector<MeetingSpeakerImportDTO>{};
    EXPECT_EQ(json(request)["speakers"], json::array()) << "an empty list is still written";
    request.speakers = {{QStringLiteral("s1"), QStringLiteral("Анна"), QStringLiteral("А")}};
    // In binary floating point 0.1 + 0.2 is 0.30000000000000004, not 0.3. The round trip holds
    // only if numbers are written with enough digits to read back the very same double.
    request.segments = {{0.1 + 0.2, 4503.700000000001, QStringLiteral("Привет"), QStringLiteral("s1")}};
    request.metadata.transcriptionElapsedMilliseconds = 5200;
    request.title = QStringLiteral("t");
    request.languageCode = QStringLiteral("ru");
    request.durationSeconds = 61;
    request.graphID = QStringLiteral("g");
    expectRoundTrip(request);
    EXPECT_EQ(keysOf(json(request)["metadata"]), (Keys{"source", "model", "transcription_elapsed_ms"}));

    expectReads<MeetingImportRequest>({
        {"no segments", R"({"import_id": "a", "transcript": "", "metadata": {"source": "s", "model": "m"}})",
         std::nullopt},
        {"no metadata model",
         R"({"import_id": "a", "transcript": "", "segments": [], "metadata": {"source": "s"}})",
         std::nullopt},
        {"import id as an object", R"({"import_id": {"id": "a"}, "transcript": "", "segments": [],
          "metadata": {"source": "s", "model": "m"}})",
         std::nullopt},
    });
    // The id type is written as a bare string, not as an object wrapping one, which matches the
    // rejected object case above.
    EXPECT_EQ(encoded(MeetingImportID(QStringLiteral("imp-1"))), R"("imp-1")");
}

// The type of "summary" decides how the rest is read. An object is read by itself, and if any part
// of it is unusable the whole summary becomes empty, without falling back to the top-level lists.
// Non-blank text takes key points, action items and decisions from the top level, where a bad item
// fails the whole response. Blank text or a number gives an empty summary and leaves those lists
// unread. A missing job id or a transcript_saved of the wrong type is an error in any case.
TEST(MeetingRequestRecords, ImportResponsesReadTheirSummaryInEveryShape) {
    using Summary = MeetingImportSummary;
    const auto response = [](MeetingImportJob job, Summary summary,
                             std::optional<bool> saved = std::nullopt) {
        return MeetingImportResponse{std::move(job), std::move(summary), saved};
    };
    MeetingImportJob flatJob = jobOf(QStringLiteral("imp-1"));
    flatJob.status = QStringLiteral("extracted");
    // The two leading spaces are kept in the expected value: blankness is tested on the text, but
    // the text itself is stored untrimmed.
    const Summary textSummary{QStringLiteral("  Итог"),
                              {QStringLiteral("a")},
                              {MeetingImportSummaryActionItem(QStringLiteral("сделать"))},
                              {QStringLiteral("d")}};
    expectReads<MeetingImportResponse>({
        {"flat id and status only", R"({"import_id": "imp-1", "status": "extracted"})",
         response(flatJob, {})},
        {"neither import nor id", R"({"summary": "x"})", std::nullopt},
        {"null import, flat id", R"({"import": null, "import_id": "imp-1"})",
         response(jobOf(QStringLiteral("imp-1")), {})},
        {"nested job wins", R"({"import": {"id": "imp-9"}, "import_id": "imp-1"})",
         response(jobOf(QStringLiteral("imp-9")), {})},
        {"summary object without its text", R"({"import_id": "i", "summary": {"key_points": ["a"]},
          "key_points": ["b"], "action_items": [{"text": "c"}]})",
         response(jobOf(QStringLiteral("i")), {})},
        {"summary object with an item without text",
         R"({"import_id": "i", "summary": {"summary": "s", "action_items": [{"assignee": "x"}]}})",
         response(jobOf(QStringLiteral("i")), {})},
        {"text summary with top-level lists",
         R"({"import_id": "i", "summary": "  Итог", "key_points": ["a"], "action_items": [{"text": "сделать"}],
          "decisions": ["d"], "transcript_saved": true})",
         response(jobOf(QStringLiteral("i")), textSummary, true)},
        {"blank text summary leaves bad lists unread",
         R"({"import_id": "i", "summary": " \n ", "action_items": [{"assignee": "x"}]})",
         response(jobOf(QStringLiteral("i")), {})},
        {"text summary with a bad top-level item",
         R"({"import_id": "i", "summary": "Итог", "action_items": [{"assignee": "x"}]})", std::nullopt},
        {"number summary", R"({"import_id": "i", "summary": 5})", response(jobOf(QStringLiteral("i")), {})},
        {"null key points in a summary object",
         R"({"import_id": "i", "summary": {"summary": "s", "key_points": null}})",
         response(jobOf(QStringLiteral("i")), Summary{QStringLiteral("s"), {}, {}, {}})},
        {"transcript saved as text", R"({"import_id": "i", "transcript_saved": "yes"})", std::nullopt},
    });
    // Whatever shape was read, the summary is written as an object with all four keys, empty lists
    // included. The saved flag is unset here, so transcript_saved is left out.
    const auto written = json(response(flatJob, Summary{QStringLiteral("s"), {}, {}, {}}));
    EXPECT_EQ(written["summary"], (json{{"summary", "s"},
                                        {"key_points", json::array()},
                                        {"action_items", json::array()},
                                        {"decisions", json::array()}}));
    EXPECT_EQ(keysOf(written), (Keys{"import", "summary"}));
    // A saved flag of false must survive as false; dropping it as if it were unset would make the
    // round trip fail.
    expectRoundTrip(response(flatJob, textSummary, false));
}

TEST(MeetingRequestRecords, FollowUpBodiesLeaveOutWhatIsAbsent) {
    EXPECT_EQ(encoded(MeetingUpdateRequest{}), "{}");
    EXPECT_EQ(encoded(MeetingSaveToMemoryRequest{}), "{}");
    EXPECT_EQ(encoded(MeetingPrepareSummaryRequest{}), "{}");
    // The two flags are plain booleans, not optionals, so they are written even when false, unlike
    // the other fields. Reading is just as strict: a missing or null flag is an error and is not
    // taken as false.
    EXPECT_EQ(encoded(MeetingFinalizeRequest{}), R"({"auto_graph":false,"auto_select_graph":false})");
    // This record has no content to read, so any JSON value gives the default one, even an array,
    // a number or null, where the other records would ask for an object.
    for (const char* any : {"{}", "[1]", "null", "\"x\"", "3"})
        EXPECT_EQ(json::parse(any).get<MeetingPrepareSummaryRequest>(), MeetingPrepareSummaryRequest{})
            << any;

    const MeetingFinalizeRequest chosen{
        QStringLiteral("Итог"),
        QStringLiteral("g-1"),
        QStringLiteral("selected"),
        false,
        false,
        std::vector<MeetingSpeakerImportDTO>{{QStringLiteral("s"), QStringLiteral("Анна")}}};
    expectRoundTrip(chosen);
    // The empty speaker list must come back as an empty list. If it were dropped when writing, it
    // would read back as absent and the two requests would differ.
    expectRoundTrip(MeetingUpdateRequest{QStringLiteral("g"), std::vector<MeetingSpeakerImportDTO>{}});
    expectRoundTrip(MeetingSaveToMemoryRequest{QStringLiteral("g")});
    expectReads<MeetingFinalizeRequest>({
        {"flags missing", R"({"title": "t"})", std::nullopt},
        {"null flag", R"({"auto_graph": null, "auto_select_graph": true})", std::nullopt},
        {"auto choice", R"({"graph_selection_mode": "auto", "auto_graph": true, "auto_select_graph": true})",
         MeetingFinalizeRequest{{}, {}, QStringLiteral("auto"), true, true, {}}},
    });
}

// Each failure maps to a code and a fixed English message, and the detail it carries ("/a.m4a",
// "boom", "Лимит") must not reach the report. Whisper failures share the code whisper_failed and
// are told apart by message: a busy runtime and a missing model both count as unavailable, while a
// lost chunk and a failed transcription both count as failed.
TEST(MeetingRequestRecords, TranscriptionErrorReportsFollowTheFixedTable) {
    using sorvel::whisper::WhisperError;
    const struct {
        MeetingRecordingError error;
        const char* code;
        const char* message;
    } cases[] = {
        {MeetingRecordingError::transcriptionRuntime(
             WhisperError::runtimeBusy(sorvel::whisper::WhisperRuntimeActivity::inProcess)),
         "whisper_failed", "Local Whisper runtime is unavailable."},
        {MeetingRecordingError::transcriptionRuntime(WhisperError::modelMissing("m", "/p")), "whisper_failed",
         "Local Whisper runtime is unavailable."},
        {MeetingRecordingError::transcriptionRuntime(WhisperError::chunkLost()), "whisper_failed",
         "Local Whisper transcription failed."},
        {MeetingRecordingError::transcriptionRuntime(WhisperError::transcriptionFailed("x")),
         "whisper_failed", "Local Whisper transcription failed."},
        {MeetingRecordingError::transcriptionRuntime(WhisperError::unsupportedAudio("/a.m4a")),
         "whisper_failed", "Local audio file is unsupported."},
        {MeetingRecordingError::transcriptionRuntime(WhisperError::cancelled()), "whisper_failed",
         "Local transcription was cancelled."},
        {MeetingRecordingError::recorder(
             sorvel::recorder::RecorderError(sorvel::recorder::RecorderError::Case::noAudioSourceSelected)),
         "recorder_failed", "Recorder failed before local transcription could complete."},
        {MeetingRecordingError::api(sorvel::api::APIError::unauthorized()), "backend_failed",
         "Backend request failed while processing local transcription."},
        {MeetingRecordingError::recordingFileMissing("s"), "recording_file_missing",
         "Mixed local audio file is unavailable."},
        {MeetingRecordingError::sourceLimitReached("Лимит"), "free_sources_limit_reached",
         "Meeting recording is blocked because the Free sources limit is reached."},
        {MeetingRecordingError::unexpected("boom"), "desktop_transcription_failed",
         "Desktop local transcription failed."},
    };
    const std::string model =
        sorvel::whisper::WhisperRuntimeConfiguration::approvedDefaultModel().toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const json report = MeetingTranscriptionErrorRequest::fromFailure(c.error, std::nullopt);
        // Comparing the whole object, not single keys, also proves that nothing extra is sent:
        // with no length given, the metadata holds the model alone. The stage is "transcribing"
        // for every row, even when the recorder or the backend failed.
        EXPECT_EQ(report, (json{{"error_code", c.code},
                                {"stage", "transcribing"},
                                {"message", c.message},
                                {"metadata", {{"model", model}}}}));
    }
    // A known length is added to the metadata next to the model, which stays required when the
    // report is read back.
    const auto withLength =
        MeetingTranscriptionErrorRequest::fromFailure(MeetingRecordingError::unexpected("x"), 61);
    EXPECT_EQ(json(withLength)["metadata"]["duration_sec"], 61);
    expectRoundTrip(withLength);
    expectReads<MeetingTranscriptionErrorRequest>({
        {"metadata without model", R"({"error_code": "c", "stage": "s", "message": "m", "metadata": {}})",
         std::nullopt},
        {"no stage", R"({"error_code": "c", "message": "m", "metadata": {"model": "x"}})", std::nullopt},
    });
}

} // namespace
