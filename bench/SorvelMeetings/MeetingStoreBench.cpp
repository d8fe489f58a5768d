// Synced changes folded into a long meetings list: through the store (a field-by-field comparison
// with the state as last signalled, and a copy of what changed, a step) and by the same rule
// applied to a bare state.

#include "SorvelMeetings/MeetingListFeature.h"
#include "SorvelMeetings/Store/Store.h"

#include <benchmark/benchmark.h>

namespace {

using namespace sorvel::meetings;

constexpr int meetingCount = 2000;
constexpr int changeCount = 10000;

MeetingListFeature::State listOf(int count) {
    MeetingListFeature::State state;
    state.isSyncSessionActive = true;
    state.syncGeneration = 1;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("mtg-%1").arg(i);
        state.meetings.push_back(MeetingListItem{MeetingID(id), MeetingImportID(QStringLiteral("imp-%1").arg(i)),
                                                 QStringLiteral("Встреча %1").arg(i), QStringLiteral("ready"),
                                                 QStringLiteral("2026-03-05T10:00:00Z"), QStringLiteral("2026-03-05T10:00:00Z")});
    }
    return state;
}

std::vector<MeetingDetail> changes() {
    std::vector<MeetingDetail> details;
    details.reserve(changeCount);
    for (int i = 0; i < changeCount; ++i) {
        MeetingDetail detail;
        const int target = (i * 7919) % meetingCount;
        detail.id = MeetingID(QStringLiteral("mtg-%1").arg(target));
        detail.importID = MeetingImportID(QStringLiteral("imp-%1").arg(target));
        detail.title = QStringLiteral("Встреча %1, правка %2").arg(target).arg(i);
        detail.status = QStringLiteral("ready");
        detail.transcript = QStringLiteral("Собеседник 1 · 0:00\nТекст.");
        details.push_back(std::move(detail));
    }
    return details;
}

MeetingListFeature feature() {
    return MeetingListFeature(MeetingBackendClient{}, MeetingSyncClient::disabled(),
                              MeetingLocalRecordingFileClient([](QString) -> QCoro::Task<sorvel::recorder::RecordingFileDeleteResult> {
                                  co_return sorvel::recorder::RecordingFileDeleteResult::fileNotFound;
                              }),
                              MeetingVaultClient::disabled(), MeetingTextExportClient{},
                              sorvel::diagnostics::DiagnosticsClient::noop());
}

void ThroughTheStore(benchmark::State& bench) {
    const auto details = changes();
    for (auto _ : bench) {
        sorvel::store::Store<MeetingListFeature> store(feature(), listOf(meetingCount));
        for (const auto& detail : details)
            store.send(MeetingListActions::SyncedMeetingDetailLoaded{1, detail.id, detail});
        benchmark::DoNotOptimize(store.state().meetings.size());
    }
    bench.SetItemsProcessed(bench.iterations() * changeCount);
}

void RulesOnABareState(benchmark::State& bench) {
    const auto details = changes();
    for (auto _ : bench) {
        MeetingListFeature::State state = listOf(meetingCount);
        for (const auto& detail : details) MeetingListFeature::upsertSyncedMeeting(detail, detail.id, state);
        benchmark::DoNotOptimize(state.meetings.size());
    }
    bench.SetItemsProcessed(bench.iterations() * changeCount);
}

BENCHMARK(ThroughTheStore)->Unit(benchmark::kMillisecond);
BENCHMARK(RulesOnABareState)->Unit(benchmark::kMillisecond);

} // namespace
