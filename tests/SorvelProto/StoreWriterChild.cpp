// A program of the kill tests: writes one store of the data folder (or the notes folder, or our
// own calendar) over and over, each time through the writer that store saves with, until it is
// killed. Argument: the store's name in the tests' table.
#include "Library/LibraryStore.h"
#include "Notices/NoticeFile.h"
#include "People/People.h"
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
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/StoreSalvage.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultLocationStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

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

    // A damaged store opened as the application opens it, which salvages it: in one go, or only
    // as far as the copy aside, as a kill between the two steps leaves it. Then it waits for the kill.
    const std::map<QString, QString> damaged = {{QStringLiteral("people"), StoreFile::path(People::fileName)},
                                                {QStringLiteral("import queue"), ImportQueue::defaultFile()}};
    for (const auto& [name, path] : damaged) {
        if (store == QStringLiteral("salvage ") + name) {
            std::unique_ptr<People> people;
            std::unique_ptr<Library> library;
            std::unique_ptr<KeepAwake> keeper;
            std::unique_ptr<VideoLink> link;
            std::unique_ptr<ImportQueue> queue;
            if (name == QLatin1String("people")) {
                people = std::make_unique<People>();
            } else {
                library = std::make_unique<Library>();
                keeper = std::make_unique<KeepAwake>(QDBusConnection(QStringLiteral("no bus")));
                link = std::make_unique<VideoLink>(VideoLink::Settings{});
                ImportQueue::Dependencies parts;
                parts.library = library.get();
                parts.keepAwake = keeper.get();
                parts.videoLink = link.get();
                parts.automaticallyRunRestoredJobs = false;
                queue = std::make_unique<ImportQueue>(std::move(parts));
            }
            std::printf("opened\n");
            std::fflush(stdout);
            return QCoreApplication::exec();
        }
        if (store == QStringLiteral("aside ") + name) {
            if (!StoreSalvage::keepAside(path)) return 3;
            std::printf("aside\n");
            std::fflush(stdout);
            return QCoreApplication::exec();
        }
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
