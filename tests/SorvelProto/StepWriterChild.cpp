// A program of the kill tests for saves of more than one step: does one such save once, as the
// application does it, and says on its output where it is. Arguments: the writer's name in the
// tests' table, the number of the save step to stop itself at (SIGSTOP, for the test's kill to
// land exactly there; 0 for none), and the settings suite the "settings" writer opens.
//   begun              the work starts
//   step <n> <name>    the work reached its n-th step point
//   done <µs>          the work is over, after so many microseconds
//   line <n>           the journal writer wrote its n-th line, the typing writer typed its n-th word
#include "Journal/Trace.h"
#include "Connections/ConnectionsFiles.h"
#include "Detail/RecordNotes.h"
#include "Library/Library.h"
#include "SorvelRecorder/RecordingRescue.h"
#include "SorvelStorage/SaveSteps.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultLocationStore.h"
#include "KilledFiles.h"
#include "TypedNote.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
        // A record's note typed word by word, saved halfway and at the end, as the quit saves it.
        {QStringLiteral("record note typing"),
         [] {
             Library library;
             RecordNotes notes(library, {vault::VaultLocationStore::live(), {}, {}, {}});
             for (int n = 1; n <= typedWords; ++n) {
                 notes.set(typedNote(n), typedItem);
                 say("line " + QByteArray::number(n));
                 if (n == typedWords / 2) notes.flush();
             }
             notes.flush();
         }},
        // A record's mix made again from its tracks, as a processing that finds it missing does.
        {QStringLiteral("remix"), [] { recorder::RecordingRescue::makeMixNow(killedMix()); }},
        // A record's mix made again for its retranscription, from a microphone of four channels.
        {QStringLiteral("remix multichannel"),
         [] {
             const recorder::RecordingRescue rescue{recorder::RecordingFileRegistry(killedRecordings())};
             (void)rescue.remixNow(recorder::RecordingSessionID{killedSession()});
         }},
        // The sound of a recording whose stop did not complete, mixed from its tracks.
        {QStringLiteral("rescue"),
         [] {
             const recorder::RecordingRescue rescue{recorder::RecordingFileRegistry(killedRecordings())};
             if (rescue.rescueNow(recorder::RecordingSessionID{killedSession()}).kind !=
                 recorder::RecordingRescue::Outcome::Kind::rebuilt) {
                 std::fprintf(stderr, "the rescue made no mix\n");
                 std::_Exit(3);
             }
         }},
        // An assistant's file given the memory server's entry, with its key.
        {QStringLiteral("connections"),
         [] {
             ConnectionsFiles::write({{"type", "http"}, {"url", "http://127.0.0.1:1/mcp"}, {"headers", {{"Authorization", "Bearer ключ"}}}},
                                     killedAssistantFile(), QStringLiteral("sorvel"));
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
