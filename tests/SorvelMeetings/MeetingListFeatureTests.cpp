// The meetings list feature under the exhaustive test store, with closure clients and a clock
// moved by hand; files are real (the recordings folder's deletion service, the export's writer).

#include "SorvelMeetings/MeetingListFeature.h"
#include "SorvelMeetings/Store/SleepWaiter.h"
#include "SorvelMeetings/Store/TestClock.h"
#include "SorvelMeetings/Store/TestStore.h"
#include "SorvelRecorder/RecordingFileDeletionService.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace sorvel::meetings {
namespace {
namespace listflow {

using namespace std::chrono_literals;
using namespace MeetingListActions;
using State = MeetingListFeature::State;
using Store = store::TestStore<MeetingListFeature>;
using recorder::RecordingFileDeleteResult;

template <typename T>
QCoro::Task<T> fail(const char* what) {
    ADD_FAILURE() << "unexpected server call: " << what;
    // The co_return after this line is never reached, but its presence makes the function a
    // coroutine. The error is therefore stored in the task and thrown where the task is awaited,
    // as a real failed call would do, and not at the call itself.
    throw api::APIError::transport(QStringLiteral("unexpected"));
    co_return T{};
}

// A test replaces just the operations it needs. Whatever else the feature calls among those set
// here shows up by name as a failure.
MeetingBackendClient unexpectedBackend() {
    MeetingBackendClient backend;
    backend.listMeetings = [] { return fail<MeetingListResponse>("listMeetings"); };
    backend.listGraphs = [] { return fail<MeetingGraphListResponse>("listGraphs"); };
    backend.meetingDetail = [](MeetingID) { return fail<MeetingDetail>("meetingDetail"); };
    backend.updateMeeting = [](MeetingID, MeetingUpdateRequest) { return fail<MeetingDetail>("updateMeeting"); };
    backend.prepareMeetingSummary = [](MeetingImportID) { return fail<MeetingDetail>("prepareMeetingSummary"); };
    backend.saveMeetingToMemory = [](MeetingImportID, MeetingSaveToMemoryRequest) {
        return fail<MeetingDetail>("saveMeetingToMemory");
    };
    backend.finalizeMeeting = [](MeetingImportID, MeetingFinalizeRequest) { return fail<MeetingDetail>("finalizeMeeting"); };
    backend.deleteMeeting = [](MeetingID) { return fail<api::EmptyResponse>("deleteMeeting"); };
    return backend;
}

// The row has no import id, unlike rows the feature builds from a loaded detail. Expectations rely
// on that difference to show that a row was replaced.
MeetingListItem row(QString id, std::optional<QString> status = QStringLiteral("ready")) {
    return MeetingListItem{MeetingID(id), std::nullopt, QStringLiteral("Встреча ") + id, std::move(status), std::nullopt,
                           std::nullopt};
}

// The import id is derived from the meeting id, "m1" giving "imp-m1", so a test can tell from a
// recorded call which of the two ids was used.
MeetingDetail detailOf(QString id, QString status = QStringLiteral("ready")) {
    MeetingDetail detail;
    detail.id = MeetingID(id);
    detail.importID = MeetingImportID(QStringLiteral("imp-") + id);
    detail.title = QStringLiteral("Встреча ") + id;
    detail.status = std::move(status);
    return detail;
}

struct Logged {
    QString category;
    diagnostics::DiagnosticsMetadata metadata;
};

// The clients are handed to the feature when makeStore() is called, so a test has to set backend,
// sync and textExport before that. Behaviour that changes later is steered through captured
// variables.
class MeetingListFeatureTest : public sorvel::test::HomeTest {
protected:
    // Time passes only through advance(), which makes delays and retries exact and the tests
    // quick.
    store::TestClock clock;
    std::vector<Logged> logged;
    MeetingBackendClient backend = unexpectedBackend();
    // Fails the test unless it is replaced, in the same way as the unexpected server calls.
    MeetingTextExportClient textExport{
        [](MeetingTextExportPayload, std::stop_token) -> QCoro::Task<MeetingTextExportOutcome> {
            ADD_FAILURE() << "unexpected export";
            co_return MeetingTextExportOutcome::cancelled();
        }};
    MeetingVaultClient vault = MeetingVaultClient::disabled();
    MeetingSyncClient sync = MeetingSyncClient::disabled();
    QString recordings() const { return home.path() + "/Recordings"; }

    // The file client is the live one, with the recordings folder inside the test's home as its
    // registry root. Deletions really happen on disk and stay within the temporary home.
    MeetingListFeature feature() {
        return MeetingListFeature(
            backend, sync,
            MeetingLocalRecordingFileClient::live(recorder::RecordingFileDeletionService(recorder::RecordingFileRegistry(recordings()))),
            vault, textExport,
            diagnostics::DiagnosticsClient{[this](auto, const QString& category, const QString&, const auto& metadata) {
                // Only category and metadata are kept. Tests read the reason for an ignored action
                // from here, since such an action leaves no trace in the state.
                logged.push_back({category, metadata});
            }},
            clock.clock());
    }
    std::unique_ptr<Store> makeStore(State initial = {}) {
        // Each mismatch the store reports, such as a state change the test did not describe,
        // becomes a test failure.
        return std::make_unique<Store>(feature(), std::move(initial), [](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    bool wasLogged(const QString& category) const {
        return std::any_of(logged.begin(), logged.end(), [&](const Logged& l) { return l.category == category; });
    }
    // Returns the newest entry of a category, or null when there is none. The pointer leads into
    // logged and is invalid after the next entry or a clear(), so use it at once.
    const Logged* last(const QString& category) const {
        for (auto it = logged.rbegin(); it != logged.rend(); ++it)
            if (it->category == category) return &*it;
        return nullptr;
    }
};

TEST_F(MeetingListFeatureTest, LoadsTheListAndGraphsAndKeepsTheRowsOnAFailure) {
    struct Case {
        const char* name;
        std::optional<api::APIError> failure;
        QString code;
    };
    // One success and two kinds of failure; code is the error_code the failure must be logged
    // with. For the success only the counted rows are checked.
    const std::vector<Case> cases = {
        {"success", std::nullopt, "succeeded"},
        {"401", api::APIError::httpStatus(401, 0, std::nullopt), "http_401"},
        {"decoding", api::APIError::decoding("bad"), "decoding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log belongs to the fixture and outlives the store of a single case, so it has to
        // start empty for last() to speak of this case.
        logged.clear();
        backend.listMeetings = [failure = c.failure]() -> QCoro::Task<MeetingListResponse> {
            if (failure) throw *failure;
            co_return MeetingListResponse{{row("m1"), row("m2")}};
        };
        backend.listGraphs = []() -> QCoro::Task<MeetingGraphListResponse> {
            co_return MeetingGraphListResponse{{MeetingGraph{"g1", "Работа"}}};
        };
        State initial;
        initial.meetings = {row("old")};
        // Something to lose: a successful load has to clear this entry along with the old row,
        // while a failed one must leave both untouched.
        initial.rowTextExportAvailability[MeetingID("old")] = {true, true};
        auto store = makeStore(initial);
        store->send(ViewAppeared{}, [](State& s) { s.isLoading = true; });
        // No change is described, so a second appearance during the load must alter nothing and
        // start no second request. Only the log tells that it was skipped.
        store->send(ViewAppeared{});
        EXPECT_EQ(last("meetings.list.skipped")->metadata.value("reason"), "already_loading");
        if (c.failure) {
            store->receive(MeetingsFailed{MeetingListLoadError::api(*c.failure)}, [&](State& s) {
                s.isLoading = false;
                // A failure counts as loaded too. The view may therefore appear again without
                // starting the request anew, which the later ViewAppeared confirms.
                s.hasLoaded = true;
                s.loadError = MeetingListLoadError::api(*c.failure);
            });
            EXPECT_EQ(last("meetings.list.failed")->metadata.value("error_code"), c.code);
        } else {
            // The new rows replace the old list completely, and the export availability recorded
            // for the earlier rows goes with them.
            store->receive(MeetingsLoaded{{row("m1"), row("m2")}}, [](State& s) {
                s.meetings = {row("m1"), row("m2")};
                s.isLoading = false;
                s.hasLoaded = true;
                s.rowTextExportAvailability.clear();
            });
            EXPECT_EQ(last("meetings.list.succeeded")->metadata.value("item_count"), "2");
        }
        store->send(ViewAppeared{});
        EXPECT_EQ(last("meetings.list.skipped")->metadata.value("reason"), "already_loaded");
        // Graphs load on their own action and have their own loading flag, so they arrive even in
        // the cases where the meetings failed.
        store->send(RecordSetupAppeared{}, [](State& s) { s.areGraphsLoading = true; });
        store->receive(GraphsLoaded{{MeetingGraph{"g1", "Работа"}}}, [](State& s) {
            s.graphs = {MeetingGraph{"g1", "Работа"}};
            s.areGraphsLoading = false;
        });
    }
}

TEST_F(MeetingListFeatureTest, FollowsAJustImportedRecordingThroughItsSixAttempts) {
    std::vector<QString> asked;
    // The answer stays at "processing", so no attempt can end the polling early. It also carries
    // "m7", an id the feature does not know when it first asks.
    backend.meetingDetail = [&](MeetingID id) -> QCoro::Task<MeetingDetail> {
        asked.push_back(id.rawValue);
        co_return detailOf("m7", "processing");
    };
    auto store = makeStore();
    const MeetingImportID importID("imp-m7");
    // Right after the import only the import id is known. It serves as a provisional meeting id
    // for the selection, with a provisional title and status, until the first answer brings the
    // real one. The attempt counter starts at 0.
    store->send(LocalRecordingImportCompleted{importID, std::nullopt}, [&](State& s) {
        s.selectedMeetingID = MeetingID("imp-m7");
        s.selectedMeeting = MeetingListItem{MeetingID("imp-m7"), importID, "Встреча", QString("needs_review"), std::nullopt,
                                            std::nullopt};
        s.isDetailLoading = true;
        s.isAutoGraphSelected = true;
        s.localRecordingRefresh = LocalRecordingMeetingRefresh{MeetingID("imp-m7"), importID, 0};
    });
    // One millisecond short of the delay, so this also proves that the wait is not shorter.
    clock.advance(699ms);
    store->settle();
    EXPECT_TRUE(asked.empty()) << "the first fetch waits 0.7 s";
    for (qint64 attempt = 1; attempt <= 6; ++attempt) {
        // The first step supplies the missing millisecond, 699 + 1 = 700. The later attempts
        // follow at intervals of three seconds.
        clock.advance(attempt == 1 ? 1ms : 3s);
        // The action carries the id that was asked for, not the one in the answer. Only the first
        // attempt still uses the import id.
        const MeetingID requested(attempt == 1 ? "imp-m7" : "m7");
        store->receive(LocalRecordingDetailLoaded{requested, attempt, detailOf("m7", "processing")}, [&](State& s) {
            const MeetingDetail detail = detailOf("m7", "processing");
            // The first answer turns the provisional selection into a real row and fills the
            // detail. The later answers are identical, so nothing but the counter may change.
            if (attempt == 1) {
                s.meetings = {MeetingListItem{detail.id, detail.importID, detail.title, detail.status, std::nullopt, std::nullopt}};
                s.selectedMeeting = s.meetings.front();
                s.detail = detail;
                s.isDetailLoading = false;
                s.detailTitleInput = detail.title;
                s.rowTextExportAvailability[detail.id] = {};
            }
            // The refresh remembers the attempts already made. The sixth answer removes it, which
            // is what ends the polling: with no refresh left, no further wait is started.
            if (attempt < 6)
                s.localRecordingRefresh = LocalRecordingMeetingRefresh{MeetingID("m7"), importID, attempt};
            else
                s.localRecordingRefresh.reset();
        });
    }
    EXPECT_EQ(asked, (std::vector<QString>{"imp-m7", "m7", "m7", "m7", "m7", "m7"}));
    ASSERT_TRUE(last("meetings.local_recording_refresh.exhausted"));
    EXPECT_EQ(last("meetings.local_recording_refresh.exhausted")->metadata.value("attempt"), "6");
    // Well past another three-second interval: a seventh attempt would deliver an action that the
    // test does not receive.
    clock.advance(10s);
    store->settle();
}

TEST_F(MeetingListFeatureTest, TheOpenMeetingsReviewRenamesPreparesSavesAndFinalizes) {
    MeetingDetail opened = detailOf("m1");
    opened.speakers = {{"s1", "Собеседник 1", std::nullopt}};
    opened.importJob = MeetingImportJob{};
    opened.importJob->id = "imp-m1";
    // The graph comes from the import job. It is selected once the detail is loaded and later
    // turns up in the calls that save the review.
    opened.importJob->graphID = QString("g1");
    std::vector<QString> calls;
    // The closures hold this by reference, so the answer to a rename can be switched after the
    // store has been built.
    bool renameFails = false;
    backend.meetingDetail = [&](MeetingID id) -> QCoro::Task<MeetingDetail> {
        calls.push_back("GET " + id.rawValue);
        co_return MeetingDetail(opened);
    };
    backend.updateMeeting = [&](MeetingID id, MeetingUpdateRequest request) -> QCoro::Task<MeetingDetail> {
        // Each call is written down with its graph, "-" when absent, and its number of speakers.
        // The list at the end of the test thereby checks order and content together.
        calls.push_back("PATCH " + id.rawValue + " " + request.graphID.value_or("-") + " " +
                        QString::number(request.speakers ? request.speakers->size() : 0));
        if (renameFails) throw api::APIError::httpStatus(500, 0, std::nullopt);
        MeetingDetail renamed = opened;
        // The dereference needs a speaker list in the request, which holds for each update this
        // test causes; the recorded calls end in 1 accordingly.
        renamed.speakers = *request.speakers;
        co_return renamed;
    };
    backend.prepareMeetingSummary = [&](MeetingImportID id) -> QCoro::Task<MeetingDetail> {
        calls.push_back("POST prepare " + id.rawValue);
        MeetingDetail prepared = opened;
        prepared.summary = "Итоги";
        co_return prepared;
    };
    backend.saveMeetingToMemory = [&](MeetingImportID id, MeetingSaveToMemoryRequest request) -> QCoro::Task<MeetingDetail> {
        calls.push_back("POST memory " + id.rawValue + " " + request.graphID.value_or("-"));
        co_return MeetingDetail(opened);
    };
    backend.finalizeMeeting = [&](MeetingImportID id, MeetingFinalizeRequest request) -> QCoro::Task<MeetingDetail> {
        calls.push_back("POST finalize " + id.rawValue + " " + request.title.value_or("-") + " " +
                        request.graphSelectionMode.value_or("-"));
        co_return MeetingDetail(opened);
    };
    State initial;
    initial.meetings = {row("m1"), row("busy", QString("transcribing"))};
    initial.graphs = {MeetingGraph{"g1", "Работа"}};
    auto store = makeStore(initial);

    // A meeting that is still being transcribed cannot be opened. The state stays as it was, and
    // the recorded calls show no request for "busy".
    store->send(MeetingTapped{MeetingID("busy")});
    EXPECT_EQ(last("meeting.detail.skipped")->metadata.value("reason"), "meeting_processing");
    store->send(MeetingTapped{MeetingID("m1")}, [](State& s) {
        s.selectedMeetingID = MeetingID("m1");
        s.selectedMeeting = row("m1");
        s.isDetailLoading = true;
    });
    // Loading the detail also fills the editable copies, namely graph, title and speaker names.
    // These can then differ from the detail until they are saved.
    store->receive(MeetingDetailLoaded{opened}, [&](State& s) {
        s.detail = opened;
        s.isDetailLoading = false;
        s.selectedGraphID = QString("g1");
        s.detailTitleInput = opened.title;
        s.speakerNames = {{"s1", "Собеседник 1"}};
    });

    // A rename that the server refuses puts the earlier name back.
    renameFails = true;
    // The name is trimmed and shown at once, before the server has answered; the speaker is marked
    // as saving meanwhile.
    store->send(SpeakerRenamed{"s1", "  Ведущий  "}, [](State& s) {
        s.speakerNames = {{"s1", "Ведущий"}};
        s.savingSpeakerRenameIDs = {"s1"};
    });
    const auto refused = MeetingListLoadError::api(api::APIError::httpStatus(500, 0, std::nullopt));
    // The failure carries the earlier name, so the feature can restore it although the state has
    // already been overwritten.
    store->receive(SpeakerRenameFailed{"s1", QString("Собеседник 1"), refused}, [&](State& s) {
        s.speakerNames = {{"s1", "Собеседник 1"}};
        s.savingSpeakerRenameIDs.clear();
        s.speakerRenameError = refused;
    });
    renameFails = false;
    // Starting a new attempt clears the error of the last one, before it is known whether this
    // attempt succeeds.
    store->send(SpeakerRenamed{"s1", "Ведущий"}, [](State& s) {
        s.speakerNames = {{"s1", "Ведущий"}};
        s.savingSpeakerRenameIDs = {"s1"};
        s.speakerRenameError.reset();
    });
    MeetingDetail renamed = opened;
    renamed.speakers = {{"s1", "Ведущий", std::nullopt}};
    // The new name is already in speakerNames, so only the marker goes away. Detail, row and
    // selection now take over what the server returned.
    store->receive(SpeakerRenameSaved{"s1", renamed}, [&](State& s) {
        s.savingSpeakerRenameIDs.clear();
        s.detail = renamed;
        // The row is rebuilt from the detail and so gains the import id that row("m1") lacked. The
        // selection has to be the same new item, or list and open meeting would disagree.
        s.meetings.front() = MeetingListItem{renamed.id, renamed.importID, renamed.title, renamed.status, std::nullopt, std::nullopt};
        s.selectedMeeting = s.meetings.front();
        s.rowTextExportAvailability[renamed.id] = {};
    });

    // Preparing the summary saves names and graph first, then asks for the summary.
    store->send(PrepareSummaryTapped{}, [](State& s) { s.isPreparingSummary = true; });
    // A second tap while the first is still running must not send anything; the recorded calls
    // contain a single "POST prepare".
    store->send(PrepareSummaryTapped{});
    EXPECT_EQ(last("meeting.prepare_summary.skipped")->metadata.value("reason"), "already_preparing");
    MeetingDetail prepared = opened;
    prepared.summary = "Итоги";
    // This answer is built from the unrenamed meeting, so the names return to "Собеседник 1":
    // after saving, the server's version counts. The view also moves on to the summary.
    store->receive(PrepareSummarySucceeded{prepared}, [&](State& s) {
        s.isPreparingSummary = false;
        s.detail = prepared;
        s.speakerNames = {{"s1", "Собеседник 1"}};
        s.detailTab = MeetingDetailTab::summary;
        // The second flag turns true because the prepared meeting has a summary. There is no
        // transcript, so the first stays false.
        s.rowTextExportAvailability[prepared.id] = {false, true};
    });

    store->send(SaveToMemoryTapped{}, [](State& s) { s.isSavingToMemory = true; });
    // The answer to saving has no summary again, and the export availability follows the new
    // detail back to nothing.
    store->receive(SaveToMemorySucceeded{opened}, [&](State& s) {
        s.isSavingToMemory = false;
        s.detail = opened;
        s.rowTextExportAvailability[opened.id] = {};
    });
    // With the vault disabled no note is written, but the step still leaves a log entry with its
    // reason.
    EXPECT_EQ(last("vault.meeting_note.handled")->metadata.value("reason"), "disabled");

    // The input keeps the typed spaces, so the text does not jump under the cursor. Trimming
    // happens when the title is sent, as the recorded "Планёрка" shows.
    store->send(DetailTitleChanged{"  Планёрка "}, [](State& s) {
        s.detailTitleInput = "  Планёрка ";
        s.isDetailTitleDirty = true;
    });
    store->send(FinalizeMeetingTapped{}, [](State& s) { s.isFinalizingMeeting = true; });
    // The answer equals the detail already held, so only the title edit is settled: the input
    // takes the server's title and is no longer marked as changed.
    store->receive(FinalizeMeetingSucceeded{opened}, [&](State& s) {
        s.isFinalizingMeeting = false;
        s.isDetailTitleDirty = false;
        s.detailTitleInput = opened.title;
        s.detailTab = MeetingDetailTab::summary;
    });
    // The two renames send no graph, the save before the summary sends "g1", and each carries one
    // speaker. Memory and finalize go to the import id, the latter with "selected" because the
    // meeting came with a graph of its own.
    EXPECT_EQ(calls, (std::vector<QString>{"GET m1", "PATCH m1 - 1", "PATCH m1 - 1", "PATCH m1 g1 1", "POST prepare imp-m1",
                                           "POST memory imp-m1 g1", "POST finalize imp-m1 Планёрка selected"}));
}

TEST_F(MeetingListFeatureTest, ALateResultOfOneMeetingLeavesTheNowOpenMeetingAlone) {
    // Holds back the answer to the rename until the test lets it through, so another meeting can
    // be opened in between.
    auto gate = std::make_shared<store::SleepWaiter>();
    MeetingDetail a = detailOf("a");
    a.speakers = {{"s1", "Аня", std::nullopt}};
    MeetingDetail b = detailOf("b");
    // Both meetings use the speaker id "s1". Applying A's late rename by speaker id alone would
    // therefore overwrite the name shown for B.
    b.speakers = {{"s1", "Борис", std::nullopt}};
    backend.updateMeeting = [&](MeetingID, MeetingUpdateRequest request) -> QCoro::Task<MeetingDetail> {
        auto waiting = gate->wait();
        co_await waiting;
        MeetingDetail renamed = a;
        renamed.speakers = *request.speakers;
        co_return renamed;
    };
    backend.meetingDetail = [&](MeetingID) -> QCoro::Task<MeetingDetail> { co_return MeetingDetail(b); };
    State initial;
    initial.meetings = {row("a"), row("b")};
    initial.graphs = {MeetingGraph{"g1", "Работа"}};
    initial.selectedMeetingID = MeetingID("a");
    initial.selectedMeeting = row("a");
    initial.detail = a;
    initial.speakerNames = {{"s1", "Аня"}};
    auto store = makeStore(initial);
    store->send(SpeakerRenamed{"s1", "Анна"}, [](State& s) {
        s.speakerNames = {{"s1", "Анна"}};
        s.savingSpeakerRenameIDs = {"s1"};
    });
    // Opening another meeting drops the names and the saving markers at once. Otherwise B would
    // show A's names until its detail arrives.
    store->send(MeetingTapped{MeetingID("b")}, [](State& s) {
        s.selectedMeetingID = MeetingID("b");
        s.selectedMeeting = row("b");
        s.detail.reset();
        s.isDetailLoading = true;
        s.speakerNames.clear();
        s.savingSpeakerRenameIDs.clear();
    });
    // This meeting has no graph from an import job, so the choice is left on automatic, in
    // contrast to the meeting of the previous test.
    store->receive(MeetingDetailLoaded{b}, [&](State& s) {
        s.detail = b;
        s.isDetailLoading = false;
        s.isAutoGraphSelected = true;
        s.detailTitleInput = b.title;
        s.speakerNames = {{"s1", "Борис"}};
    });
    // The rename was sent for A and is answered only now, with B open. It did succeed on the
    // server, so its result must be kept, but in the list only.
    gate->finish(true);
    MeetingDetail renamedA = a;
    renamedA.speakers = {{"s1", "Анна", std::nullopt}};
    store->receive(SpeakerRenameSaved{"s1", renamedA}, [&](State& s) {
        // Only A's row and its export availability; B's detail and names stay.
        s.meetings.front() = MeetingListItem{a.id, a.importID, a.title, a.status, std::nullopt, std::nullopt};
        s.rowTextExportAvailability[a.id] = {};
    });
    // States once more what the exhaustive comparison already covers, as this is the value a
    // mix-up would damage.
    EXPECT_EQ(store->state().speakerNames.value("s1"), "Борис");
}

TEST_F(MeetingListFeatureTest, DeletesWithTheTypedWordAndTouchesOnlyFilesOfTheRecordingsFolder) {
    const QString inside = recordings() + "/s1/mixed-whisper.m4a";
    const QString outside = home.path() + "/elsewhere/secret.m4a";
    sorvel::test::writeFile(inside, "audio");
    sorvel::test::writeFile(outside, "secret");
    // The link lies inside the recordings folder but leads out of it. Without it the symlink case
    // would only test a missing file, hence the assertion.
    ASSERT_TRUE(QFile::link(outside, recordings() + "/s1/link.m4a"));
    struct Case {
        const char* name;
        QString path;
        std::optional<RecordingFileDeleteResult> result;
        bool warns;
    };
    // A path has to lead into the folder after ".." and links are resolved; its beginning alone is
    // not enough. Invalid paths leave a warning, while a file that is already gone needs none,
    // since nothing remains to be deleted.
    const std::vector<Case> cases = {
        {"inside", inside, RecordingFileDeleteResult::success, false},
        {"outside", outside, RecordingFileDeleteResult::invalidPath, true},
        {"dot-dot", recordings() + "/../elsewhere/secret.m4a", RecordingFileDeleteResult::invalidPath, true},
        {"symlink out", recordings() + "/s1/link.m4a", RecordingFileDeleteResult::invalidPath, true},
        {"already gone", recordings() + "/s1/gone.m4a", RecordingFileDeleteResult::fileNotFound, false},
    };
    std::vector<QString> deleted;
    backend.deleteMeeting = [&](MeetingID id) -> QCoro::Task<api::EmptyResponse> {
        deleted.push_back(id.rawValue);
        co_return api::EmptyResponse{};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingDetail open = detailOf("m1");
        // The path is taken from the meeting's metadata, which is why it has to be checked before
        // a file is removed.
        open.metadata["recording_path"] = MeetingMetadataValue(c.path);
        State initial;
        // A second row for the same meeting, listed under its import id. It must disappear with
        // the meeting, which leaves only "m2".
        MeetingListItem underImport = row("imp-m1");
        initial.meetings = {row("m1"), underImport, row("m2")};
        initial.selectedMeetingID = MeetingID("m1");
        initial.selectedMeeting = row("m1");
        initial.detail = open;
        auto store = makeStore(initial);
        // The target and its detail are copied into the state when the confirmation opens, so the
        // deletion does not depend on what is selected later.
        store->send(DeleteMenuTapped{}, [&](State& s) {
            s.deleteTargetID = MeetingID("m1");
            s.deleteTargetDetail = open;
            s.isDeleteConfirmationPresented = true;
        });
        // A prefix of the word and the word with a full stop both fail. Confirming then changes
        // nothing and keeps the dialog open.
        for (const char* typed : {"удали", "удалить."}) {
            store->send(DeleteConfirmationTextChanged{typed}, [&](State& s) { s.deleteConfirmationText = typed; });
            store->send(DeleteConfirmationConfirmed{});
            EXPECT_EQ(last("meeting.detail.delete.skipped")->metadata.value("reason"), "confirmation_mismatch");
        }
        // Spaces around the word and its case are ignored, so "  Удалить " counts as the required
        // word.
        store->send(DeleteConfirmationTextChanged{"  Удалить "}, [](State& s) { s.deleteConfirmationText = "  Удалить "; });
        store->send(DeleteConfirmationConfirmed{}, [](State& s) {
            s.isDeleteConfirmationPresented = false;
            s.deleteConfirmationText.clear();
            s.isDeletingMeeting = true;
        });
        // The meeting counts as deleted whatever became of its file. A refused path changes only
        // the warning, not the rows or the selection.
        store->receive(MeetingDeleteSucceeded{MeetingID("m1"), c.result, c.path}, [&](State& s) {
            s.isDeletingMeeting = false;
            if (c.warns) s.localRecordingDeleteWarning = MeetingLocalRecordingDeleteWarning{c.path, *c.result};
            s.meetings = {row("m2")};
            // Uses the feature's own reset, so the expectation stays in step when further detail
            // fields are added to it.
            MeetingListFeature::clearDetailSelection(s);
        });
        EXPECT_EQ(wasLogged("meeting.detail.delete.local_warning"), c.warns);
        // The warning of this case would otherwise still be found by wasLogged() in the next one.
        logged.clear();
    }
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_TRUE(QFile::exists(outside)) << "nothing outside the recordings folder is ever deleted";
    // The server was asked once per case, also where the local file was refused or already
    // missing.
    EXPECT_EQ(deleted.size(), cases.size());
}

TEST_F(MeetingListFeatureTest, ExportsReportSavedCancelledAndSavedWhenStoppedAfterWriting) {
    struct Case {
        const char* name;
        MeetingTextExportOutcome outcome;
    };
    const QString destination = home.path() + "/out.txt";
    // Points to the stop source of the current round. That source is local to the loop body, so
    // the pointer is valid only until the round ends.
    std::stop_source* stopWhileWriting = nullptr;
    for (const auto& c : std::vector<Case>{{"saved", MeetingTextExportOutcome::saved("out.txt")},
                                           {"cancelled", MeetingTextExportOutcome::cancelled()},
                                           {"stopped after writing", MeetingTextExportOutcome::saved("out.txt")}}) {
        SCOPED_TRACE(c.name);
        const bool cancelInDialog = std::string(c.name) == "cancelled";
        const bool stopAfterWrite = std::string(c.name) == "stopped after writing";
        std::stop_source outer;
        stopWhileWriting = &outer;
        const auto live = MeetingTextExportClient::live(
            [&, cancelInDialog](QString, std::stop_token) -> QCoro::Task<std::optional<QString>> {
                // Choosing no destination is what cancelling the dialog means here. The write
                // closure is then not needed, and the outcome is "cancelled" rather than an error.
                if (cancelInDialog) co_return std::nullopt;
                co_return QString(destination);
            },
            [&, stopAfterWrite](QString text, QString to) -> QCoro::Task<> {
                auto writing = MeetingTextExportClient::writeTextFile(text, to);
                co_await std::move(writing);
                // The stop comes when the text is already on disk. Reporting "cancelled" now would
                // deny a file that exists, so the outcome has to be "saved".
                if (stopAfterWrite) stopWhileWriting->request_stop();
            });
        // Passes the token of the test's own source instead of the one from the feature, so the
        // stop can be triggered at an exact moment.
        textExport.save = [live, &outer](MeetingTextExportPayload payload, std::stop_token) {
            return live.save(std::move(payload), outer.get_token());
        };
        MeetingDetail open = detailOf("m1");
        open.transcript = "Аня · 0:01\nПривет";
        State initial;
        initial.meetings = {row("m1")};
        initial.selectedMeetingID = MeetingID("m1");
        initial.detail = open;
        auto store = makeStore(initial);
        const MeetingTextExportPayload payload{MeetingID("m1"), MeetingTextExportKind::transcript, "x-transcript.txt", "Привет"};
        // A payload that names a meeting other than the open one is ignored: no operation starts
        // and the state does not change.
        store->send(DetailTextExportTapped{MeetingTextExportPayload{MeetingID("other"), payload.kind, "x", "y"}});
        // The payload is held as pending while the operation runs. The completion below carries
        // the same two numbers, 0 and 1, as the Saving state.
        store->send(DetailTextExportTapped{payload}, [&](State& s) {
            s.nextTextExportOperationID = 1;
            s.textExportOperation = MeetingTextExportOperation{MeetingTextExportOperation::Saving{0, 1, payload}};
            s.pendingTextExport = payload;
        });
        store->receive(TextExportCompleted{0, 1, c.outcome}, [&](State& s) {
            s.textExportOperation.reset();
            s.pendingTextExport.reset();
            // Only a saved file leaves a name to show. After a cancellation the operation is
            // cleared and nothing else remains.
            if (const auto* saved = std::get_if<MeetingTextExportOutcome::Saved>(&c.outcome.value))
                s.textExportSavedFilename = saved->filename;
        });
        // Frees the destination, so the next round does not start with the file of this one.
        QFile::remove(destination);
    }
}

TEST_F(MeetingListFeatureTest, SyncBackfillsPagesFollowsChangesRecoversAfterThreeFailuresAndEndsWithTheSession) {
    const auto streamError = api::APIError::transport("gone");
    const auto backfillError = api::APIError::httpStatus(503, 0, std::nullopt);
    bool backfillFails = false;
    std::vector<QString> stored;
    sync.isEnabled = true;
    sync.backendNamespace = "dev";
    sync.loadCurrentUser = []() -> QCoro::Task<api::AuthMeResponseDTO> {
        api::AuthMeResponseDTO user;
        // The spaces are deliberate. The id is trimmed once on loading, and the clean form then
        // appears in the state and in the stored cursor key.
        user.id = QString(" u1 ");
        co_return user;
    };
    // No stored cursor means that the backfill starts from the beginning, and the first request
    // goes out without one.
    sync.loadCursor = [](const QString&, const QString&) { return std::optional<QString>(); };
    sync.storeCursor = [&](const QString& ns, const QString& user, const QString& cursor) {
        stored.push_back(ns + "|" + user + "|" + cursor);
    };
    const api::SyncChange created{"c1", "meeting.created", "meeting", "m5", {}, std::nullopt};
    const api::SyncChange deleted{"c2", "meeting.deleted", "meeting", "m1", {}, std::nullopt};
    // An update whose entity id is "..", which in a path would address something other than a
    // meeting. The change has to be skipped without stopping the rest of its page.
    const api::SyncChange unsafe{"c2", "meeting.updated", "meeting", "..", {}, std::nullopt};
    // The true flag announces another page, so the feature asks again with cursor "c1" and gets
    // the second one, which ends the backfill.
    const api::SyncPage first{"c1", {created}, true};
    const api::SyncPage second{"c2", {deleted, unsafe}, false};
    sync.loadBackfill = [&](std::optional<QString> cursor) -> QCoro::Task<api::SyncPage> {
        if (backfillFails) throw backfillError;
        co_return cursor ? api::SyncPage(second) : api::SyncPage(first);
    };
    sync.subscribe = [&](std::optional<QString>) {
        // The live stream breaks as soon as it is opened. Its failures therefore arrive between
        // the results of the backfill, and the test receives them in that order.
        return api::SyncChangeStream::failed(std::make_exception_ptr(streamError));
    };
    const MeetingDetail fresh = detailOf("m5");
    backend.meetingDetail = [&](MeetingID) -> QCoro::Task<MeetingDetail> { co_return MeetingDetail(fresh); };
    backend.listMeetings = []() -> QCoro::Task<MeetingListResponse> { co_return MeetingListResponse{{row("m9")}}; };

    State initial;
    initial.meetings = {row("m1"), row("m2")};
    auto store = makeStore(initial);
    // Each session gets a new generation number, and the results of its effects carry that number
    // back, so they can be matched with the session that asked.
    store->send(SyncAuthenticated{}, [](State& s) {
        s.syncGeneration = 1;
        s.isSyncSessionActive = true;
    });
    store->receive(SyncUserLoaded{1, "u1", std::nullopt}, [](State& s) {
        s.syncUserID = QString("u1");
        s.isSyncActive = true;
    });
    // The created meeting does not appear yet. The change only schedules a request for its detail,
    // so nothing but the cursor moves.
    store->receive(SyncBackfillLoaded{1, first}, [](State& s) { s.syncCursor = QString("c1"); });
    const auto streamFailure = MeetingListLoadError::api(streamError);
    store->receive(SyncStreamFailed{1, streamFailure}, [](State& s) {
        s.isSyncActive = false;
        s.syncFailureCount = 1;
    });
    // A page that loads resets the failure count, although the stream has just failed. The
    // deletion takes effect at once and removes "m1" without a request.
    store->receive(SyncBackfillLoaded{1, second}, [](State& s) {
        s.syncCursor = QString("c2");
        s.syncFailureCount = 0;
        s.meetings = {row("m2")};
    });
    EXPECT_TRUE(wasLogged("meetings.sync.change.skipped")) << "the \"..\" id never reaches a request";
    // The detail of a changed meeting is requested only after a short wait, so no time has to pass
    // for the pages but some for this.
    clock.advance(350ms);
    // An unknown meeting is placed at the front of the list; the remaining row keeps its place.
    store->receive(SyncedMeetingDetailLoaded{1, MeetingID("m5"), fresh}, [&](State& s) {
        s.meetings.insert(s.meetings.begin(),
                          MeetingListItem{fresh.id, fresh.importID, fresh.title, fresh.status, std::nullopt, std::nullopt});
        s.rowTextExportAvailability[fresh.id] = {};
    });
    // The cursor is stored after each page, under namespace and user, so a later session could go
    // on from the last page instead of starting over.
    EXPECT_EQ(stored, (std::vector<QString>{"dev|u1|c1", "dev|u1|c2"}));

    // From here on every attempt fails: the third failure brings one recovery load.
    backfillFails = true;
    const auto backfillFailure = MeetingListLoadError::api(backfillError);
    // Brings the clock past the pause that follows the broken stream. One reconnect then opens the
    // stream and repeats the backfill.
    clock.advance(3s);
    store->receive(SyncReconnectRequested{1}, [](State& s) { s.isSyncActive = true; });
    // A round now yields two failures, backfill and stream, and both add to one count: 1 and 2 in
    // this round, 3 and 4 in the next.
    store->receive(SyncBackfillFailed{1, backfillFailure}, [](State& s) { s.syncFailureCount = 1; });
    store->receive(SyncStreamFailed{1, streamFailure}, [](State& s) {
        s.isSyncActive = false;
        s.syncFailureCount = 2;
    });
    clock.advance(3s);
    store->receive(SyncReconnectRequested{1}, [](State& s) { s.isSyncActive = true; });
    // Reaching 3 starts a load of the whole list in place of single changes, and the generation is
    // noted so its answer can be recognized.
    store->receive(SyncBackfillFailed{1, backfillFailure}, [](State& s) {
        s.syncFailureCount = 3;
        s.isLoading = true;
        s.syncRecoveryListGeneration = 1;
    });
    // The fourth failure raises the count but starts no second recovery load while one is under
    // way.
    store->receive(SyncStreamFailed{1, streamFailure}, [](State& s) {
        s.isSyncActive = false;
        s.syncFailureCount = 4;
    });
    // The recovered list replaces everything, including the meeting that had come in through a
    // change. Clearing the noted generation closes the recovery.
    store->receive(SyncMeetingsLoaded{1, {row("m9")}}, [](State& s) {
        s.syncRecoveryListGeneration.reset();
        s.meetings = {row("m9")};
        s.isLoading = false;
        s.hasLoaded = true;
        s.rowTextExportAvailability.clear();
    });

    // The end of the session drops what its effects would still deliver.
    store->send(SessionEnded{}, [](State& s) {
        // Everything returns to its initial value, except that the generation moves on to 2.
        // Starting again at 0 would let a later session reuse number 1 and accept old results.
        s = State{};
        s.syncGeneration = 2;
    });
    // This change belongs to generation 1 and no longer matches, so it must neither alter the
    // state nor request the meeting.
    store->send(SyncChangeReceived{1, created});
    // Long enough for the reconnect that the last stream failure had scheduled. It must have been
    // dropped with the session, or its action would arrive here unreceived.
    clock.advance(10s);
    store->settle();
}

} // namespace listflow
} // namespace
} // namespace sorvel::meetings
