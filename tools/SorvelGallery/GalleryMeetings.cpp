/*
 * Runs the meetings pages against a real HTTP round trip instead of canned state. The constructor
 * loads sample meetings into the server double, puts a loopback listener before it and builds the
 * list store with an API client aimed at that listener's port. What a page asks for therefore
 * travels from the store through the client to the double and back, and arrives only while the
 * event loop runs. prepare() then drives that one store, shared by all pages, into the state a
 * page shows.
 */
#include "GalleryMeetings.h"

#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/AuthRefreshHandler.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelMeetings/APIClientMeetingBackend.h"
#include "SorvelRecorder/RecordingFileDeletionService.h"

#include <QDateTime>

namespace {

using nlohmann::json;
namespace M = sorvel::meetings;

// Answers each 401 with the token the client started with, so no sign-in is ever needed.
class FixedRefresh final : public sorvel::api::AuthRefreshHandler {
public:
    QCoro::Task<QString> refreshAfterUnauthorized() override { co_return QStringLiteral("gallery"); }
};

// Sample dates are relative to now, so the list looks the same age on any day. At 12:00 UTC,
// hoursAgo(3) gives that day's 09:00:00 with a trailing Z.
std::string hoursAgo(int hours) {
    return QDateTime::currentDateTimeUtc().addSecs(-3600 * hours).toString(Qt::ISODate).toStdString();
}

// The state the double is restored from. Identifiers tie its parts together: job imp-7 names
// meeting m1 and graph g1, and m1 names imp-7 in turn, so change them together.
json sample() {
    const json job = {{"id", "imp-7"},          {"status", "extracted"}, {"graph_id", "g1"},
                      {"meeting_id", "m1"},     {"entities_found", 12},  {"edges_found", 30},
                      {"completed_at", hoursAgo(3)}};
    const json meetings = {
        {"m1",
         {{"id", "m1"},
          {"import_id", "imp-7"},
          {"title", "Планёрка отдела продаж"},
          {"meeting_status", "needs_review"},
          {"created_at", hoursAgo(3)},
          {"speaker_review_required", true},
          {"transcript", "Speaker 1 · 0:04\nДоброе утро, начнём с отчёта.\n\nSpeaker 2 · 0:19\nПродажи выросли."
                         "\n\nSpeaker 1 · 0:41\nТогда отчёт к пятнице."},
          {"summary", "Продажи выросли; отчёт к пятнице.\n\nЗадачи\n- Собрать отчёт к пятнице\n- Позвонить клиенту"},
          {"import", job}}},
        {"m2",
         {{"id", "m2"},
          {"title", "Созвон с клиентом о сроках поставки"},
          {"meeting_status", "transcribing"},
          {"created_at", hoursAgo(1)}}},
        {"m3",
         {{"id", "m3"},
          {"import_id", "imp-5"},
          {"title", "Разбор квартала"},
          {"meeting_status", "done"},
          {"created_at", hoursAgo(50)},
          {"transcript", "Итоги квартала обсудили."}}},
        {"m4",
         {{"id", "m4"}, {"title", "Старый созвон"}, {"meeting_status", "cancelled"}, {"created_at", hoursAgo(400)}}}};
    // In nlohmann's brace lists, pairs that start with a string become an object and anything else
    // an array: meetings is keyed by id, while graphs is a list.
    return {{"serial", 1},
            {"jobs", {{"imp-7", job}}},
            {"job_by_key", json::object()},
            {"meetings", meetings},
            {"graphs",
             {{{"id", "g1"}, {"title", "Работа и планы"}, {"color", "accent2"}},
              {{"id", "g2"}, {"title", "Личное"}, {"color", "accent3"}}}}};
}

} // namespace

GalleryMeetings::GalleryMeetings() {
    // Restored before the listener opens, so no request can meet an empty double.
    m_meetings.restore(sample());
    sorvel::doubles::HttpServerEvents events;
    // The double knows its routes below /api, so the seven characters of /v4/api are exchanged for
    // that: /v4/api/meetings becomes /api/meetings. A route it does not know gives nullopt and so
    // a 404.
    events.answer = [this](const sorvel::doubles::HttpRequest& request) {
        const QByteArray below = "/api" + request.path().mid(QByteArray("/v4/api").size());
        return m_meetings.answer(request, below).value_or(sorvel::doubles::HttpResponse::empty(404));
    };
    m_listener = std::make_unique<sorvel::doubles::HttpListener>(std::move(events));
    // Port 0 lets the system pick a free one; the base address below can be formed only after this
    // call.
    m_listener->listenOnLoopback(0);
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/v4/api").arg(m_listener->serverPort()));
    const sorvel::api::APIClient client(
        {base}, std::make_shared<sorvel::api::NetworkAPITransport>(),
        std::make_shared<sorvel::api::InMemoryAccessTokenStore>(QStringLiteral("gallery")),
        std::make_shared<FixedRefresh>(), {}, sorvel::diagnostics::DiagnosticsClient::noop());
    M::MeetingListFeature feature(
        M::MeetingBackendClient::over(std::make_shared<M::APIClientMeetingBackend>(client)),
        M::MeetingSyncClient::disabled(),
        M::MeetingLocalRecordingFileClient::live(
            sorvel::recorder::RecordingFileDeletionService(sorvel::recorder::RecordingFileRegistry())),
        M::MeetingVaultClient::disabled(),
        M::MeetingTextExportClient::live(
            [this](QString name, std::stop_token stop) { return chooseDestination(std::move(name), std::move(stop)); }),
        sorvel::diagnostics::DiagnosticsClient::noop());
    // The object gets a plain pointer to the store, so the store is made first and must outlive
    // it.
    m_store = std::make_unique<M::MeetingListStore>(std::move(feature));
    m_object = std::make_unique<M::MeetingListStoreObject>(m_store.get());
}

// Releases the object before the store it points to, while the listener, the double and the save
// dialog that the closures use still exist.
GalleryMeetings::~GalleryMeetings() {
    m_object.reset();
    m_store.reset();
}

void GalleryMeetings::askWhereToSaveOver(QQmlEngine* engine, QWindow* window) {
    m_saveDialog = std::make_unique<sorvel::platform::SaveDialogPresenter>(engine, window);
}

// Without a presenter it returns nullopt, which stands for a cancelled dialog. Name and stop token
// are taken by value, so they live in the coroutine's frame while the dialog is open.
QCoro::Task<std::optional<QString>> GalleryMeetings::chooseDestination(QString name, std::stop_token stop) const {
    if (!m_saveDialog) co_return std::nullopt;
    auto choosing = m_saveDialog->chooseDestination(name, {sorvel::platform::SaveDialogPresenter::textFilter}, stop);
    co_return co_await std::move(choosing);
}

void GalleryMeetings::prepare(const QString& page) {
    // A save dialog of the previous page closes with its export.
    m_object->textExportViewDisappeared();
    // The tasks tab belongs to an open meeting, so m1 is tapped for that page too before the tab
    // is chosen; its summary holds the sample tasks.
    if (page == QLatin1String("meetingsDetail") || page == QLatin1String("meetingsTasks"))
        m_object->meetingTapped(QStringLiteral("m1"));
    if (page == QLatin1String("meetingsTasks"))
        m_object->send(M::MeetingListActions::DetailTabSelected{M::MeetingDetailTab::tasks});
    if (page == QLatin1String("meetingsDelete")) m_object->deleteMenuTapped();
    if (page == QLatin1String("meetingsExport")) m_object->rowTextExportTapped(QStringLiteral("m1"), QStringLiteral("transcript"));
}
