// A program of the kill tests: writes one store of the data folder (or the notes folder, or our
// own calendar) over and over, each time through the writer that store saves with, until it is
// killed; or opens a damaged store once, which salvages it. Argument: the store's name in the
// tests' table.
#include "Library/LibraryStore.h"
#include "Notices/NoticeCenter.h"
#include "Notices/NoticeFile.h"
#include "People/People.h"
#include "People/Projects.h"
#include "People/SpeakerFaces.h"
#include "People/StoreFile.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "Library/Library.h"
#include "Processing/ImportQueue.h"
#include "Processing/KeepAwake.h"
#include "Processing/VideoLink.h"
#include "Processing/RecordMarks.h"
#include "Detail/RecordNotes.h"
#include "Summary/SummaryEdits.h"
#include "Tasks/CalendarStore.h"
#include "Tasks/TaskFile.h"
#include "People/Voiceprints.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/SaveSteps.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/StoreSalvage.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultLocationStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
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

// Large enough that a save takes a while, so a kill finds one under way; valid JSON all the same.
QByteArray document(char open, char close) {
    return open + QByteArray(4 << 20, ' ') + close;
}

QString inData(const QString& name) {
    return QDir(storage::SorvelStorage::current().dataDirectory()).filePath(name);
}

QCoro::Task<> keepWritingEvents(platform::SystemCalendars& calendars) {
    const QString notes(1 << 20, QLatin1Char('n'));
    for (int n = 0;; ++n) {
        auto writing = calendars.createEvent(QStringLiteral("kill-%1").arg(n % 3), QStringLiteral("Встреча"),
                                             QDateTime::currentDateTime(), 30, notes);
        co_await std::move(writing);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) return 2;
    const QString store = QString::fromUtf8(argv[1]);
    QDir().mkpath(storage::SorvelStorage::current().dataDirectory());

    // A damaged store opened as the application opens it, which salvages it: "salvage <store>
    // <step>" stops itself (SIGSTOP) at that step point of the salvage for the test's kill to land
    // there (0: none), saying each point it reaches ("step <n> <name>"). Then it says "opened" and
    // waits for the kill.
    const std::map<QString, std::function<std::shared_ptr<void>()>> damaged = {
        {QStringLiteral("people"), [] { return std::make_shared<People>(); }},
        {QStringLiteral("import queue"),
         [] {
             struct Queue {
                 Library library;
                 KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
                 VideoLink link{VideoLink::Settings{}};
                 std::unique_ptr<ImportQueue> queue;
             };
             auto held = std::make_shared<Queue>();
             ImportQueue::Dependencies parts;
             parts.library = &held->library;
             parts.keepAwake = &held->keeper;
             parts.videoLink = &held->link;
             parts.automaticallyRunRestoredJobs = false;
             held->queue = std::make_unique<ImportQueue>(std::move(parts));
             return std::shared_ptr<void>(held);
         }},
        {QStringLiteral("voice prints"), [] { return std::make_shared<Voiceprints>(); }},
        {QStringLiteral("pictures"), [] { return std::make_shared<SpeakerFaces>(); }},
        {QStringLiteral("projects"), [] { return std::make_shared<Projects>(); }},
        {QStringLiteral("notices"), [] { return std::make_shared<NoticeCenter>(NoticeFile::path()); }},
        {QStringLiteral("tasks"), [] { return std::make_shared<CalendarStore>(std::nullopt); }},
    };
    for (const auto& [name, open] : damaged) {
        if (!store.startsWith(QStringLiteral("salvage ") + name + QLatin1Char(' '))) continue;
        const int stopAt = store.mid(store.lastIndexOf(QLatin1Char(' ')) + 1).toInt();
        int reached = 0;
        SaveSteps::setHook([&](const char* step) {
            say("step " + QByteArray::number(++reached) + ' ' + step);
            if (reached == stopAt) ::raise(SIGSTOP);
        });
        const std::shared_ptr<void> opened = open();
        say("opened");
        return QCoreApplication::exec();
    }

    if (store == QLatin1String("calendar")) {
        platform::SystemCalendars calendars;
        calendars.requestAccess();
        QTimer::singleShot(0, [&] { keepWritingEvents(calendars); });
        return QCoreApplication::exec();
    }
    const std::map<QString, std::function<void()>> writers = {
        {QStringLiteral("library"),
         [] {
             LibraryStore::Saved saved;
             LibraryStore::SavedItem item;
             item.id = 1;
             item.title = QStringLiteral("Запись");
             item.date = QDateTime::currentDateTimeUtc();
             item.caption = QString(2 << 20, QLatin1Char('c'));
             saved.items.append(item);
             LibraryStore::save(saved);
         }},
        {QStringLiteral("people"), [] { StoreFile::write(People::fileName, document('[', ']')); }},
        {QStringLiteral("voice prints"), [] { StoreFile::write(Voiceprints::fileName, document('[', ']')); }},
        {QStringLiteral("pictures"),
         [] { AtomicFile::write(inData(QStringLiteral("Faces/1.png")), QByteArray(4 << 20, 'p')); }},
        {QStringLiteral("tasks"),
         [] { TaskFile(CalendarStore::fileName, {}, QStringLiteral("задачи: ")).write(document('[', ']')); }},
        {QStringLiteral("import queue"), [] { AtomicFile::write(ImportQueue::defaultFile(), document('[', ']')); }},
        {QStringLiteral("summary edits"),
         [] { AtomicFile::write(inData(SummaryEdits::fileName), document('{', '}')); }},
        {QStringLiteral("notices"), [] { AtomicFile::write(NoticeFile::path(), document('[', ']')); }},
        {QStringLiteral("record notes"),
         [] { AtomicFile::write(StoreFile::path(QString::fromLatin1(RecordNotes::fileName)), document('{', '}')); }},
        {QStringLiteral("marks"),
         [] { AtomicFile::write(inData(QString::fromLatin1(RecordMarks::marksFileName)), document('{', '}')); }},
        {QStringLiteral("notes folder"),
         [] {
             const QString root = vault::VaultLocationStore::live().rootURL();
             QDir().mkpath(root);
             vault::VaultFileService().writeNote(QString(4 << 20, QLatin1Char('t')), root + QStringLiteral("/Заметка.md"));
         }},
    };
    const auto writer = writers.find(store);
    if (writer == writers.end()) {
        std::fprintf(stderr, "no such store: %s\n", argv[1]);
        return 2;
    }
    QDir().mkpath(inData(QStringLiteral("Faces")));
    while (true)
        writer->second();
}
