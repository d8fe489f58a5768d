// A program of the kill tests for saves of more than one step: does one such save once, as the
// application does it, and says on its output where it is. Arguments: the writer's name in the
// tests' table, the number of the save step to stop itself at (SIGSTOP, for the test's kill to
// land exactly there; 0 for none), and the settings suite the "settings" writer opens.
//   begun              the work starts
//   step <n> <name>    the work reached its n-th step point
//   done <µs>          the work is over, after so many microseconds
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "SorvelStorage/SaveSteps.h"
#include "SorvelStorage/UserDefaults.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <unistd.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Straight to the pipe: a kill must not eat what was said before it.
void say(const QByteArray& line) {
    const QByteArray bytes = line + '\n';
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size_t(left));
        if (n <= 0) return;
        data += n;
        left -= n;
    }
}

void openLibraryAndThen(const std::function<void(Library&)>& choose) {
    Library library;
    choose(library);
    library.flush();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4) return 2;
    const QString writer = QString::fromUtf8(argv[1]);
    const int stopAt = std::atoi(argv[2]);
    const QString suite = QString::fromUtf8(argv[3]);

    const std::map<QString, std::function<void()>> work = {
        // The start of a process that finds the settings damaged: set aside, fresh copy.
        {QStringLiteral("settings"), [&] { (void)UserDefaults::suite(suite)->allKeys(); }},
        // A start on a damaged list, then «Восстановить список из прошлой копии».
        {QStringLiteral("library restore"),
         [] { openLibraryAndThen([](Library& library) { library.restorePrevious(); }); }},
        // A start on a damaged list, «Оставить как есть», then two saves of edits.
        {QStringLiteral("library keep"),
         [] {
             openLibraryAndThen([](Library& library) {
                 library.keepRead();
                 library.flush();
                 for (int n = 0; n < 2; ++n) {
                     library.addText(QStringLiteral("Заметка после выбора %1").arg(n));
                     library.flush();
                 }
             });
         }},
        // Lines past the journal's bound, so it is set aside and begun anew.
        {QStringLiteral("journal"),
         [] {
             for (int n = 1; n <= 40; ++n) {
                 Trace::write(Trace::Kind::action, QStringLiteral("строка %1").arg(n));
                 say("line " + QByteArray::number(n));
             }
         }},
    };
    const auto chosen = work.find(writer);
    if (chosen == work.end()) {
        std::fprintf(stderr, "no such writer: %s\n", argv[1]);
        return 2;
    }
    if (writer == QLatin1String("journal")) Trace::launched();

    std::atomic_int reached = 0;
    SaveSteps::setHook([&](const char* step) {
        const int n = ++reached;
        say("step " + QByteArray::number(n) + ' ' + step);
        if (n == stopAt) ::raise(SIGSTOP);
    });
    QTimer::singleShot(0, [&] {
        say("begun");
        const auto start = std::chrono::steady_clock::now();
        chosen->second();
        const auto took = std::chrono::steady_clock::now() - start;
        say("done " +
            QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::microseconds>(took).count())));
        QCoreApplication::quit();
    });
    // The quit writes the journal's quit line: a run that was not killed ended cleanly.
    return QCoreApplication::exec();
}
