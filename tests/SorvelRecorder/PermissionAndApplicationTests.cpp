/*
 * Tests the permission service and the application list without a sound server, from scripted
 * answers and a hand-made snapshot of clients. The service gets its preflight, probe and request
 * as callbacks, and answer() plays the probe. The tests then compare the logged categories, the
 * error thrown and the number of requests with a table. The list tests cover grouping, order,
 * trimming and leaving out the caller's own process.
 */
#include "RecorderDoubles.h"
#include "SorvelRecorder/NativeRecorderPermissionService.h"
#include "SorvelRecorder/RecordableApplicationsClient.h"
#include "SorvelRecorder/RecorderError.h"
#include "SorvelRecorder/ShareableApplicationScope.h"
#include "SorvelStorage/SorvelError.h"
#include "TaskResult.h"

#include <gtest/gtest.h>

namespace sorvel::recorder {
namespace {

using Case = RecorderError::Case;
using Summary = ShareableCaptureContentSummary;

QCoro::Task<Summary> answer(std::variant<Summary, Case, int> result) {
    // The co_return below makes this a coroutine, so both throws are kept in the task and surface
    // where it is awaited, as a failing probe's would. The int's value plays no part: any int
    // gives the same foreign error.
    if (const auto* error = std::get_if<Case>(&result)) throw RecorderError(*error);
    if (std::holds_alternative<int>(result))
        throw ForeignError(QStringLiteral("pulse"), 6, QStringLiteral("gone"));
    co_return std::get<Summary>(result);
}

TEST(PermissionTests, requiringSystemAudioLogsTheEventsOfEachPath) {
    struct Row {
        const char* name;
        bool preflight;
        std::variant<Summary, Case, int> probe; // int: a foreign failure
        bool request;
        QStringList events;
        std::optional<Case> thrown;
        QString errorCode; // of the last event, where it has one
    };
    const QString pre = QStringLiteral("permission.screen.preflight");
    const QString failed = QStringLiteral("permission.screen.failed");
    // An empty summary logs a failed event of its own, as the last row shows. After a passed
    // preflight the resulting error logs another, hence two in the second row. A refused preflight
    // is not final: content found by the probe still lets the call through. A granted request
    // throws all the same, as it takes effect only after a restart. A foreign failure surfaces as
    // captureFailed, and its code is spelled capture_failed, unlike the codes of the other rows.
    const std::vector<Row> rows = {
        {"allowed", true, Summary{1, 0, 0}, false, {pre}, std::nullopt, {}},
        {"allowed but nothing to capture",
         true,
         Summary{},
         false,
         {pre, failed, failed},
         Case::noShareableContent,
         QStringLiteral("noShareableContent")},
        {"probe refuses",
         true,
         Case::selectedApplicationUnavailable,
         false,
         {pre, failed},
         Case::selectedApplicationUnavailable,
         QStringLiteral("selectedApplicationUnavailable")},
        {"probe fails", true, 0, false, {pre, failed}, Case::captureFailed, QStringLiteral("capture_failed")},
        {"denied but content found",
         false,
         Summary{0, 0, 3},
         false,
         {pre, "permission.screen.preflight_bypassed"},
         std::nullopt,
         {}},
        {"denied, probe fails, request grants",
         false,
         0,
         true,
         {pre, "permission.screen.requested", "permission.screen.restart_required"},
         Case::systemAudioPermissionRestartRequired,
         QStringLiteral("systemAudioPermissionRestartRequired")},
        {"denied, nothing found, request refuses",
         false,
         Summary{},
         false,
         {pre, failed, "permission.screen.requested", "permission.screen.denied"},
         Case::systemAudioPermissionDenied,
         QStringLiteral("systemAudioPermissionDenied")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::EventCollector events;
        int requests = 0;
        // The callbacks hold the row and the counter by reference, which works because the service
        // lives only for this round of the loop.
        NativeRecorderPermissionService service([&] { return row.preflight; },
                                                [&] {
                                                    ++requests;
                                                    return row.request;
                                                },
                                                [&] { return answer(row.probe); }, events.client());
        std::optional<Case> thrown;
        try {
            test::await(service.requireSystemAudioCapturePermission());
        } catch (const RecorderError& error) {
            // Only RecorderError is caught. A foreign error that got through unconverted would
            // fail the test as an unexpected exception.
            thrown = error.value();
        }
        EXPECT_EQ(thrown, row.thrown);
        EXPECT_EQ(events.categories(), row.events);
        // The user is asked exactly once where the requested event is logged, and not at all
        // otherwise. After a passed preflight the count must be 0 whatever the events say.
        EXPECT_EQ(requests, row.preflight ? 0 : int(row.events.contains("permission.screen.requested")));
        if (!row.errorCode.isEmpty()) {
            EXPECT_EQ(events.events->back().metadata.value("error_code"), row.errorCode);
        }
    }
}

TEST(PermissionTests, statusNeverSaysDenied) {
    for (const auto& [probe, expected] :
         std::vector<std::pair<std::variant<Summary, Case, int>, RecorderPermissionStatus>>{
             {Summary{1, 0, 0}, RecorderPermissionStatus::authorized},
             {Summary{}, RecorderPermissionStatus::unavailable},
             {0, RecorderPermissionStatus::unavailable}}) {
        // The status has to follow the probe alone, so each answer is tried with both preflight
        // results. The request callback refuses, and still the status is unavailable, not denied.
        for (const bool preflight : {true, false}) {
            NativeRecorderPermissionService service([&] { return preflight; }, [] { return false; },
                                                    [&] { return answer(probe); },
                                                    diagnostics::DiagnosticsClient::noop());
            EXPECT_EQ(test::await(service.screenAndSystemAudioPermissionStatus()), expected);
        }
    }
}

PulseClientSnapshot::Client client(uint32_t index,
                                   std::initializer_list<std::pair<const char*, const char*>> pairs) {
    PulseClientSnapshot::Client made{index, {}};
    // Keys are plain ASCII names, while values may hold any UTF-8 text, such as an application's
    // name.
    for (const auto& [key, value] : pairs)
        made.properties.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    return made;
}

TEST(RecordableApplicationsTests, listsEachApplicationOncePlayingFirstByName) {
    PulseClientSnapshot snapshot;
    // The identifier is the application.id where there is one, as for client 3, and the program's
    // binary otherwise, as for client 1. Client 5 drops out for its blank name and client 6 for
    // want of any identifier.
    snapshot.clients = {
        client(1, {{"application.name", "delta"},
                   {"application.process.binary", "delta"},
                   {"application.process.id", "11"}}),
        client(2, {{"application.name", "Beta"},
                   {"application.process.binary", "beta"},
                   {"application.process.id", "12"}}),
        client(3, {{"application.name", "Gamma"},
                   {"application.id", "org.gamma.App"},
                   {"application.process.id", "13"}}),
        // A second connection of Gamma plays; the entry stays the first one's.
        client(4, {{"application.name", "Gamma helper"},
                   {"application.id", "org.gamma.App"},
                   {"application.process.id", "14"}}),
        client(5, {{"application.name", "   "}, {"application.process.binary", "blank"}}),
        client(6, {{"application.name", "No identifier"}}),
        client(7, {{"application.name", "Ourselves"},
                   {"application.process.binary", "SorvelProto"},
                   {"application.process.id", "99"}}),
        client(8, {{"application.name", "  Spaced  "},
                   {"application.process.binary", "spaced"},
                   {"application.process.id", "15"}}),
    };
    // Client 4 shares Gamma's identifier, so its stream marks the entry made from client 3 as
    // playing. Client 7 plays too, but must not appear.
    snapshot.clientsWithSinkInput = {4, 7};
    // Gamma leads because it plays. The others follow by name regardless of case: comparing by
    // character code would put "Spaced" before "delta".
    const std::vector<RecordableApplication> expected = {
        {QStringLiteral("org.gamma.App"), QStringLiteral("Gamma"), true},
        {QStringLiteral("beta"), QStringLiteral("Beta"), false},
        {QStringLiteral("delta"), QStringLiteral("delta"), false},
        {QStringLiteral("spaced"), QStringLiteral("Spaced"), false},
    };
    // 99 is passed as the caller's own process id, which matches client 7 and keeps it off the
    // list.
    EXPECT_EQ(RecordableApplicationsClient::list(snapshot, 99), expected);
}

TEST(RecordableApplicationsTests, belongsMatchesTheIdentifierAndItsDottedExtensions) {
    using ShareableApplicationScope::belongs;
    EXPECT_TRUE(belongs("org.gamma.App", "org.gamma.App"));
    EXPECT_TRUE(belongs("org.gamma.App.Helper", "org.gamma.App"));
    // The prefix matches here, but the next character is "H" and not a dot, so this is another
    // application and not a part of the first.
    EXPECT_FALSE(belongs("org.gamma.AppHelper", "org.gamma.App"));
    // Identifiers are compared with regard to case.
    EXPECT_FALSE(belongs("org.gamma.app", "org.gamma.App"));
}

} // namespace
} // namespace sorvel::recorder
