// Every store that saves through an atomic write, killed in the middle of a save by a child that
// writes it over and over (SIGKILL, as a crash): the store's own open sweeps what the kill left,
// so no temporary outlives the next start.
#include "Detail/RecordNotes.h"
#include "Library/Library.h"
#include "Library/LibraryStore.h"
#include "Notices/NoticeCenter.h"
#include "Notices/NoticeFile.h"
#include "People/People.h"
#include "People/StoreFile.h"
#include "People/Projects.h"
#include "People/SpeakerFaces.h"
#include "People/VoiceEmbedder.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "Platform/Calendars/VdirCalendars.h"
#include "Processing/ImportQueue.h"
#include "Processing/KeepAwake.h"
#include "Processing/RecordMarks.h"
#include "Processing/VideoLink.h"
#include "Services/StoreDamage.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SorvelVault/VaultTreeBuilder.h"
#include "Summary/SummaryEdits.h"
#include "Tasks/CalendarStore.h"
#include "People/Voiceprints.h"
#include "support/BuildTree.h"
#include "support/KilledWriter.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>
#include <csignal>
#include <iostream>
#include <random>
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

QString dataFolder() {
    return storage::SorvelStorage::current().dataDirectory();
}

struct KilledStore {
    // The child's name for the store (StoreWriterChild.cpp).
    const char* name;
    // Where its temporaries lie.
    std::function<QString()> folder;
    // Opens the store as the application does at start, and closes it again.
    std::function<void()> open;
};

const KilledStore stores[] = {
    {"library", dataFolder, [] { (void)LibraryStore::load(); }},
    {"people", dataFolder, [] { People people; }},
    {"voice prints", dataFolder, [] { Voiceprints prints; }},
    {"pictures", [] { return dataFolder() + QStringLiteral("/Faces"); }, [] { SpeakerFaces faces; }},
    {"tasks", dataFolder, [] { CalendarStore store(std::nullopt); }},
    {"import queue", dataFolder,
     [] {
         Library library;
         KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
         VideoLink link({});
         ImportQueue::Dependencies parts;
         parts.library = &library;
         parts.keepAwake = &keeper;
         parts.videoLink = &link;
         parts.automaticallyRunRestoredJobs = false;
         ImportQueue queue(std::move(parts));
     }},
    {"summary edits", dataFolder,
     [] {
         Library library;
         SummaryEdits edits(library);
     }},
    {"notices", [] { return QFileInfo(NoticeFile::path()).absolutePath(); },
     [] { NoticeCenter center(NoticeFile::path()); }},
    {"record notes", dataFolder,
     [] {
         Library library;
         RecordNotes notes(library, {vault::VaultLocationStore::live(), {}, {}});
     }},
    {"marks", dataFolder,
     [] {
         RecordMarks marks(QDir(dataFolder()).filePath(QString::fromLatin1(RecordMarks::marksFileName)),
                           std::nullopt, [](int) { return QList<int>(); });
     }},
    {"notes folder", [] { return vault::VaultLocationStore::live().rootURL(); },
     [] { (void)vault::VaultTreeBuilder::load(vault::VaultLocationStore::live().rootURL()); }},
    {"calendar",
     [] { return platform::VdirCalendars::defaultRoot() + QLatin1Char('/') + platform::VdirCalendars::ownFolder; },
     [] { platform::SystemCalendars().refresh(); }},
};

void PrintTo(const KilledStore& store, std::ostream* out) {
    *out << store.name;
}

class KilledStoreTest : public test::HomeTest, public ::testing::WithParamInterface<KilledStore> {};

TEST_P(KilledStoreTest, ItsOpenSweepsWhatAKillInTheMiddleOfASaveLeft) {
    const KilledStore& store = GetParam();
    const QString folder = store.folder();
    ASSERT_TRUE(QDir().mkpath(folder));
    test::ChildProcess writer(test::buildDirectory() + QStringLiteral("/tests/SorvelStoreWriterChild"),
                              {QString::fromLatin1(store.name)});
    const QStringList left = test::killMidWrite(writer, folder);
    ASSERT_FALSE(left.isEmpty());

    store.open();
    EXPECT_EQ(test::temporariesIn(folder), QStringList()) << "left by the kill: " << left.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, KilledStoreTest, ::testing::ValuesIn(stores), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(uchar(*c))) name += name.empty() || c[-1] == ' ' ? char(std::toupper(uchar(*c))) : *c;
    return name;
});

// A damaged store's salvage on open (a copy of the damaged file linked aside, its telling marked
// beside the copy, then what still reads written in its place) killed between every two of its
// steps and at random instants, as a crash kills it, and opened again as the application opens
// it: every entry that read is still there, the damaged bytes lie in a copy, the salvage is told
// once (its mark found again when the kill came before the window showed it), and no temporary
// outlives the open. The seed is printed; SORVEL_KILL_SEED runs it again.
struct DamagedStore {
    const char* name;
    QString (*path)();
    // The damaged bytes: two whole entries, the third cut.
    QByteArray (*damaged)();
    // Opens the store as the application does; what it then holds.
    QStringList (*open)();
    QStringList kept;
};

QString queued() {
    const QString file = dataFolder() + QStringLiteral("/../Встреча.m4a");
    QFile touch(file);
    if (touch.open(QIODevice::WriteOnly)) touch.write("x");
    return QFileInfo(file).absoluteFilePath();
}

const QStringList threeNames{QStringLiteral("Анна"), QStringLiteral("Борис"), QStringLiteral("Вера")};

// The bytes up to the middle of the third name.
QByteArray cutInTheThird(const QByteArray& whole) {
    return whole.left(whole.lastIndexOf(QStringLiteral("Вера").toUtf8()) + 3);
}

QByteArray threePrints() {
    QByteArray vector = "[";
    for (int n = 0; n < VoiceEmbedder::dimension; ++n) vector += (n > 0 ? ",0.5" : "0.5");
    vector += "]";
    QByteArray bytes = "[";
    for (int n = 0; n < 3; ++n)
        bytes += QByteArray(n > 0 ? "," : "") + "{\"fromItem\":" + QByteArray::number(10 + n) + ",\"name\":\"" +
                 threeNames[n].toUtf8() + "\",\"updated\":0,\"vector\":" + vector + "}";
    return cutInTheThird(bytes + "]");
}

QByteArray threeMembers(const QString& (*value)(int)) {
    QByteArray bytes = "{";
    for (int n = 0; n < 3; ++n)
        bytes += QByteArray(n > 0 ? "," : "") + "\"" + QByteArray::number(n + 1) + "\":\"" + value(n).toUtf8() + "\"";
    return cutInTheThird(bytes + "}");
}

const DamagedStore damagedStores[] = {
    {"people", [] { return StoreFile::path(People::fileName); },
     [] {
         return QByteArray(R"({"hidden":[],"list":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Анна"},)"
                           R"({"id":"7A9619FF-8B86-D011-B42D-00C04FC964FF","name":"Борис"},{"id":"8B96)");
     },
     [] {
         People people;
         QStringList names;
         for (const Person& person : people.list())
             names.append(person.name);
         return names;
     },
     {QStringLiteral("Анна"), QStringLiteral("Борис")}},
    {"import queue", [] { return ImportQueue::defaultFile(); },
     [] {
         const QByteArray path = queued().toUtf8();
         QByteArray bytes = "[\n";
         for (int n = 1; n <= 3; ++n)
             bytes += QByteArray(n > 1 ? ",\n" : "") + "  {\n    \"failure\": \"Не вышло\",\n    \"path\": \"" + path +
                      "\",\n    \"title\": \"Встреча " + QByteArray::number(n) + "\"\n  }";
         return bytes.left(bytes.lastIndexOf("\"title\""));
     },
     [] {
         Library library;
         KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
         VideoLink link({});
         ImportQueue::Dependencies parts;
         parts.library = &library;
         parts.keepAwake = &keeper;
         parts.videoLink = &link;
         parts.automaticallyRunRestoredJobs = false;
         ImportQueue queue(std::move(parts));
         QStringList titles;
         for (const ImportQueue::Job& job : queue.jobs())
             titles.append(job.title);
         return titles;
     },
     {QStringLiteral("Встреча 1"), QStringLiteral("Встреча 2")}},
    {"voice prints", [] { return StoreFile::path(Voiceprints::fileName); }, threePrints,
     [] {
         const Voiceprints prints;
         QStringList names;
         for (const Voiceprints::Print& print : prints.prints()) names.append(print.name);
         return names;
     },
     {QStringLiteral("Анна"), QStringLiteral("Борис")}},
    {"pictures", [] { return StoreFile::path(SpeakerFaces::fileName); },
     [] {
         return threeMembers([](int n) -> const QString& {
             static QStringList files;
             if (files.isEmpty())
                 for (const QString& name : threeNames) files.append(QStringLiteral("/faces/") + name + QStringLiteral(".png"));
             return files[n];
         });
     },
     [] {
         const SpeakerFaces faces;
         QStringList names;
         for (const auto& [key, file] : faces.files()) names.append(QFileInfo(file).completeBaseName());
         return names;
     },
     {QStringLiteral("Анна"), QStringLiteral("Борис")}},
    {"projects", [] { return StoreFile::path(Projects::fileName); },
     [] { return threeMembers([](int n) -> const QString& { return threeNames[n]; }); },
     [] {
         const Projects projects;
         QStringList names;
         for (const auto& [item, project] : projects.chosen()) names.append(project);
         return names;
     },
     {QStringLiteral("Анна"), QStringLiteral("Борис")}},
    {"notices", [] { return NoticeFile::path(); },
     [] {
         QList<Notice> notices;
         for (int n = 0; n < 3; ++n)
             notices.append({1001 + n, NoticeKind::ready, threeNames[n], QStringLiteral("Запись готова"),
                             QDateTime(QDate(2026, 12, 16), QTime(10, n), Qt::UTC), true, 1, std::nullopt});
         return cutInTheThird(NoticeFile::encode(notices));
     },
     [] {
         const NoticeCenter center(NoticeFile::path());
         QStringList names;
         for (const Notice& notice : center.items()) names.append(notice.title);
         return names;
     },
     {QStringLiteral("Анна"), QStringLiteral("Борис")}},
    {"tasks", [] { return StoreFile::path(CalendarStore::fileName); },
     [] {
         QList<ProtoTask> tasks;
         for (int n = 0; n < 3; ++n) {
             ProtoTask task;
             task.id = 1001 + n;
             task.title = threeNames[n];
             task.day = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
             task.owner = Voice::me();
             tasks.append(task);
         }
         return cutInTheThird(CalendarStore::encode(tasks));
     },
     [] {
         const CalendarStore store(std::nullopt);
         QStringList names;
         for (const ProtoTask& task : store.tasks()) names.append(task.title);
         return names;
     },
     {QStringLiteral("Анна"), QStringLiteral("Борис")}},
};

void PrintTo(const DamagedStore& store, std::ostream* out) {
    *out << store.name;
}

class KilledSalvageTest : public test::HomeTest, public ::testing::WithParamInterface<DamagedStore> {
protected:
    [[nodiscard]] static QStringList copies(const QString& path) {
        const QFileInfo info(path);
        QStringList found;
        for (const QString& name : info.dir().entryList({info.completeBaseName() + QStringLiteral(".broken-*")}, QDir::Files))
            found.append(info.dir().filePath(name));
        return found;
    }
    [[nodiscard]] static QStringList marks(const QString& folder) {
        return QDir(folder).entryList({QStringLiteral(".*.untold")}, QDir::Files | QDir::Hidden);
    }
    // What a start tells in the window, the marks a kill left among it, once the window shows it.
    [[nodiscard]] static QList<StoreDamage::Told> toldAtStart(const QString& folder) {
        StoreDamage::takeUntold(folder);
        QList<StoreDamage::Told> told;
        StoreDamage::setSink([&](const QList<StoreDamage::Told>& batch) { told += batch; }, std::chrono::milliseconds(0));
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        StoreDamage::clearSink();
        return told;
    }

    struct Run {
        QStringList steps;
        bool opened = false;
    };
    // One child salvaging the store: stopped at its stopAt-th step point and killed there, or
    // killed `delay` after its start.
    static Run runOnce(const DamagedStore& store, int stopAt, std::chrono::milliseconds delay) {
        test::ChildProcess child(test::buildDirectory() + QStringLiteral("/tests/SorvelStoreWriterChild"),
                                 {QStringLiteral("salvage %1 %2").arg(QString::fromLatin1(store.name)).arg(stopAt)});
        child.start();
        QByteArray output;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto readSome = [&](int ms) {
            child.process().waitForReadyRead(ms);
            output += child.process().readAllStandardOutput();
        };
        if (stopAt > 0) {
            while (test::stateOf(child.pid()) != 'T' && !output.contains("opened\n") &&
                   child.process().state() != QProcess::NotRunning && std::chrono::steady_clock::now() < deadline)
                readSome(1);
        } else if (delay.count() > 0) {
            QThread::msleep(qulonglong(delay.count()));
        } else {
            while (!output.contains("opened\n") && child.process().state() != QProcess::NotRunning &&
                   std::chrono::steady_clock::now() < deadline)
                readSome(20);
        }
        ::kill(pid_t(child.pid()), SIGKILL);
        child.process().waitForFinished(10000);
        output += child.process().readAllStandardOutput();
        Run run;
        for (const QByteArray& line : output.split('\n')) {
            if (line == "opened") run.opened = true;
            if (line.startsWith("step ")) run.steps.append(QString::fromUtf8(line.mid(line.indexOf(' ', 5) + 1)));
        }
        return run;
    }
};

TEST_P(KilledSalvageTest, AKillAnywhereInTheSalvageLosesNothingThatReadNorItsTelling) {
    const DamagedStore& store = GetParam();
    const QString path = store.path();
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray damaged = store.damaged();
    const unsigned seed = qEnvironmentVariableIsSet("SORVEL_KILL_SEED") ? qEnvironmentVariable("SORVEL_KILL_SEED").toUInt()
                                                                         : std::random_device{}();
    std::cout << "seed " << seed << " (SORVEL_KILL_SEED)" << std::endl;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> instant(1, 400);
    const auto prepare = [&] {
        for (const QString& copy : copies(path)) QFile::remove(copy);
        for (const QString& mark : marks(folder)) QFile::remove(QDir(folder).filePath(mark));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(damaged), damaged.size());
    };

    // A round unkilled until the salvage is done: its step points.
    ASSERT_NO_FATAL_FAILURE(prepare());
    const Run whole = runOnce(store, 0, std::chrono::milliseconds(0));
    ASSERT_TRUE(whole.opened);
    const QStringList steps = whole.steps;
    ASSERT_GE(steps.size(), 3) << steps.join(", ").toStdString();
    ASSERT_TRUE(steps.contains(QStringLiteral("store salvage: told"))) << steps.join(", ").toStdString();
    (void)toldAtStart(folder);

    const int rounds = 2 * int(steps.size()) + 12;
    std::map<int, int> placed;
    int toldAgain = 0;
    for (int round = 0; round <= rounds; ++round) {
        // Every other round stops at the next step point in turn; the others at a random instant.
        const int stopAt = round % 2 ? (round / 2) % int(steps.size()) + 1 : 0;
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", round " << round
                                          << (stopAt > 0 ? " at «" + steps[stopAt - 1].toStdString() + "»" : ""));
        ASSERT_NO_FATAL_FAILURE(prepare());
        const Run run = runOnce(store, stopAt, std::chrono::milliseconds(stopAt > 0 ? 0 : instant(random)));
        if (stopAt > 0 && run.steps.size() == stopAt) ++placed[stopAt];
        const bool written = test::readFile(path) != damaged;

        EXPECT_EQ(store.open(), store.kept) << "what read is still there";
        const QStringList kept = copies(path);
        ASSERT_EQ(kept.size(), 1) << "the damaged bytes lie in one copy";
        EXPECT_EQ(test::readFile(kept.first()), damaged);
        const QList<StoreDamage::Told> told = toldAtStart(folder);
        ASSERT_EQ(told.size(), 1) << "told once";
        EXPECT_TRUE(told.first().detail.endsWith(kept.first())) << told.first().detail.toStdString();
        if (written) ++toldAgain;
        EXPECT_EQ(test::temporariesIn(folder), QStringList());
        EXPECT_EQ(marks(folder), QStringList()) << "shown, the mark goes";

        EXPECT_EQ(store.open(), store.kept) << "read whole the next time";
        EXPECT_TRUE(toldAtStart(folder).isEmpty()) << "and said no more";
        EXPECT_EQ(copies(path).size(), 1) << "and not set aside again";
    }
    std::cout << store.name << ": " << rounds + 1 << " kills, " << toldAgain
              << " after the salvaged file was written: told from the mark" << std::endl;
    for (int step = 1; step <= int(steps.size()); ++step) {
        std::cout << "  placed at «" << steps[step - 1].toStdString() << "»: " << placed[step] << std::endl;
        EXPECT_GE(placed[step], 1) << "no kill landed at «" << steps[step - 1].toStdString() << "»";
    }
    EXPECT_GE(toldAgain, 1) << "a kill after the write and before the window showed it";
}

INSTANTIATE_TEST_SUITE_P(Stores, KilledSalvageTest, ::testing::ValuesIn(damagedStores), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(uchar(*c))) name += name.empty() || c[-1] == ' ' ? char(std::toupper(uchar(*c))) : *c;
    return name;
});

} // namespace
