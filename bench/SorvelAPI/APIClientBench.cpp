// Requests per second of APIClient::send for a small JSON answer from the loopback server, with
// one and 16 callers on one thread, beside a bare QNetworkAccessManager GET doing the same work.
// The ratio of the two is the client's overhead.

#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelAPI/ThreadNetworkManager.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <qcoro/qcoronetworkreply.h>

namespace {

using namespace sorvel::api;
using sorvel::test::HttpResponse;
using sorvel::test::LoopbackHttpServer;

constexpr int requestsPerIteration = 64;
const QByteArray answer = R"({"id":"3F2A","count":7,"title":"Планёрка"})";

struct Record {
    QString id;
    int count = 0;
    QString title;
};

void from_json(const nlohmann::json& json, Record& record) {
    record.id = sorvel::json::field<QString>(json, "id");
    record.count = sorvel::json::field<int>(json, "count");
    record.title = sorvel::json::field<QString>(json, "title");
}

LoopbackHttpServer& startedServer() {
    // Lives for the whole run; never destroyed, so its thread outlives every benchmark.
    static LoopbackHttpServer* instance = [] {
        auto* server = new LoopbackHttpServer;
        server->setHandler([](const sorvel::test::HttpRequest&) { return HttpResponse::json(answer); });
        return server;
    }();
    return *instance;
}

// The callers share the remaining count; the last to finish ends the loop.
struct Batch {
    int remaining = requestsPerIteration;
    int running = 0;
    long failures = 0;
    QEventLoop loop;
};

QCoro::Task<> clientCaller(const APIClient& client, Batch& batch) {
    const APIEndpoint<Record> endpoint(HTTPMethod::get, QStringLiteral("/api/meetings/3F2A"), {}, {},
                                       std::nullopt, APIAuthRequirement::bearer(false), std::nullopt);
    while (batch.remaining > 0) {
        --batch.remaining;
        try {
            auto sending = client.send(endpoint);
            const Record record = co_await sending;
            benchmark::DoNotOptimize(record.count);
        } catch (const std::exception&) {
            ++batch.failures;
        }
    }
    if (--batch.running == 0) batch.loop.quit();
}

QCoro::Task<> bareCaller(QNetworkAccessManager& manager, const QUrl& url, Batch& batch) {
    while (batch.remaining > 0) {
        --batch.remaining;
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Authorization", "Bearer token");
        QNetworkReply* reply = manager.get(request);
        co_await reply;
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError) ++batch.failures;
        benchmark::DoNotOptimize(body.size());
        reply->deleteLater();
    }
    if (--batch.running == 0) batch.loop.quit();
}

template <typename StartCaller>
void runBatches(benchmark::State& state, StartCaller start) {
    long failures = 0;
    for (auto _ : state) {
        Batch batch;
        batch.running = static_cast<int>(state.range(0));
        for (int i = 0; i < state.range(0); ++i)
            start(batch);
        if (batch.running > 0) batch.loop.exec();
        failures += batch.failures;
    }
    state.SetItemsProcessed(state.iterations() * requestsPerIteration);
    state.counters["failures"] = static_cast<double>(failures);
}

void BM_APIClientSend(benchmark::State& state) {
    const APIClient client(APIEnvironment{startedServer().url(QStringLiteral("/v4/api"))},
                           std::make_shared<NetworkAPITransport>(),
                           std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("token")), nullptr, {},
                           sorvel::diagnostics::DiagnosticsClient::noop());
    runBatches(state, [&](Batch& batch) { clientCaller(client, batch); });
}

void BM_BareNetworkManagerGet(benchmark::State& state) {
    QNetworkAccessManager& manager = threadNetworkManager();
    const QUrl url = startedServer().url(QStringLiteral("/v4/api/meetings/3F2A"));
    runBatches(state, [&](Batch& batch) { bareCaller(manager, url, batch); });
}

BENCHMARK(BM_APIClientSend)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareNetworkManagerGet)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
