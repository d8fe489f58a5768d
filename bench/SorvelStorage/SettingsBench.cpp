// A settings file of one object with many members: UserDefaults::decode beside the bounded
// reader's own parse of the same bytes (tryParse), which decode runs first. A reader that searched
// its members on each insert took minutes at 40,000; decode must stay within a small ratio of the
// parse at a million.

#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/UserDefaults.h"

#include <benchmark/benchmark.h>

namespace {

// {"sorvel.bench.0000000": 0, …}: keys of one length, as a planted file would hold them.
const QByteArray& manyMembers(int count) {
    static std::map<int, QByteArray> made;
    QByteArray& bytes = made[count];
    if (!bytes.isEmpty()) return bytes;
    bytes.reserve(qsizetype(count) * 28);
    bytes.append('{');
    for (int i = 0; i < count; ++i) {
        if (i > 0) bytes.append(",\n");
        bytes.append("\"sorvel.bench.").append(QByteArray::number(i).rightJustified(7, '0')).append("\": ");
        bytes.append(QByteArray::number(i));
    }
    bytes.append("}\n");
    return bytes;
}

void BM_SettingsTryParse(benchmark::State& state) {
    const QByteArray& bytes = manyMembers(int(state.range(0)));
    for (auto _ : state) {
        auto parsed = sorvel::json::tryParse(bytes);
        if (!parsed) state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_SettingsDecode(benchmark::State& state) {
    const QByteArray& bytes = manyMembers(int(state.range(0)));
    for (auto _ : state) {
        QSettings::SettingsMap map;
        if (!sorvel::UserDefaults::decode(bytes, map) || map.size() != state.range(0))
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(map);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK(BM_SettingsTryParse)->Arg(40000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsDecode)->Arg(40000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
