// The notes tree and the folder search against the bare work beneath them: a QDirIterator walk of
// the same tree (the notes screen rebuilds the tree on the main thread after every watcher batch),
// and reading the same note files.

#include "SorvelVault/VaultSearch.h"
#include "SorvelVault/VaultTreeBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <random>

namespace {

using namespace sorvel::vault;

// Writes two trees of notes into temporary folders and times the tree builder and the search, each
// beside a plain loop over the same files. Each tree is made on first request and kept for the
// process, so benchmarks using the same one see identical files. Every benchmark prepares its
// input, then starts the process CPU counter, then runs its loop. After the loop it compares its
// last count with the number the constants predict, and marks the run as failed if they differ.
constexpr int kFolders = 500;
constexpr int kNotesPerFolder = 20;
constexpr int kSearchedNotes = 2000;
// Absent from the word list that fills the notes, so it occurs only where searchRoot() adds it.
// BM_Search asks for it in lower case, so its expected count also depends on matching without
// regard to case.
const QString kRareWord = QStringLiteral("ЁЛОЧКА");

// CPU time of the whole process, every thread included.
double processCpuMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Reports the process's CPU time per iteration beside the benchmark's own times.
class ProcessCpu {
public:
    explicit ProcessCpu(benchmark::State& state)
        : m_state(state)
        , m_start(processCpuMilliseconds()) {}
    // Runs when the benchmark function returns, after the loop, when the iteration count is final.
    // The floor of 1 avoids a division by zero if no iteration ran.
    ~ProcessCpu() {
        m_state.counters["process_cpu_ms"] =
            benchmark::Counter((processCpuMilliseconds() - m_start) /
                               double(std::max<benchmark::IterationCount>(m_state.iterations(), 1)));
    }

private:
    // Held by reference, so this object must be a local of the benchmark that received the state.
    benchmark::State& m_state;
    double m_start;
};

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A missing or short note would make the timings describe a different tree, so the process
    // stops at once.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
}

// 10,000 notes in 500 folders, named the way people name them.
QString treeRoot() {
    static QTemporaryDir dir;
    // The static initializer runs its lambda once; later calls skip the writing and only return
    // the path.
    static const bool made = [] {
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = dir.path() + QStringLiteral("/Проект %1").arg(f + 1);
            QDir().mkpath(folder);
            for (int n = 0; n < kNotesPerFolder; ++n)
                write(folder + QStringLiteral("/Заметка %1.md").arg(n + 1), "# Заметка\n");
        }
        return true;
    }();
    (void)made;
    return dir.path();
}

// 2,000 notes of about 2.5 KB of Russian text; one in fifty holds the rare word, so the search
// reads every file.
QString searchRoot() {
    static QTemporaryDir dir;
    static const bool made = [] {
        const QStringList words = QStringLiteral("встреча итоги план задача сроки команда решение вопрос "
                                                 "отчёт бюджет клиент проект неделя месяц созвон")
                                      .split(QLatin1Char(' '));
        // The fixed seed and the plain remainder below give the same text on every run, since the
        // standard defines this generator's output exactly.
        std::mt19937 random(7);
        for (int i = 0; i < kSearchedNotes; ++i) {
            // Twenty notes share a folder: i = 0 to 19 go to number 1 and i = 1999 to number 100.
            // The note numbers run on across folders, so i = 45 is note 46 in folder 3.
            const QString folder = dir.path() + QStringLiteral("/Папка %1").arg(i / 20 + 1);
            QDir().mkpath(folder);
            QString text;
            for (int line = 0; line < 40; ++line) {
                for (int w = 0; w < 8; ++w)
                    text += words[int(random() % words.size())] + QLatin1Char(' ');
                // True for i = 0, 50, up to 1950, which makes 40 notes. The word follows a space
                // and ends its line, so it stands apart from its neighbours.
                if (line == 10 && i % 50 == 0) text += kRareWord;
                text += QLatin1Char('\n');
            }
            write(folder + QStringLiteral("/Заметка %1.md").arg(i + 1), text.toUtf8());
        }
        return true;
    }();
    (void)made;
    return dir.path();
}

void BM_TreeBuilder(benchmark::State& state) {
    const QString root = treeRoot();
    qsizetype notes = 0;
    // Created after treeRoot(), so the CPU time of writing the notes on first use stays out of the
    // counter.
    const ProcessCpu cpu(state);
    for (auto _ : state) {
        const QList<VaultNode> tree = VaultTreeBuilder::load(root);
        notes = 0;
        for (const VaultNode& folder : tree)
            notes += folder.children.size();
        benchmark::DoNotOptimize(notes);
    }
    if (notes != kFolders * kNotesPerFolder) state.SkipWithError("wrong tree");
    state.SetItemsProcessed(state.iterations() * kFolders * kNotesPerFolder);
}
BENCHMARK(BM_TreeBuilder)->Unit(benchmark::kMillisecond);

void BM_BareDirIteratorWalk(benchmark::State& state) {
    const QString root = treeRoot();
    qsizetype entries = 0;
    const ProcessCpu cpu(state);
    for (auto _ : state) {
        entries = 0;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++entries;
        }
        benchmark::DoNotOptimize(entries);
    }
    // The walk also counts the folders themselves: 500 * 21 = 10,500 entries. The items reported
    // below remain the 10,000 notes, in line with BM_TreeBuilder.
    if (entries != kFolders * (kNotesPerFolder + 1)) state.SkipWithError("wrong walk");
    state.SetItemsProcessed(state.iterations() * kFolders * kNotesPerFolder);
}
BENCHMARK(BM_BareDirIteratorWalk)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
    // Loaded outside the loop, so the timing covers the search alone and not the building of the
    // tree.
    const QList<VaultNode> tree = VaultTreeBuilder::load(searchRoot());
    qsizetype hits = 0;
    const ProcessCpu cpu(state);
    for (auto _ : state) {
        hits = VaultSearch::search(QStringLiteral("ёлочка"), tree).size();
        benchmark::DoNotOptimize(hits);
    }
    if (hits != kSearchedNotes / 50) state.SkipWithError("wrong hits");
    state.SetItemsProcessed(state.iterations() * kSearchedNotes);
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

void BM_BareFileReads(benchmark::State& state) {
    QStringList paths;
    for (const VaultNode& folder : VaultTreeBuilder::load(searchRoot()))
        for (const VaultNode& note : folder.children)
            paths.append(note.url);
    qint64 bytes = 0;
    const ProcessCpu cpu(state);
    for (auto _ : state) {
        bytes = 0;
        for (const QString& path : paths) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) bytes += file.readAll().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    if (paths.size() != kSearchedNotes) state.SkipWithError("wrong files");
    state.SetItemsProcessed(state.iterations() * kSearchedNotes);
    // bytes holds the sum of the last pass; multiplying it by the iterations is right because the
    // files do not change between passes.
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_BareFileReads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
