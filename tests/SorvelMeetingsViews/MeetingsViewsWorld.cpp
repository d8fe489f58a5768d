/*
 * Runs a loopback HTTP server over a meetings double and builds a list store and a recording store
 * that reach it through one API client. A request enters answer, which checks the bearer token,
 * applies the failure and hold switches a test has set, and then hands the path to the double.
 * restart returns the double to the fixture, clears the switches and rebuilds both stores; the
 * constructor goes through it as well. Each store object is built on a raw pointer to its store,
 * so the object must be destroyed first.
 */
#include "MeetingsViewsWorld.h"

#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/AuthRefreshHandler.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelMeetings/APIClientMeetingBackend.h"
#include "SorvelMeetings/MeetingTranscriptAudioLocator.h"
#include "SorvelMeetings/Recording/MeetingRecordingPreview.h"
#include "SorvelRecorder/RecordingFileDeletionService.h"
#include "support/SteppedTone.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

namespace sorvel::meetings {

namespace {

using nlohmann::json;

// Hands out the same token the store starts with and the server expects, so a refresh after a 401
// leads back to an accepted request.
class FixedRefresh final : public api::AuthRefreshHandler {
public:
    QCoro::Task<QString> refreshAfterUnauthorized() override { co_return QStringLiteral("fresh"); }
};

// Four meetings: one awaiting review with its import job, one in memory, one still processing
// (the newest) and one archived; two graphs.
json fixture() {
    // The import job is nested here and copied into "jobs" below, so the meeting and its job agree
    // on id, graph and status.
    const json review = {
        {"id", "m1"},
        {"import_id", "imp-1"},
        {"title", "Планёрка отдела продаж"},
        {"meeting_status", "needs_review"},
        {"created_at", "2026-03-04T10:00:00Z"},
        {"speaker_review_required", true},
        {"transcript", "Speaker 1 · 0:05\nПривет всем\n\nSpeaker 2 · 0:12\nНачнём с отчёта"},
        {"summary", "Итоги планёрки"},
        {"import", {{"id", "imp-1"}, {"status", "extracted"}, {"graph_id", "g1"}, {"meeting_id", "m1"}}}};
    const json saved = {{"id", "m2"},
                        {"title", "Созвон с клиентом"},
                        {"meeting_status", "done"},
                        {"created_at", "2026-03-02T10:00:00Z"},
                        {"transcript", "Speaker 1 · 0:03\nДоговорились о сроках."}};
    const json processing = {{"id", "m3"},
                             {"title", "Интервью с дизайнером"},
                             {"meeting_status", "transcribing"},
                             {"created_at", "2026-03-05T10:00:00Z"}};
    const json archived = {{"id", "m4"},
                           {"title", "Старый разбор"},
                           {"meeting_status", "cancelled"},
                           {"created_at", "2026-02-01T10:00:00Z"}};
    // The nested braces decide the JSON type: a list of pairs that start with a string becomes an
    // object, as in "meetings", while "graphs" holds two objects and becomes an array.
    // json::object() is spelled out because a default json value is null.
    return {{"serial", 1},
            {"jobs", {{"imp-1", review["import"]}}},
            {"job_by_key", json::object()},
            {"meetings", {{"m1", review}, {"m2", saved}, {"m3", processing}, {"m4", archived}}},
            {"graphs",
             {{{"id", "g1"}, {"title", "Работа и планы"}, {"color", "accent2"}},
              {{"id", "g2"}, {"title", "Личное"}, {"color", "accent3"}}}}};
}

// Takes the path by value, so the coroutine frame owns its copy and does not depend on the
// chooser's locals.
QCoro::Task<std::optional<QString>> chosen(QString path) {
    co_return path;
}

// The id is fixed, so the mixed audio path built in restart ends in s-views.m4a for every run. The
// start lies 60 seconds back, so a run already has a minute behind it.
recorder::RecordingSessionMetadata session(recorder::RecordingSessionState::Name state) {
    recorder::RecordingSessionMetadata metadata;
    metadata.id = recorder::RecordingSessionID{QStringLiteral("s-views")};
    metadata.state = state;
    metadata.startedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    return metadata;
}

QCoro::Task<recorder::RecordingSessionMetadata> recorderAnswer(recorder::RecordingSessionState::Name state) {
    co_return session(state);
}

// Reads the flag through the pointer again after each 20 ms pause, so a release during the wait is
// noticed. The flag must outlive the coroutine. There is no successful outcome: once released, it
// throws.
QCoro::Task<whisper::TranscriptionResult> heldRefusal(const bool* hold) {
    while (*hold) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
        co_await std::move(pause);
    }
    throw MeetingRecordingError::unexpected(QStringLiteral("Модель распознавания не установлена."));
}

MeetingNativeRecorderClient closureRecorder() {
    using Name = recorder::RecordingSessionState::Name;
    // No state is kept between these calls. Pausing without a start still answers paused, and the
    // last closure reports idle even after a start.
    return MeetingNativeRecorderClient([](recorder::RecordingAudioSources) { return recorderAnswer(Name::recording); },
                                       [] { return recorderAnswer(Name::paused); },
                                       [] { return recorderAnswer(Name::recording); },
                                       [] { return recorderAnswer(Name::stopped); },
                                       []() -> QCoro::Task<recorder::RecordingSessionState> { co_return Name::idle; });
}

test::HttpResponse failure(int status) {
    return test::HttpResponse::json(R"({"detail":"Сервер не ответил."})", status);
}

} // namespace

MeetingsViewsWorld::MeetingsViewsWorld() {
    // The handler is in place before restart builds the stores, so their first request already
    // finds it.
    m_server.setHandler([this](const test::HttpRequest& request) { return answer(request); });
    restart();
}

MeetingsViewsWorld::~MeetingsViewsWorld() {
    // A finalize request may still be sleeping in answer, and it leaves that loop once this flag
    // is false. The recording pair is left to member destruction, which runs in reverse order of
    // declaration and so also takes the object before its store.
    m_holdFinalize = false;
    m_object.reset();
    m_store.reset();
}

test::HttpResponse MeetingsViewsWorld::answer(const test::HttpRequest& request) {
    // The check comes before the failure switches, so a request without the right token gets 401
    // even while a failure is set.
    if (request.header("Authorization") != QByteArray("Bearer fresh"))
        return test::HttpResponse::json(R"({"detail":"Authentication credentials were not provided."})", 401);
    // These switches answer before the double is asked, so its data stays as it was: after
    // failDeletes(500), deleting m2 returns 500 and m2 is still there.
    if (request.method == "DELETE" && m_failDeletes) return failure(m_failDeletes);
    if (request.method == "PATCH" && m_failPatches) return failure(m_failPatches);
    // The path must match exactly, so loading a single meeting still works while the list fails.
    if (request.method == "GET" && request.path() == "/v4/api/meetings" && m_failList) return failure(m_failList);
    // The wait blocks the thread that runs the handler until the flag drops. The failure status is
    // read after the wait, so a test can choose it while the answer is held.
    if (request.path().endsWith("/finalize")) {
        while (m_holdFinalize) QThread::msleep(10);
        if (m_failFinalize) return failure(m_failFinalize);
    }
    // The client folds "/api/…" into the base's own "api" segment.
    const QByteArray below = "/api" + request.path().mid(QByteArray("/v4/api").size());
    // "/v4/api/meetings/m1" loses its first 7 characters and reaches the double as
    // "/api/meetings/m1". Where the double gives no answer, the client gets 404.
    return m_meetings.answer(request, below).value_or(test::HttpResponse::empty(404));
}

void MeetingsViewsWorld::restart() {
    // Until the new objects are built further down, listStore and recordingStore return null.
    m_recordingObject.reset();
    m_recording.reset();
    m_object.reset();
    m_store.reset();
    m_holdTranscription = false;
    m_readinessLoads = 0;
    m_failDeletes = 0;
    m_failFinalize = 0;
    m_failList = 0;
    m_failPatches = 0;
    // Also releases a finalize request still held from the case before.
    m_holdFinalize = false;
    m_exported.clear();
    // No recording from an earlier case stays known to the player.
    QDir(recorder::RecordingFileRegistry().rootDirectoryURL()).removeRecursively();
    m_meetings.restore(fixture());
    // The server's request log is not cleared, so its length is kept as the starting point: with
    // 12 requests logged, requests() begins at index 12. It is taken before the new stores exist,
    // so their own requests count.
    m_requestBase = m_server.requestCount();

    // The token store already holds the accepted token, so the first request passes without a
    // refresh.
    const api::APIClient client({m_server.url(QStringLiteral("/v4/api"))},
                                std::make_shared<api::NetworkAPITransport>(),
                                std::make_shared<api::InMemoryAccessTokenStore>(QStringLiteral("fresh")),
                                std::make_shared<FixedRefresh>(), {}, diagnostics::DiagnosticsClient::noop());
    const QString folder = m_folder.path();
    // The path is noted when the chooser is asked, not when the file is written, so exportedFile
    // can name a file that does not exist yet.
    auto chooser = [this, folder](QString filename, std::stop_token) {
        m_exported = folder + QLatin1Char('/') + filename;
        return chosen(m_exported);
    };
    // Deletion works on a registry under the test folder, while giveRecording writes to the
    // default registry root.
    MeetingListFeature feature(
        MeetingBackendClient::over(std::make_shared<APIClientMeetingBackend>(client)), MeetingSyncClient::disabled(),
        MeetingLocalRecordingFileClient::live(recorder::RecordingFileDeletionService(
            recorder::RecordingFileRegistry(folder + QStringLiteral("/Recordings")))),
        MeetingVaultClient::disabled(), MeetingTextExportClient::live(chooser),
        diagnostics::DiagnosticsClient::noop());
    m_store = std::make_unique<MeetingListStore>(std::move(feature));
    m_object = std::make_unique<MeetingListStoreObject>(m_store.get());

    // The preview feature supplies the defaults; the fields replaced below must be set before it
    // is moved into the store.
    MeetingRecordingFeature recording = MeetingRecordingPreview::feature(closureRecorder());
    recording.backend = MeetingBackendClient::over(std::make_shared<APIClientMeetingBackend>(client));
    // Gives a path only; no file is created here.
    recording.files.mixedAudioFileURL = [folder](const recorder::RecordingSessionMetadata& s) {
        return folder + QStringLiteral("/") + s.id.rawValue + QStringLiteral(".m4a");
    };
    recording.transcriber = MeetingLocalTranscriberClient([this](QString) { return heldRefusal(&m_holdTranscription); });
    // The init-capture takes the previous callback before the assignment replaces it, so the
    // wrapper counts the call and forwards it instead of calling itself.
    recording.transcriptionRuntime.readiness = [this, inner = recording.transcriptionRuntime.readiness] {
        ++m_readinessLoads;
        return inner();
    };
    MeetingRecordingFeature::State initial;
    initial.runtimeReadiness = MeetingRecordingPreview::readyRuntime();
    m_recording = std::make_unique<MeetingRecordingStore>(std::move(recording), initial);
    m_recordingObject = std::make_unique<MeetingRecordingStoreObject>(m_recording.get());
    // Emitted last, so whoever rereads the properties gets the new objects.
    Q_EMIT restarted();
}

QStringList MeetingsViewsWorld::requests() const {
    QStringList list;
    const auto all = m_server.requests();
    // Walks a copy of the log, so requests that arrive meanwhile do not disturb the loop.
    for (qsizetype i = m_requestBase; i < all.size(); ++i)
        list.append(QString::fromUtf8(all[i].method + ' ' + all[i].path()));
    return list;
}

void MeetingsViewsWorld::giveRecording(const QString& importID) const {
    // The default registry has the root that restart removes, so a recording given here lasts
    // until the next restart.
    const recorder::RecordingFileRegistry registry;
    const recorder::RecordingSessionID session{QStringLiteral("session-") + importID};
    const auto metadata = recorder::RecordingFileRegistry::metadata(
        session, recorder::RecordingSessionState::Name::stopped, QDateTime::currentDateTimeUtc());
    registry.writeMetadata(metadata);
    const std::optional<QString> mixed = registry.trackURL(recorder::RecordingTrackKind::mixed, metadata);
    if (!mixed) return;
    QDir().mkpath(QFileInfo(*mixed).path());
    test::SteppedTone{.seconds = 40}.write(*mixed);
    // Remembered last, once metadata and tone are written, so the locator is not pointed at a
    // track still to come. For imp-1 the session is session-imp-1.
    MeetingTranscriptAudioLocator::live(registry).remember(importID, session);
}

// An empty result can mean no export, a file that cannot be opened, or an empty file.
QString MeetingsViewsWorld::readExported() const {
    QFile file(m_exported);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// An unknown id is ignored. The change stays on the server side: nothing here tells the list
// store, which has to load again to see it.
void MeetingsViewsWorld::setMeetingStatus(const QString& id, const QString& status) {
    auto meeting = m_meetings.meeting(id);
    if (!meeting) return;
    (*meeting)["meeting_status"] = status.toStdString();
    m_meetings.putMeeting(*meeting);
}

// Any word other than the three tested here, a misspelt one included, gives the allowed gate.
void MeetingsViewsWorld::setRecordingGate(const QString& gate) {
    const auto value = gate == QLatin1String("blocked")   ? MeetingRecordingSourceQuotaGate::blocked(3, 3)
                       : gate == QLatin1String("loading") ? MeetingRecordingSourceQuotaGate::loading()
                       : gate == QLatin1String("unavailable")
                           ? MeetingRecordingSourceQuotaGate::unavailable(QStringLiteral("Лимит сейчас не прочитать."))
                           : MeetingRecordingSourceQuotaGate::allowed();
    m_recording->send(MeetingRecordingActions::SourceQuotaGateChanged{value});
}

// No notice and an empty notice both read as an empty string.
QString MeetingsViewsWorld::recordingNotice() const {
    return m_recording->state().sourceQuotaNoticeMessage.value_or(QString());
}

void MeetingsViewsWorld::setRecordingTitle(const QString& title) {
    m_recording->send(MeetingRecordingActions::MeetingTitleChanged{title});
}

QString MeetingsViewsWorld::recordingTitle() const { return m_recording->state().meetingTitleInput; }

QString MeetingsViewsWorld::recordingStatus() const {
    return MeetingRecordingStatuses::rawValue(m_recording->state().status);
}

// The result of send is not used here; a test follows the run through recordingStatus.
void MeetingsViewsWorld::startRecording() { m_recording->send(MeetingRecordingActions::Start{}); }
void MeetingsViewsWorld::stopRecording() { m_recording->send(MeetingRecordingActions::Stop{}); }

QString MeetingsViewsWorld::clipboardText() const {
    return QGuiApplication::clipboard()->text();
}

void MeetingsViewsWorld::setClipboardText(const QString& text) const {
    // The clipboard belongs to the whole application and restart does not touch it, so text set in
    // one case is still there in the next.
    QGuiApplication::clipboard()->setText(text);
}

} // namespace sorvel::meetings
