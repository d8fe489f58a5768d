#include "MeetingsViewsWorld.h"

#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/AuthRefreshHandler.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelMeetings/APIClientMeetingBackend.h"
#include "SorvelRecorder/RecordingFileDeletionService.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

namespace sorvel::meetings {

namespace {

using nlohmann::json;

class FixedRefresh final : public api::AuthRefreshHandler {
public:
    QCoro::Task<QString> refreshAfterUnauthorized() override { co_return QStringLiteral("fresh"); }
};

// Four meetings: one awaiting review with its import job, one in memory, one still processing
// (the newest) and one archived; two graphs.
json fixture() {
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
                        {"transcript", "Договорились о сроках."}};
    const json processing = {{"id", "m3"},
                             {"title", "Интервью с дизайнером"},
                             {"meeting_status", "transcribing"},
                             {"created_at", "2026-03-05T10:00:00Z"}};
    const json archived = {{"id", "m4"},
                           {"title", "Старый разбор"},
                           {"meeting_status", "cancelled"},
                           {"created_at", "2026-02-01T10:00:00Z"}};
    return {{"serial", 1},
            {"jobs", {{"imp-1", review["import"]}}},
            {"job_by_key", json::object()},
            {"meetings", {{"m1", review}, {"m2", saved}, {"m3", processing}, {"m4", archived}}},
            {"graphs",
             {{{"id", "g1"}, {"title", "Работа и планы"}, {"color", "accent2"}},
              {{"id", "g2"}, {"title", "Личное"}, {"color", "accent3"}}}}};
}

QCoro::Task<std::optional<QString>> chosen(QString path) {
    co_return path;
}

test::HttpResponse failure(int status) {
    return test::HttpResponse::json(R"({"detail":"Сервер не ответил."})", status);
}

} // namespace

MeetingsViewsWorld::MeetingsViewsWorld() {
    m_server.setHandler([this](const test::HttpRequest& request) { return answer(request); });
    restart();
}

MeetingsViewsWorld::~MeetingsViewsWorld() {
    m_holdFinalize = false;
    m_object.reset();
    m_store.reset();
}

test::HttpResponse MeetingsViewsWorld::answer(const test::HttpRequest& request) {
    if (request.header("Authorization") != QByteArray("Bearer fresh"))
        return test::HttpResponse::json(R"({"detail":"Authentication credentials were not provided."})", 401);
    if (request.method == "DELETE" && m_failDeletes) return failure(m_failDeletes);
    if (request.method == "GET" && request.path() == "/v4/api/meetings" && m_failList) return failure(m_failList);
    if (request.path().endsWith("/finalize")) {
        while (m_holdFinalize) QThread::msleep(10);
        if (m_failFinalize) return failure(m_failFinalize);
    }
    // The client folds "/api/…" into the base's own "api" segment.
    const QByteArray below = "/api" + request.path().mid(QByteArray("/v4/api").size());
    return m_meetings.answer(request, below).value_or(test::HttpResponse::empty(404));
}

void MeetingsViewsWorld::restart() {
    m_object.reset();
    m_store.reset();
    m_failDeletes = 0;
    m_failFinalize = 0;
    m_failList = 0;
    m_holdFinalize = false;
    m_exported.clear();
    m_meetings.restore(fixture());
    m_requestBase = m_server.requestCount();

    const api::APIClient client({m_server.url(QStringLiteral("/v4/api"))},
                                std::make_shared<api::NetworkAPITransport>(),
                                std::make_shared<api::InMemoryAccessTokenStore>(QStringLiteral("fresh")),
                                std::make_shared<FixedRefresh>(), {}, diagnostics::DiagnosticsClient::noop());
    const QString folder = m_folder.path();
    auto chooser = [this, folder](QString filename, std::stop_token) {
        m_exported = folder + QLatin1Char('/') + filename;
        return chosen(m_exported);
    };
    MeetingListFeature feature(
        MeetingBackendClient::over(std::make_shared<APIClientMeetingBackend>(client)), MeetingSyncClient::disabled(),
        MeetingLocalRecordingFileClient::live(recorder::RecordingFileDeletionService(
            recorder::RecordingFileRegistry(folder + QStringLiteral("/Recordings")))),
        MeetingVaultClient::disabled(), MeetingTextExportClient::live(chooser),
        diagnostics::DiagnosticsClient::noop());
    m_store = std::make_unique<MeetingListStore>(std::move(feature));
    m_object = std::make_unique<MeetingListStoreObject>(m_store.get());
    Q_EMIT restarted();
}

QStringList MeetingsViewsWorld::requests() const {
    QStringList list;
    const auto all = m_server.requests();
    for (qsizetype i = m_requestBase; i < all.size(); ++i)
        list.append(QString::fromUtf8(all[i].method + ' ' + all[i].path()));
    return list;
}

QString MeetingsViewsWorld::readExported() const {
    QFile file(m_exported);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QString MeetingsViewsWorld::clipboardText() const {
    return QGuiApplication::clipboard()->text();
}

void MeetingsViewsWorld::setClipboardText(const QString& text) const {
    QGuiApplication::clipboard()->setText(text);
}

} // namespace sorvel::meetings
