// Events per second through the application's diagnostics client (the live client over a
// 10 MiB / 5-file log, wrapped by the journal mirror), with the callers' redaction of error texts.

#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelDiagnostics/DiagnosticsLogger.h"
#include "SorvelDiagnostics/DiagnosticsRedaction.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Services/BackendDiagnostics.h"
#include "SorvelProto/Services/BackendJournalMirror.h"

#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>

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

// One journal line of a network result: the mirror's normalisation, re-check and line, then the
// journal's own append (written at once: there is no event loop to hop to).
void BM_JournalLine(benchmark::State& state) {
    const DiagnosticsClient mirror =
        Backend::journalMirror(DiagnosticsClient::noop(), &sorvel::proto::Trace::write);
    const DiagnosticsMetadata meta{{"method", "GET"},
                                   {"path", "/v4/api/meetings/42"},
                                   {"duration_ms", "120"},
                                   {"status_code", "200"},
                                   {"response_bytes", "512"}};
    for (auto _ : state)
        mirror.info("api.request.succeeded", "API request succeeded.", meta);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JournalLine);

void BM_TraceWrite(benchmark::State& state) {
    for (auto _ : state)
        sorvel::proto::Trace::write(sorvel::proto::Trace::Kind::state,
                                    QStringLiteral("сеть: /v4/api/meetings/42 - ответ · 120 мс"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraceWrite);

void BM_Redaction(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(DiagnosticsRedaction::redact(rawDetail, DiagnosticsRedaction::defaultLimit));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Redaction);

} // namespace

int main(int argc, char** argv) {
    // Everything is written under a temporary home, never the user's own logs.
    static QTemporaryDir home;
    ::setenv("HOME", home.path().toUtf8().constData(), 1);
    ::setenv("XDG_STATE_HOME", (home.path() + "/.local/state").toUtf8().constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8().constData(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
