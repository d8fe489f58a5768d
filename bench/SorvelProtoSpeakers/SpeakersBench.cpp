// The speakers tab's rows of a record with ten voices, evaluated on a library of 500 records and
// 100,000 turns with twenty people, against one uncached walk of the voice library's cards. An
// evaluation after a change of what the cards read pays one walk; one without pays none.

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/VoicesScreen.h"
#include "SorvelProto/Speakers/SpeakersPanelState.h"

#include "BenchHome.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace sorvel::proto;

const QStringList names = {QStringLiteral("Анна"),  QStringLiteral("Борис"), QStringLiteral("Вера"),
                           QStringLiteral("Глеб"),  QStringLiteral("Дина"),  QStringLiteral("Ефим"),
                           QStringLiteral("Жанна"), QStringLiteral("Игорь")};

struct World {
    QTemporaryDir home;
    int shown = 0;

    World() {
        sorvel::bench::useHome(home.path());
        QRandomGenerator random(20261217);
        QList<QUuid> people;
        for (int i = 0; i < 20; ++i)
            people.append(People::shared().add(QStringLiteral("Человек %1").arg(i)).id);
        LibraryStore::Saved saved;
        saved.graves = QList<SorvelLink::Grave>{};
        const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < 500; ++i) {
            LibraryStore::SavedItem item = sorvel::bench::generatedRecord(i, start, QStringLiteral("linux"));
            item.title = QStringLiteral("Встреча %1").arg(i);
            // Ten voices: automatic labels, names without a person, and two bound voices.
            for (int line = 0; line < 200; ++line) {
                const int voice = 100 + int(random.bounded(10));
                const QString name = voice < 104 ? QStringLiteral("Собеседник %1").arg(voice - 99)
                                                 : names.at((voice + i) % names.size());
                item.turns.append({voice, name, std::nullopt, 0.8,
                                   QStringLiteral("реплика номер %1 про бюджет и сроки").arg(line),
                                   Library::length(line * 7.0)});
            }
            item.duration = 200 * 7.0;
            item.caption = Library::length(item.duration);
            item.kind = QStringLiteral("recording");
            item.audioPath = home.path() + QStringLiteral("/Recordings/%1/mixed.m4a").arg(item.id);
            item.speakers = std::map<QString, QString>{
                {QStringLiteral("108"), people.at(i % 20).toString(QUuid::WithoutBraces).toUpper()},
                {QStringLiteral("109"), people.at((i + 7) % 20).toString(QUuid::WithoutBraces).toUpper()}};
            saved.items.append(std::move(item));
        }
        LibraryStore::save(saved);
        Library::shared().hideIntroduction();
        shown = Library::shared().recorded().front().id;
    }
};

World& world() {
    static World* shared = new World;
    return *shared;
}

// One walk of every record's turns as the cards are built, without the cache.
void CardsWalk(benchmark::State& state) {
    world();
    for (auto _ : state)
        benchmark::DoNotOptimize(VoicesScreen::walkCards().size());
    state.counters["records"] = double(Library::shared().recordedCount());
}

// One evaluation of the tab's rows; `changed`: after a change that the cards' cache sees.
void RowsEvaluation(benchmark::State& state, bool changed) {
    World& w = world();
    SpeakersPanelState panel;
    panel.setItemID(w.shown);
    const Voice hidden{100, QStringLiteral("Собеседник 1"), {}};
    bool hide = true;
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            People::shared().hide(w.shown + 1, hidden, hide);
            hide = !hide;
            state.ResumeTiming();
        }
        panel.evaluate();
        benchmark::DoNotOptimize(panel.rows()->rowCount());
    }
    state.counters["voices"] = double(panel.rows()->rowCount());
}

BENCHMARK(CardsWalk)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(RowsEvaluation, AfterAChange, true)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(RowsEvaluation, Unchanged, false)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
