// Events per second through the application's diagnostics client (the live client over a
// 10 MiB / 5-file log, wrapped by the journal mirror), with the callers' redaction of error texts.

#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelDiagnostics/DiagnosticsLogger.h"
#include "SorvelDiagnostics/DiagnosticsRedaction.h"
#include "SorvelProto/Shell/BackendDiagnostics.h"
#include "SorvelProto/Shell/BackendJournalMirror.h"

#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>

namespace {

using namespace sorvel::diagnostics;
namespace Backend = sorvel::proto::Backend;

std::atomic<long> journalLines{0};

const DiagnosticsClient& benchClient() {
    static QTemporaryDir folder;
    static const DiagnosticsClient client =
        Backend::journalMirror(DiagnosticsClient::live(DiagnosticsLogger(
                                   folder.filePath("proto.jsonl"), Backend::diagnosticsMaxFileSizeBytes,
                                   Backend::diagnosticsRetainedFileCount)),
                               [](sorvel::proto::Trace::Kind, const QString&) {
                                   journalLines.fetch_add(1, std::memory_order_relaxed);
                               });
    return client;
}

const QString rawDetail = QStringLiteral(
    "type=Foundation.URLError | domain=NSURLErrorDomain | code=-1001 | description=The request timed out. | "
    "url_code=-1001 failing_path=/v4/api/meetings/42 | underlying=kCFErrorDomainCFNetwork#-1001: "
    "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln at /home/anna/.cache/x");

// One request's two events, as the server client reports them.
void reportRequest(const DiagnosticsClient& client, int i) {
    const QString n = QString::number(i);
    client.info("api.request.started", "API request started.",
                {{"method", "GET"},
                 {"path", "/v4/api/meetings/" + n},
                 {"request_bytes", "0"},
                 {"timeout_sec", "30"}});
    client.error(
        "api.request.failed", "API request failed.",
        {{"method", "GET"},
         {"path", "/v4/api/meetings/" + n},
         {"duration_ms", "30001"},
         {"error_kind", "timeout"},
         {"error_code", "NSURLErrorDomain#-1001"},
         {"error_detail", DiagnosticsRedaction::redact(rawDetail, DiagnosticsRedaction::defaultLimit)}});
}

void BM_EventsThroughBackendDiagnostics(benchmark::State& state) {
    const DiagnosticsClient& client = benchClient();
    int i = 0;
    for (auto _ : state)
        reportRequest(client, i++);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_EventsThroughBackendDiagnostics)->Threads(1)->Threads(8)->UseRealTime();

// The mirror's own work for one network result: normalise, re-check, build the line, hand it on.
void BM_JournalMirrorLine(benchmark::State& state) {
    const DiagnosticsClient mirror = Backend::journalMirror(
        DiagnosticsClient::noop(),
        [](sorvel::proto::Trace::Kind, const QString& text) { benchmark::DoNotOptimize(text.size()); });
    const DiagnosticsMetadata meta{{"method", "GET"},
                                   {"path", "/v4/api/meetings/42"},
                                   {"duration_ms", "120"},
                                   {"status_code", "200"},
                                   {"response_bytes", "512"}};
    for (auto _ : state)
        mirror.info("api.request.succeeded", "API request succeeded.", meta);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JournalMirrorLine);

void BM_Redaction(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(DiagnosticsRedaction::redact(rawDetail, DiagnosticsRedaction::defaultLimit));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Redaction);

} // namespace

BENCHMARK_MAIN();
