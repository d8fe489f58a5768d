// A library of 10,000 records with Russian transcripts of varied lengths, written through the
// real save path: its load with the first query (the list, then the newest record's lines), the
// file's reading and decoding alone, and one rename's save: the part the main thread pays, and
// the whole of it until the file is on disk.

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryStore.h"

#include "BenchHome.h"
#include "BenchTranscripts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <optional>

namespace {

using namespace sorvel::proto;

using sorvel::bench::lineCount;
using sorvel::bench::phrases;
using sorvel::bench::sentence;

struct World {
    QTemporaryDir home;
    QString file;
    qint64 bytes = 0;
    std::size_t lines = 0;

    World() {
        sorvel::bench::useHome(home.path());
        file = LibraryStore::fileURL();
        QRandomGenerator random(20260305);
        LibraryStore::Saved saved;
        saved.graves = QList<SorvelLink::Grave>{};
        const QDateTime start(QDate(2023, 1, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < 10000; ++i) {
            LibraryStore::SavedItem item = sorvel::bench::generatedRecord(i, start, QStringLiteral("mac"));
            item.title = titleOf(random);
            const int count = lineCount(random);
            sorvel::bench::generatedTurns(item, random, count);
            lines += std::size_t(count);
            item.kind = QStringLiteral("recording");
            item.audioPath = home.path() + QStringLiteral("/Recordings/%1/mixed-whisper.m4a").arg(item.id);
            if (i % 3 == 0)
                item.summary = SorvelLink::Digest{
                    sentence(random), {sentence(random)}, {}, {sentence(random)}, {}, {}, {}};
            item.speakers = std::map<QString, QString>{
                {QStringLiteral("100"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}};
            saved.items.append(std::move(item));
        }
        LibraryStore::save(saved);
        bytes = QFileInfo(file).size();
    }

    static QString titleOf(QRandomGenerator& random) {
        return phrases[int(random.bounded(qsizetype(phrases.size())))].left(40 + int(random.bounded(20)));
    }
};

World& world() {
    static World* shared = new World;
    return *shared;
}

// The library's own memory: what the process holds after the load beyond what it held before,
// with freed memory handed back first so that reuse of it does not hide the library's. The
// first load is the one of a start; later ones also hold what the allocator kept of the
// parse's blocks after an earlier load made it keep blocks that large.
void LoadAndFirstQuery(benchmark::State& state) {
    World& w = world();
    long held = 0, first = -1;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long before = sorvel::bench::residentKilobytes();
        state.ResumeTiming();
        std::optional<Library> library(std::in_place);
        const QList<Item> items = library->items();
        const QList<Turn> lines = library->turns(items.front().id);
        benchmark::DoNotOptimize(lines.size());
        state.PauseTiming();
        held = std::max(held, sorvel::bench::residentKilobytes() - before);
        if (first < 0) first = held;
        // The start-up passes and the end of the library are not part of the first query.
        QCoreApplication::processEvents();
        library.reset();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(w.bytes) / 1e6;
    state.counters["records"] = 10000;
    state.counters["lines"] = double(w.lines);
    state.counters["library_RSS_MB"] = double(held) / 1024.0;
    state.counters["first_load_RSS_MB"] = double(first) / 1024.0;
}

// The reading and decoding of the file as the library takes it, lines kept in UTF-8.
void ReadAndDecode(benchmark::State& state) {
    world();
    for (auto _ : state) {
        const LibraryStore::Read read = LibraryStore::load({.linesAsStored = true});
        benchmark::DoNotOptimize(std::get_if<LibraryStore::Loaded>(&read));
    }
}

// One rename's save: with toDisk false what it costs the main thread (the edit and taking the
// state to write), with toDisk true the whole of it until the file is on disk (encoding, the
// previous copy, the write and its syncs).
void RenameSave(benchmark::State& state, bool toDisk) {
    world();
    Library library;
    const int id = library.recorded().front().id;
    int round = 0;
    for (auto _ : state) {
        library.rename(id, QStringLiteral("Планёрка %1").arg(++round));
        if (!toDisk) state.PauseTiming();
        library.flush();
        if (!toDisk) state.ResumeTiming();
    }
    state.counters["hang_threshold_ms"] = 800;
}

BENCHMARK(LoadAndFirstQuery)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ReadAndDecode)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(RenameSave, MainThread, false)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(RenameSave, ToDisk, true)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
