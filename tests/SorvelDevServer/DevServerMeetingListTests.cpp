// The meetings list feature on a real store against the real development server, with the live
// clients: the list, a meeting opened, a speaker renamed and the meeting finalized, its note
// written once into today's meetings folder, and a meeting made on the server arriving by sync.
#include "DevServerTest.h"
#include "SorvelAPI/APIClientSyncBackend.h"
#include "SorvelAPI/AuthEndpoints.h"
#include "SorvelMeetings/APIClientMeetingBackend.h"
#include "SorvelMeetings/MeetingListFeature.h"
#include "SorvelMeetings/Store/Store.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultLocationStore.h"
#include "support/RunTask.h"

#include <QDir>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using namespace meetings;
using namespace meetings::MeetingListActions;

// Signs up an account and holds what the feature needs: the meeting backend over the live client,
// a sync client made on demand, and a note writer kept inside the test's home.
class DevServerMeetingListTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        signUpThrough(*wiring, QStringLiteral("vera@example.ru"));
        backend = MeetingBackendClient::over(std::make_shared<APIClientMeetingBackend>(wiring->client));
    }

    // A meeting made as the recording flow makes one: a draft, then its import.
    MeetingID importMeeting(const QString& key, const QString& title) {
        const MeetingDraftRequest draft{key, title, QStringLiteral("2026-03-05T10:00:00Z"), {}, {}, {},
                                        MeetingDraftRequest::recordingSource, MeetingDraftMetadata{{}, "large-v3"}};
        const MeetingDraftResponse drafted = api::test::await(backend.createDraft(draft));
        MeetingImportRequest imported;
        // The import has to carry the id the draft was given; that id is what joins the two
        // requests into one meeting.
        imported.importID = drafted.importID();
        imported.title = title;
        imported.transcript = QStringLiteral("Собеседник 1 · 0:00\nДоговорились о сроках.");
        // The segment refers to its speaker by "s1", so the list below must define the same id.
        // The test later renames the speaker through it.
        imported.segments = {{0, 2.5, QStringLiteral("Договорились о сроках."), QStringLiteral("s1")}};
        imported.speakers = std::vector<MeetingSpeakerImportDTO>{{"s1", "Собеседник 1", std::nullopt}};
        imported.metadata = {MeetingImportMetadata::localTranscriptionSource, QStringLiteral("large-v3"), 5200};
        const MeetingImportResponse answer = api::test::await(backend.importMeeting(imported));
        return *answer.meetingID();
    }

    // Builds the sync from the same account as the backend: the requests and the event stream
    // share the wiring's tokens.
    MeetingSyncClient liveSync() {
        const api::APIEnvironment environment{server.baseURL()};
        auto syncBackend = std::make_shared<api::APIClientSyncBackend>(
            wiring->client,
            api::SSEClient(environment, wiring->accessTokens, std::make_shared<api::AuthService>(wiring->auth),
                           diagnostics::DiagnosticsClient::noop()),
            &api::APIJSONCoding::makeDecoder);
        // The cursor lives in a file of its own under the test's home, so a sync starts with no
        // position left by another test.
        const QString defaults = home.path() + QStringLiteral("/meeting-sync.json");
        // Both callbacks capture by value, because the sync may call them long after this function
        // has returned.
        return MeetingSyncClient::live(
            syncBackend,
            [client = wiring->client]() { return client.send(api::AuthEndpoints::me(api::AuthEndpointPaths::djangoIdentityDefaults())); },
            QStringLiteral("dev"),
            MeetingSyncCursorStore::live([defaults] { return std::make_unique<QSettings>(defaults, UserDefaults::format()); }));
    }

    std::optional<AccountWiring> wiring;
    MeetingBackendClient backend;
    // Members are initialised in the order they are declared, and the writer reads this path, so
    // it must stay above the writer.
    const QString notesRoot = home.path() + QStringLiteral("/Notes");
    std::shared_ptr<vault::VaultNoteWriter> writer = std::make_shared<vault::VaultNoteWriter>(
        vault::VaultLocationStore::fixed(notesRoot), vault::VaultWriteLedger::inMemory());
};

TEST_F(DevServerMeetingListTest, ListOpenRenameFinalizeTheNoteOnceAndAServerChangeBySync) {
    const MeetingID first = importMeeting(QStringLiteral("desktop-list-1"), QStringLiteral("Планёрка"));
    // The feature and the direct write further down go through this one writer and its ledger,
    // which is how the second write is recognised as a repeat.
    const MeetingVaultClient vault = MeetingVaultClient::live(writer);
    // The client for local recordings answers that there is no file: this meeting was imported and
    // has no audio here.
    store::Store<MeetingListFeature> store(MeetingListFeature(
        backend, liveSync(), MeetingLocalRecordingFileClient([](QString) -> QCoro::Task<recorder::RecordingFileDeleteResult> {
            co_return recorder::RecordingFileDeleteResult::fileNotFound;
        }),
        vault, MeetingTextExportClient{}, diagnostics::DiagnosticsClient::noop()));
    // A reference, not a copy: the waits below watch the store's state change through it.
    const auto& state = store.state();

    store.send(ViewAppeared{});
    ASSERT_TRUE(waitUntil([&] { return state.hasLoaded; })) << server.console().toStdString();
    ASSERT_FALSE(state.loadError);
    ASSERT_EQ(state.meetings.size(), 1u);
    EXPECT_EQ(state.meetings[0].id, first);

    store.send(MeetingTapped{first});
    // The meeting and its list of graphs are waited for together, so that neither is still loading
    // when the editing starts.
    ASSERT_TRUE(waitUntil([&] { return state.detail && !state.areGraphsLoading; }));
    EXPECT_EQ(state.detail->title, QStringLiteral("Планёрка"));

    store.send(SpeakerRenamed{QStringLiteral("s1"), QStringLiteral("Вера")});
    // The set empties whether the rename was saved or refused, so the error is checked next.
    ASSERT_TRUE(waitUntil([&] { return state.savingSpeakerRenameIDs.isEmpty(); }));
    ASSERT_FALSE(state.speakerRenameError) << state.speakerRenameError->errorDescription().toStdString();
    // Asked from the server directly, since the state could show the new name without its having
    // been saved.
    EXPECT_EQ(api::test::await(backend.meetingDetail(first)).speakers.front().name, QStringLiteral("Вера"))
        << "the name reached the server";

    store.send(DetailTitleChanged{QStringLiteral("Планёрка команды")});
    store.send(FinalizeMeetingTapped{});
    // This wait depends on send() raising the flag before it returns; were it raised later, the
    // wait would end at once.
    ASSERT_TRUE(waitUntil([&] { return !state.isFinalizingMeeting; }));
    ASSERT_FALSE(state.finalizeMeetingError) << state.finalizeMeetingError->errorDescription().toStdString();
    EXPECT_EQ(state.detail->title, QStringLiteral("Планёрка команды"));

    // The note: once, in today's folder; a second write of the same meeting does nothing.
    const QString today = notesRoot + QStringLiteral("/Meetings/") + QDate::currentDate().toString(Qt::ISODate);
    // Finalizing may be over before the note is on disk, so the file is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return QDir(today).entryList(QDir::Files).size() == 1; })) << today.toStdString();
    EXPECT_FALSE(state.vaultNoteError);
    EXPECT_EQ(api::test::await(vault.writeNote(*state.detail)).kind, vault::VaultWriteOutcome::Kind::skippedAlreadyWritten);
    EXPECT_EQ(QDir(today).entryList(QDir::Files).size(), 1);

    // A meeting made elsewhere on the server comes in through the change feed.
    store.send(SyncAuthenticated{});
    // The second meeting is made only once the sync is active and holds a cursor, so that it has
    // to arrive as a change.
    ASSERT_TRUE(waitUntil([&] { return state.isSyncActive && state.syncCursor; })) << server.console().toStdString();
    const MeetingID second = importMeeting(QStringLiteral("desktop-list-2"), QStringLiteral("Созвон"));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(state.meetings.begin(), state.meetings.end(), [&](const auto& row) { return row.id == second; });
    })) << server.console().toStdString();
    EXPECT_EQ(state.meetings.front().title, QStringLiteral("Созвон")) << "a new meeting goes first";
    // The session is ended while the store and the server are still alive.
    store.send(SessionEnded{});
}

} // namespace
} // namespace sorvel::test
