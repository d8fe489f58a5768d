// The global search over a library of 10,000 records whose transcripts hold about 40 lines of
// about 100 characters of Russian text, read back from the library file as the application
// reads it, and a notes folder of 2,000 notes of a few KB: the notes index's build, the records'
// prepared texts (the first search makes them), and one settled search for a query found
// nowhere (the full walk), a common word (thousands of results) and a word only titles hold.
// Each query reports the median and 95th percentile of its runs.

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelProto/Notes/NotesState.h"
#include "SorvelProto/Recording/RecordingState.h"
#include "SorvelProto/Search/SearchState.h"
#include "SorvelProto/RootState/AppState.h"
#include "SorvelVault/VaultLocationStore.h"

#include "BenchHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <vector>

namespace {

using namespace sorvel::proto;

// Seeds a temporary home with generated records and notes, builds the application's search objects
// over it, and times them. Two function-local statics carry the setup: world() writes the files
// once, and shared() builds the objects on top of them, waits for the notes to load and runs a
// warm-up search. NotesIndexBuild times work on the note files alone, while PrepareRecords and
// Query go through the shared objects. The texts are picked from the words below by a generator
// with a fixed seed, so each run of the program makes the same picks.
const QStringList words = {
    QStringLiteral("давайте"),  QStringLiteral("начнём"),    QStringLiteral("неделю"),   QStringLiteral("интеграции"),
    QStringLiteral("банком"),   QStringLiteral("ответа"),    QStringLiteral("юристов"),  QStringLiteral("отчёт"),
    QStringLiteral("цифры"),    QStringLiteral("возвратам"), QStringLiteral("выросли"),  QStringLiteral("почти"),
    QStringLiteral("вдвое"),    QStringLiteral("надо"),      QStringLiteral("понять"),   QStringLiteral("сезонность"),
    QStringLiteral("сломалось"), QStringLiteral("оплате"),   QStringLiteral("хорошо"),   QStringLiteral("пятнице"),
    QStringLiteral("дизайн"),   QStringLiteral("страницы"),  QStringLiteral("маркетинг"), QStringLiteral("правки"),
    QStringLiteral("мобильной"), QStringLiteral("версии"),   QStringLiteral("кнопок"),   QStringLiteral("времени"),
    QStringLiteral("созвоны"),  QStringLiteral("вопросы"),   QStringLiteral("заранее"),  QStringLiteral("документе"),
    QStringLiteral("релиз"),    QStringLiteral("вторник"),   QStringLiteral("помощь"),   QStringLiteral("платежей"),
    QStringLiteral("срокам"),   QStringLiteral("успеваем"),  QStringLiteral("месяца"),   QStringLiteral("разработчика"),
    QStringLiteral("решение"),  QStringLiteral("найму"),     QStringLiteral("среды"),    QStringLiteral("клиента"),
    QStringLiteral("Казани"),   QStringLiteral("скидку"),    QStringLiteral("объём"),    QStringLiteral("расчёт"),
    QStringLiteral("что"),      QStringLiteral("и"),         QStringLiteral("мы"),       QStringLiteral("в"),
    QStringLiteral("на"),       QStringLiteral("по"),        QStringLiteral("это"),      QStringLiteral("уже"),
};

// About the given number of characters of words.
QString text(QRandomGenerator& random, int characters) {
    QString result;
    // The 16 spare characters cover the overshoot. With a target of 30, a result of 29 still takes
    // a space and a word of up to 12 letters, then the full stop: 43 at most.
    result.reserve(characters + 16);
    // Length is checked before a word is added, so words stay whole and the target is a lower
    // bound. A target of zero gives just the full stop.
    while (result.size() < characters) {
        if (!result.isEmpty()) result += QLatin1Char(' ');
        result += words[int(random.bounded(qsizetype(words.size())))];
    }
    return result + QLatin1Char('.');
}

struct World {
    QTemporaryDir home;
    qint64 libraryBytes = 0;
    std::size_t lines = 0;
    QString notesRoot;

    // The home is switched before anything is saved or the vault's root is asked for, as neither
    // call is given a path from here. All texts come from one generator, so adding or moving a
    // draw changes every text made after it.
    World() {
        sorvel::bench::useHome(home.path());
        QRandomGenerator random(20261217);
        LibraryStore::Saved saved;
        saved.graves = QList<SorvelLink::Grave>{};
        const QDateTime start(QDate(2023, 1, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < 10000; ++i) {
            LibraryStore::SavedItem item = sorvel::bench::generatedRecord(i, start, QStringLiteral("linux"));
            // One title in ten names a retrospective, a word no transcript holds.
            item.title = (i % 10 == 0 ? QStringLiteral("Ретроспектива: ") : QStringLiteral("Встреча: ")) +
                         text(random, 30);
            // bounded(21) gives 0 to 20, so a record has 30 to 50 lines, 40 on average, or about
            // 400,000 in the whole library.
            const int count = 30 + int(random.bounded(21));
            for (int line = 0; line < count; ++line) {
                const int voice = line % 2 == 0 ? 0 : 100;
                item.turns.append({voice, voice == 0 ? QStringLiteral("Ты") : QStringLiteral("Собеседник 1"),
                                   std::nullopt, voice == 0 ? 1.0 : 0.72, text(random, 95),
                                   Library::length(line * 7.0)});
            }
            lines += std::size_t(count);
            // Lines lie seven seconds apart, so a record of 40 lines lasts 280 s and its last line
            // is stamped at 273 s.
            item.duration = count * 7.0;
            item.caption = Library::length(item.duration);
            item.kind = QStringLiteral("recording");
            saved.items.append(std::move(item));
        }
        LibraryStore::save(saved);
        libraryBytes = QFileInfo(LibraryStore::fileURL()).size();

        notesRoot = sorvel::vault::VaultLocationStore::live().rootURL();
        // The remainder spreads the notes evenly, 50 to each of 40 folders: note 85 goes to folder
        // 5.
        for (int i = 0; i < 2000; ++i) {
            const QString folder = notesRoot + QStringLiteral("/Папка %1").arg(i % 40);
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/Заметка %1.md").arg(i));
            file.open(QIODevice::WriteOnly);
            // Six paragraphs of a little over 500 characters each. Cyrillic letters take two bytes
            // in UTF-8, so a note comes to between 5 and 6 KB.
            for (int paragraph = 0; paragraph < 6; ++paragraph)
                file.write((text(random, 500) + QStringLiteral("\n\n")).toUtf8());
        }
    }
};

// The first caller pays for writing the files. The object is never deleted, so the home stays in
// place for every later benchmark.
World& world() {
    static World* shared = new World;
    return *shared;
}

// The application's objects over the world, with the notes index read and the records prepared.
struct Search {
    // First, so the library reads the world's file.
    World& made = world();
    // Members are built in the order they are declared. The application state takes the three
    // above it, and the search takes the library, the notes and that state, so none of them may
    // move above what it uses.
    Library library;
    NotesState notes{nullptr};
    RecordingState recording{false};
    AppState app{library, notes, recording};
    SearchState search{library, notes, app};
    // Growth in resident memory across the warm-up search, which is whatever the process gained
    // and not the texts alone.
    long preparedKilobytes = 0;

    Search() {
        notes.load();
        // The constructor holds the main thread, so it has to run the event loop itself for the
        // load to be counted. The loop ends only when loads() leaves zero.
        while (notes.loads() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Returns freed heap pages to the system before the first reading. Otherwise the search
        // could fill pages left over from loading, already counted as resident, and the growth
        // would read too small.
        malloc_trim(0);
        const long before = sorvel::bench::residentKilobytes();
        benchmark::DoNotOptimize(search.compute(QStringLiteral("прогрев")).size());
        preparedKilobytes = sorvel::bench::residentKilobytes() - before;
    }
};

Search& shared() {
    static Search* instance = new Search;
    return *instance;
}

void NotesIndexBuild(benchmark::State& state) {
    const World& w = world();
    std::size_t notes = 0;
    for (auto _ : state) {
        // The list and the index both live inside the loop, so freeing them is timed along with
        // reading and building.
        const QList<NotesState::Note> list = NotesState::readNotes(w.notesRoot);
        const NotesState::Index index = NotesState::readIndex(list);
        notes = std::size_t(index.size());
        benchmark::DoNotOptimize(index.size());
    }
    state.counters["notes"] = double(notes);
    // This may be the first call to shared(), which builds everything, so it stands after the
    // loop, outside the timing. The size is that of the shared notes' index, not of the one built
    // above.
    state.counters["index_MB"] = double(shared().notes.indexBytes()) / 1e6;
}

void PrepareRecords(benchmark::State& state) {
    Search& s = shared();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh search state has nothing prepared: its first search makes every record's text.
        auto fresh = std::make_unique<SearchState>(s.library, s.notes, s.app);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fresh->compute(QStringLiteral("прогрев")).size());
        state.PauseTiming();
        // Freed here while the clock is stopped. Left to the end of the loop body, the destructor
        // would run after timing resumes and be counted.
        fresh.reset();
        state.ResumeTiming();
    }
    // Counted in millions of bytes, while the resident figure below is divided by 1,024 from
    // kilobytes, so the two are not in quite the same unit.
    state.counters["prepared_MB"] = double(s.search.recordTexts().bytes()) / 1e6;
    state.counters["prepared_RSS_MB"] = double(s.preparedKilobytes) / 1024.0;
    // Must be kept equal to the number of records World generates.
    state.counters["records"] = 10000;
    state.counters["lines"] = double(world().lines);
}

// Times each run itself, since a median and a percentile need the single runs and not their total.
// The clock is read before the found list is freed, so a run covers the search alone.
void Query(benchmark::State& state, const char* query) {
    Search& s = shared();
    const QString text = QString::fromUtf8(query);
    std::vector<double> runs;
    qsizetype results = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const QList<Found> found = s.search.compute(text);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        results = found.size();
    }
    std::sort(runs.begin(), runs.end());
    state.counters["results"] = double(results);
    // With 60 runs this is index 30, the upper of the two middle values, and the next line takes
    // 60 * 95 / 100 = 57, the 58th smallest. Both need at least one run.
    state.counters["median_ms"] = runs[runs.size() / 2];
    state.counters["p95_ms"] = runs[std::min(runs.size() - 1, runs.size() * 95 / 100)];
}

BENCHMARK(NotesIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PrepareRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Query, Nowhere, "кфэщ")->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_CAPTURE(Query, CommonWord, "релиз")->Unit(benchmark::kMillisecond)->Iterations(60);
// The titles spell this word with a capital letter, so it finds them only through a search that
// ignores case.
BENCHMARK_CAPTURE(Query, TitlesOnly, "ретроспектива")->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
