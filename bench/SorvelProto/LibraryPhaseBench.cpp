// A library of 1,000 records as processing leaves them, and one new file's processing over it as
// the import queue drives it: what each phase's write holds the main thread (the call until it
// waits for the write, and the thread's work on its outcome; and of that, the thread's own
// processor time) and how long its caller waits for the write, the first phase after a start,
// and the parts of a write that can be timed from outside it: the wait behind a quiet write still
// under way, and the store of the file's bytes alone (its atomic replace and syncs).

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelProto/Library/LibraryWriter.h"

#include "BenchHome.h"
#include "BenchTranscripts.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>

namespace {

using namespace sorvel::proto;

using sorvel::bench::lineCount;
using sorvel::bench::sentence;
using Clock = std::chrono::steady_clock;

constexpr int records = 1000;

struct World {
    QTemporaryDir home;

    World() {
        sorvel::bench::useHome(home.path());
        QRandomGenerator random(20261229);
        LibraryStore::Saved saved;
        saved.graves = QList<SorvelLink::Grave>{};
        const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < records; ++i) {
            LibraryStore::SavedItem item = sorvel::bench::generatedRecord(i, start, QStringLiteral("linux"));
            item.title = QStringLiteral("Созвон %1").arg(i);
            const int count = lineCount(random);
            sorvel::bench::generatedTurns(item, random, count);
            item.kind = QStringLiteral("recording");
            // What a finished processing leaves: the audio, the identity it ran under, the
            // segments the filter dropped, the voices' people.
            item.audioPath = home.path() + QStringLiteral("/Imports/%1/mixed-whisper.m4a").arg(item.id);
            item.processingIdentity = ProcessingIdentity::importJob(
                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            if (i % 4 == 0)
                item.dropped.append({1.5, 3.0, QStringLiteral("Продолжение следует..."),
                                     QStringLiteral("knownFiller"), std::nullopt});
            if (i % 3 == 0)
                item.summary = SorvelLink::Digest{sentence(random), {sentence(random)}, {}, {sentence(random)},
                                                  {}, {}, {}};
            item.speakers = std::map<QString, QString>{
                {QStringLiteral("100"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}};
            saved.items.append(std::move(item));
        }
        LibraryStore::save(saved);
        LibraryHooks::shared().attachMarks = [](const QList<int>&, int) {};
    }
};

World& world() {
    static World* shared = new World;
    return *shared;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The calling thread's own processor time: what of a step's time it was not waiting (on the
// disk's syncs, on the writing thread).
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Phase {
    double held = 0;
    double busy = 0;
    double awaited = 0;
};

QCoro::Task<> noted(QCoro::Task<> task, bool* done) {
    co_await task;
    *done = true;
}

QCoro::Task<> noted(QCoro::Task<int> task, bool* done, int* value) {
    const int got = co_await task;
    *value = got;
    *done = true;
}

// Marks when the main thread begins an event of the writer's (a write's outcome, a caller's
// resumption): it is at work from then until it next blocks.
class WriterEvents : public QObject {
public:
    explicit WriterEvents(std::optional<Clock::time_point>& since)
        : m_since(since) {}

protected:
    bool eventFilter(QObject*, QEvent*) override {
        if (!m_since) m_since = Clock::now();
        return false;
    }

private:
    std::optional<Clock::time_point>& m_since;
};

// Runs one phase call as its coroutine caller does, adding to its phase and to the iteration what
// it held the main thread: the call until it waits, then the thread's time at the writer's events
// (the write's outcome, the caller's resumption) until the caller goes on.
template <typename Call>
void timed(Phase& phase, double& iteration, Call call) {
    const auto start = Clock::now();
    const double busy = threadMilliseconds();
    bool done = false;
    QCoro::Task<> running = call(&done);
    double held = millisecondsSince(start);
    if (!done) {
        std::optional<Clock::time_point> since;
        WriterEvents events(since);
        LibraryWriter::shared().installEventFilter(&events);
        QObject watch;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &watch,
                         [&] {
                             if (since) held += millisecondsSince(*std::exchange(since, std::nullopt));
                         });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (since) held += millisecondsSince(*since);
        LibraryWriter::shared().removeEventFilter(&events);
    }
    phase.held += held;
    phase.busy += threadMilliseconds() - busy;
    phase.awaited += millisecondsSince(start);
    iteration += held;
}

QCoro::Task<> setPhase(Library& library, int id, QUuid attempt, ProcessingPhase phase, double progress) {
    RecordProcessingState state = *library.processingState(id);
    state.phase = phase;
    state.progress = progress;
    auto writing = library.updateProcessing(state, id, attempt);
    co_await writing;
}

// One new file: begun with a mark, transcribing, its progress by tenths (each written quietly,
// the last still under way when the transcript arrives), finalizing, its lines, its marks.
void ProcessOneFile(benchmark::State& state) {
    world();
    Library library;
    library.flush();
    // The first write after a load encodes every record; a session pays it once.
    library.rename(library.recorded().back().id, QStringLiteral("Созвон"));
    library.flush();
    Phase begin, transcribing, progress, finalizing, complete, attach;
    int round = 0;
    for (auto _ : state) {
        double iteration = 0;
        const ProcessingIdentity identity = ProcessingIdentity::importJob(QStringLiteral("bench-%1").arg(++round));
        int id = 0;
        timed(begin, iteration, [&](bool* done) {
            return noted(library.beginProcessing(
                             identity, QStringLiteral("Новый файл"), QDateTime::currentDateTimeUtc(), 600,
                             QStringLiteral("/imports/a.m4a"), QStringLiteral("linux"), {4}, {}),
                         done, &id);
        });
        const QUuid attempt = *library.processingState(id)->attemptID;
        timed(transcribing, iteration, [&](bool* done) {
            return noted(setPhase(library, id, attempt, ProcessingPhase::transcribing, 0), done);
        });
        for (int tenth = 1; tenth <= 10; ++tenth) {
            timed(progress, iteration, [&](bool* done) {
                return noted(setPhase(library, id, attempt, ProcessingPhase::transcribing, tenth / 10.0),
                             done);
            });
            // Progress comes seconds apart: each quiet write but the last is done by the next.
            if (tenth < 10) LibraryWriter::shared().settle();
        }
        timed(finalizing, iteration, [&](bool* done) {
            return noted(setPhase(library, id, attempt, ProcessingPhase::finalizing, 1), done);
        });
        const QList<Turn> lines = {{freshID(), Voice::me(), Voice::me().name, std::nullopt,
                                    QStringLiteral("Итог встречи"), QStringLiteral("00:00")}};
        timed(complete, iteration,
              [&](bool* done) { return noted(library.completeProcessing(id, attempt, lines, {}), done); });
        timed(attach, iteration,
              [&](bool* done) { return noted(library.commitPendingAttachments(id), done); });
        state.SetIterationTime(iteration / 1000.0);
        library.flush();
        QCoreApplication::processEvents();
    }
    const double n = double(state.iterations());
    const auto count = [&](const char* name, const Phase& phase, double steps) {
        state.counters[std::string(name) + "_ms"] = phase.held / n / steps;
        state.counters[std::string(name) + "_cpu_ms"] = phase.busy / n / steps;
        state.counters[std::string(name) + "_await_ms"] = phase.awaited / n / steps;
    };
    count("begin", begin, 1);
    count("transcribing", transcribing, 1);
    count("progress", progress, 10);
    count("finalizing", finalizing, 1);
    count("complete", complete, 1);
    count("attach", attach, 1);
    state.counters["records"] = records;
}

// The first phase after a start, written on the main thread as a recording's start writes it, once
// the start's own passes and the work they handed the writing thread have run: no write of this
// library has encoded its records yet.
void FirstPhaseAfterStart(benchmark::State& state) {
    world();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Library> library(std::in_place);
        QCoreApplication::processEvents();
        LibraryWriter::shared().settle();
        const ProcessingIdentity identity = ProcessingIdentity::importJob(QStringLiteral("first-%1").arg(++round));
        state.ResumeTiming();
        library->beginProcessingNow(identity, QStringLiteral("Первый файл"), QDateTime::currentDateTimeUtc(),
                                    600, QStringLiteral("/imports/b.m4a"), QStringLiteral("linux"), {}, {});
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
}

// The wait a write made at once has behind a quiet write of one changed record just asked for:
// its encoding and store on the writing thread.
void SettleBehindQuietWrite(benchmark::State& state) {
    world();
    Library library;
    const int id = library.recorded().front().id;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        library.rename(id, QStringLiteral("Созвон %1").arg(++round));
        state.ResumeTiming();
        library.flush();
    }
}

// The store of the file's own bytes: the previous copy, the temporary, its sync, the rename and
// the folder's sync, as a write made at once pays them on the calling thread.
void StoreAlone(benchmark::State& state) {
    world();
    const QString path = LibraryStore::fileURL();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    for (auto _ : state)
        LibraryStore::store(path, bytes);
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

BENCHMARK(ProcessOneFile)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(FirstPhaseAfterStart)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(SettleBehindQuietWrite)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(StoreAlone)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
