// A program of the first mirror's kill test: gives one record after another its first note and
// mirrors it at once (each note's first file made in the notes folder), until it is killed.
// Arguments: the notes root. Prints "ready" once the store is open and "mirrored <id>" after each
// note's mirror returned.
#include "Detail/RecordNotes.h"
#include "Library/Library.h"
#include "SorvelVault/VaultLocationStore.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

using namespace sorvel;
using namespace sorvel::proto;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) return 2;
    Library library;
    RecordNotes notes(library, {vault::VaultLocationStore::fixed(QString::fromUtf8(argv[1])), {}, {}, {}});
    // One long note makes every save of the notes file take a while, so a kill finds one under way.
    if (!notes.byItem().contains(0)) {
        notes.set(QString(2 << 20, QLatin1Char('n')), 0);
        notes.flush();
    }
    qint64 next = 1;
    for (auto it = notes.byItem().cbegin(); it != notes.byItem().cend(); ++it)
        next = std::max(next, it.key() + 1);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;; ++next) {
        notes.set(QStringLiteral("Заметка %1: созвониться во вторник.").arg(next), int(next));
        notes.flush();
        std::printf("mirrored %lld\n", static_cast<long long>(next));
        std::fflush(stdout);
    }
}
