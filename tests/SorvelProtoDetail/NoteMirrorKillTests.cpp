// A note's first mirror killed (SIGKILL, as a crash) at random instants and between its steps: the
// note's file made in the notes folder and the notes file that names it. After each kill the store
// opens as the application opens it, and then no note it announced is lost, the notes file is
// whole, no temporary of either folder is left, and every note file is the one file of one note.

#include "../SorvelProtoLibrary/LibraryFixture.h"
#include "Detail/RecordNotes.h"
#include "People/StoreFile.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/KilledWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <unistd.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

using namespace std::chrono_literals;

class NoteMirrorKillTest : public test::LibraryTest {
protected:
    NoteMirrorKillTest() { QDir().mkpath(root); }

    [[nodiscard]] static QString storePath() {
        return StoreFile::path(QString::fromLatin1(RecordNotes::fileName));
    }
    [[nodiscard]] static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The files the notes file names, by record.
    [[nodiscard]] static QJsonObject storedFiles() {
        return QJsonDocument::fromJson(read(storePath())).object().value(QStringLiteral("files")).toObject();
    }
    [[nodiscard]] std::unique_ptr<test::ChildProcess> child() const {
        auto made = std::make_unique<test::ChildProcess>(
            test::buildDirectory() + QStringLiteral("/tests/SorvelNoteMirrorChild"), QStringList{root});
        made->start();
        return made;
    }
    static bool ready(test::ChildProcess& process) {
        return test::waitUntil(
                   [&] { return process.process().waitForReadyRead(10) || process.process().canReadLine(); },
                   60s) &&
               process.process().readLine().trimmed() == "ready";
    }
    // The ids the child said it mirrored before it was killed.
    static QList<qint64> announced(test::ChildProcess& process) {
        process.process().waitForFinished(10000);
        QList<qint64> ids;
        for (const QByteArray& line : process.process().readAllStandardOutput().split('\n'))
            if (line.startsWith("mirrored ")) ids.append(line.mid(9).toLongLong());
        return ids;
    }
    static void kill(test::ChildProcess& process) {
        ::kill(pid_t(process.pid()), SIGKILL);
        process.process().waitForFinished(10000);
    }

    // The notes file's member (an object of paths by record).
    [[nodiscard]] static QStringList stored(const char* member) {
        QStringList paths;
        const QJsonObject object =
            QJsonDocument::fromJson(read(storePath())).object().value(QLatin1String(member)).toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            paths.append(it.value().toString());
        return paths;
    }

    // The two moments between the steps of a first mirror: the note's file has come into the notes
    // root and the notes file does not name it as the note's yet; the notes file names the file
    // about to be made and it is not there yet.
    enum class Between { fileMadeNotNamed, nameSavedFileNotMade };

    // Kills the child, stopped first, at such a moment, watching the folder where the step before
    // it lands. The note file the cut mirror was making, or nothing when the moment never came
    // within the ceiling.
    std::optional<QString> killBetweenTheSteps(test::ChildProcess& process, Between between) {
        const QString folder = between == Between::fileMadeNotNamed ? root : test::LibraryTest::folder();
        const int watch = ::inotify_init1(IN_CLOEXEC);
        if (watch < 0 ||
            ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO) < 0)
            return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        const auto landed = [&](const QString& name) -> std::optional<QString> {
            if (between == Between::fileMadeNotNamed) {
                const QString path = root + QLatin1Char('/') + name;
                if (name.endsWith(QStringLiteral(".md")) && !name.startsWith(QLatin1Char('.')) &&
                    QFileInfo::exists(path) && !stored("files").contains(path))
                    return path;
                return std::nullopt;
            }
            if (name != QLatin1String(RecordNotes::fileName)) return std::nullopt;
            for (const QString& path : stored("pending"))
                if (!QFileInfo::exists(path)) return path;
            return std::nullopt;
        };
        std::optional<QString> killed;
        alignas(inotify_event) char buffer[16 * 1024];
        while (!killed && std::chrono::steady_clock::now() < deadline && process.isRunning()) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0) continue;
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length && !killed;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (!event->len) continue;
                ::kill(pid_t(process.pid()), SIGSTOP);
                while (test::stateOf(process.pid()) != 'T' && std::chrono::steady_clock::now() < deadline)
                    QThread::usleep(100);
                killed = landed(QFile::decodeName(event->name));
                if (killed)
                    kill(process);
                else
                    ::kill(pid_t(process.pid()), SIGCONT);
            }
        }
        ::close(watch);
        return killed;
    }

    // Opens the store as the application does and holds what a kill may break against it.
    // The file a mirror cut between its steps was making is then the file of its note.
    void expectWholeAfterTheOpen(const QList<qint64>& announcedIds, const std::optional<QString>& cut,
                                 const std::string& round) {
        SCOPED_TRACE(round);
        RecordNotes notes(library,
                          {vault::VaultLocationStore::fixed(root), {}, {}, [&](const StoreDamage::Damage&) {
                               ADD_FAILURE() << "the notes file was damaged";
                           }});
        EXPECT_FALSE(notes.readBroken()) << "torn";
        for (const qint64 id : announcedIds) {
            EXPECT_EQ(notes.note(int(id)), QStringLiteral("Заметка %1: созвониться во вторник.").arg(id))
                << "lost " << id;
            EXPECT_TRUE(notes.fileOf(id).has_value()) << "no file for " << id;
        }
        EXPECT_EQ(test::temporariesIn(test::LibraryTest::folder()), QStringList()) << "in the data folder";
        const QStringList hidden =
            QDir(root).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(hidden, QStringList()) << "temporaries in the notes folder";
        // Each note file is the file of exactly one note and holds it; no note has two.
        QHash<QString, qint64> owner;
        for (auto it = notes.byItem().cbegin(); it != notes.byItem().cend(); ++it) {
            const auto file = notes.fileOf(it.key());
            if (!file) continue;
            EXPECT_FALSE(owner.contains(*file)) << file->toStdString();
            owner.insert(*file, it.key());
            EXPECT_EQ(read(*file), it.value().toUtf8()) << file->toStdString();
        }
        for (const QString& name : QDir(root).entryList({QStringLiteral("*.md")}, QDir::Files))
            EXPECT_TRUE(owner.contains(root + QLatin1Char('/') + name)) << "orphaned: " << name.toStdString();
        if (cut) EXPECT_TRUE(owner.contains(*cut)) << "the cut mirror's file: " << cut->toStdString();
    }

    QString root = home.path() + QStringLiteral("/Documents/SORVEL");
    Library library{manual.clock()};
};

// Kills at random instants drawn from a seed the test prints (SORVEL_NOTE_KILL_SEED repeats a run,
// SORVEL_NOTE_KILL_ROUNDS kills more often), and in four rounds between the steps: twice just
// after a note's file came into the notes folder while the notes file did not name it as the
// note's yet, twice just after the notes file named the file about to be made.
TEST_F(NoteMirrorKillTest, AKillAtAnyInstantOfTheFirstMirrorLosesNothingAndLeavesOneFilePerNote) {
    const QByteArray seedText = qgetenv("SORVEL_NOTE_KILL_SEED");
    bool seedRead = true;
    const auto seed =
        seedText.isEmpty() ? uint32_t(std::random_device{}()) : uint32_t(seedText.toULong(&seedRead));
    ASSERT_TRUE(seedRead) << "SORVEL_NOTE_KILL_SEED is no number: " << seedText.constData();
    const int rounds = qEnvironmentVariableIsSet("SORVEL_NOTE_KILL_ROUNDS")
                           ? qEnvironmentVariableIntValue("SORVEL_NOTE_KILL_ROUNDS")
                           : 12;
    std::printf("SORVEL_NOTE_KILL_SEED=%u SORVEL_NOTE_KILL_ROUNDS=%d\n", seed, rounds);
    std::fflush(stdout);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> instants(0, 1500);

    int between = 0;
    int inside = 0;
    QList<qint64> all;
    for (int round = 0; round < rounds + 4; ++round) {
        const bool placed = round < 4;
        const std::string name = (placed ? "between the steps, round " : "at random, round ") +
                                 std::to_string(round + 1) +
                                 ", SORVEL_NOTE_KILL_SEED=" + std::to_string(seed);
        const auto writer = child();
        std::optional<QString> cut;
        ASSERT_TRUE(ready(*writer)) << name << ": " << writer->describe().toStdString();
        if (placed) {
            const Between moment = round % 2 == 0 ? Between::fileMadeNotNamed : Between::nameSavedFileNotMade;
            cut = killBetweenTheSteps(*writer, moment);
            ASSERT_TRUE(cut) << name << ": the moment never came";
            ++between;
        } else {
            QThread::msleep(qulonglong(instants(random)));
            kill(*writer);
        }
        const QList<qint64> ids = announced(*writer);
        // The child mirrors back to back: a kill after its first note lands inside a mirror.
        if (!placed && !ids.isEmpty()) ++inside;
        all += ids;
        ASSERT_NO_FATAL_FAILURE(expectWholeAfterTheOpen(all, cut, name));
        if (HasFailure()) break;
    }
    std::printf("kills: %d between the steps, %d at random inside the work of %d\n", between, inside, rounds);
}

} // namespace
