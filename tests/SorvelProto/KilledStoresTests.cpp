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
#include "People/SpeakerFaces.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "Platform/Calendars/VdirCalendars.h"
#include "Processing/ImportQueue.h"
#include "Processing/KeepAwake.h"
#include "Processing/RecordMarks.h"
#include "Processing/VideoLink.h"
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

// A damaged store's salvage on open (a copy of the damaged file linked aside, then what still reads
// written in its place) killed at random instants, as a crash kills it, and opened again as the
// application opens it: every entry that read is still there, the damaged bytes lie in a copy, and
// no temporary outlives the open. One kill is placed between the copy and the replace. The seed is
// printed; SORVEL_KILL_SEED runs it again.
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
};

TEST_P(KilledSalvageTest, AKillAnywhereInTheSalvageLosesNothingThatRead) {
    const DamagedStore& store = GetParam();
    const QString path = store.path();
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray damaged = store.damaged();
    const unsigned seed = qEnvironmentVariableIsSet("SORVEL_KILL_SEED") ? qEnvironmentVariable("SORVEL_KILL_SEED").toUInt()
                                                                         : std::random_device{}();
    std::cout << "seed " << seed << " (SORVEL_KILL_SEED)" << std::endl;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> instant(0, 500);
    constexpr int rounds = 16;
    int before = 0, between = 0, after = 0;
    for (int round = 0; round <= rounds; ++round) {
        // The last round's kill is placed between the two steps.
        const bool placed = round == rounds;
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", round " << round << (placed ? " (placed)" : ""));
        for (const QString& copy : copies(path))
            QFile::remove(copy);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(damaged), damaged.size());
        file.close();

        test::ChildProcess child(test::buildDirectory() + QStringLiteral("/tests/SorvelStoreWriterChild"),
                                 {QString::fromLatin1(placed ? "aside " : "salvage ") + QString::fromLatin1(store.name)});
        child.start();
        if (placed) {
            ASSERT_TRUE(child.process().waitForReadyRead(30000)) << child.describe().toStdString();
        } else {
            QThread::msleep(instant(random));
        }
        ::kill(pid_t(child.pid()), SIGKILL);
        ASSERT_TRUE(child.process().waitForFinished(10000));
        if (copies(path).isEmpty())
            ++before;
        else if (test::readFile(path) == damaged)
            ++between;
        else
            ++after;

        EXPECT_EQ(store.open(), store.kept) << "what read is still there";
        const QStringList kept = copies(path);
        ASSERT_FALSE(kept.isEmpty()) << "the damaged bytes lie in a copy";
        for (const QString& copy : kept)
            EXPECT_EQ(test::readFile(copy), damaged) << copy.toStdString();
        EXPECT_EQ(test::temporariesIn(folder), QStringList());
        EXPECT_EQ(store.open(), store.kept) << "read whole the next time";
        EXPECT_EQ(copies(path).size(), kept.size()) << "and not set aside again";
    }
    std::cout << store.name << ": " << rounds + 1 << " kills: " << before << " before the copy, " << between
              << " between the copy and the replace, " << after << " after the replace" << std::endl;
    EXPECT_GE(between, 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, KilledSalvageTest, ::testing::ValuesIn(damagedStores), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(uchar(*c))) name += name.empty() || c[-1] == ' ' ? char(std::toupper(uchar(*c))) : *c;
    return name;
});

} // namespace
