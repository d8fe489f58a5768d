// Worker markers and the sweep at start-up, with real processes.

#include "HostFixture.h"
#include "Platform/Process/ProcessInfo.h"
#include "SorvelProto/Transcription/WorkerProcessRegistry.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/ChildProcess.h"

#include <QFileInfo>
#include <unistd.h>

namespace sorvel::test {
namespace {

using proto::WorkerProcessRegistry::Marker;
namespace Registry = proto::WorkerProcessRegistry;

class WorkerRegistryTest : public HostTest {
protected:
    // A program copied under the name given, so /proc names it so.
    QString copyAs(const QString& program, const QString& name) {
        // Each copy gets a numbered folder of its own, so two programs can share a file name and
        // QFile::copy, which refuses to overwrite, does not meet an earlier copy.
        const QString folder = home.path() + QStringLiteral("/programs/") + QString::number(m_copies++);
        QDir().mkpath(folder);
        const QString copy = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(program, copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // run() compares this path with the one the system reports for the process, where symlinks
        // are already resolved. With a home below a symlink, the plain path would not match and
        // the wait would time out.
        return QFileInfo(copy).canonicalFilePath();
    }
    // Started and past its exec.
    std::unique_ptr<ChildProcess> run(const QString& program, QStringList arguments) {
        auto child = std::make_unique<ChildProcess>(program, std::move(arguments));
        child->start();
        // Until its exec a forked child still shows the test's own executable, and a sweep at that
        // moment would judge the wrong program.
        EXPECT_TRUE(
            waitUntil([&] { return platform::ProcessInfo::executablePath(pid_t(child->pid())) == program; }));
        return child;
    }
    // Writes the file directly instead of registering the worker, so a test can record any parent
    // and start time it likes. The file is named after the pid in the marker, and its data reaches
    // the disk when the QFile is destroyed on return.
    QString writeMarker(const Marker& marker, const QString& folder) {
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/%1.json").arg(marker.pid);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(marker.encoded());
        return path;
    }

private:
    int m_copies = 0;
};

TEST_F(WorkerRegistryTest, TheSweepKillsOnlyWorkersWhoseApplicationIsGone) {
    const QString worker = copyAs(standInPath(), QStringLiteral("SorvelTranscriptionWorker"));
    const QString application =
        copyAs(ChildProcess::locate(QStringLiteral("sleep")), QStringLiteral("SorvelProto"));
    // Has to outlive both sweeps, since the spared worker is spared only while this process runs.
    const auto parent = run(application, {QStringLiteral("60")});
    const qint32 parentPid = qint32(parent->pid());
    const quint64 parentStart = *platform::ProcessInfo::startTime(parentPid);

    // The rows differ only in the application they record. A pid alone does not spare a worker:
    // the third row has the live application's pid with a start time one higher, which reads as a
    // later process under a reused id.
    const struct {
        const char* name;
        std::optional<qint32> parentPid;
        std::optional<quint64> parentStartTime;
        bool killed;
    } workers[] = {
        {"recorded application gone", ChildProcess::endedProcessID(), 1, true},
        {"recorded application is another program", qint32(::getpid()),
         platform::ProcessInfo::startTime(::getpid()), true},
        {"recorded application's id taken by a later SorvelProto", parentPid, parentStart + 1, true},
        {"application alive", parentPid, parentStart, false},
        // With no parent recorded, the worker's own parent is judged: here the test, no SorvelProto.
        {"nothing recorded", std::nullopt, std::nullopt, true},
    };
    std::vector<std::unique_ptr<ChildProcess>> running;
    std::vector<QString> markers;
    for (const auto& w : workers) {
        running.push_back(run(worker, {QStringLiteral("--stay")}));
        markers.push_back(writeMarker({qint32(running.back()->pid()), worker, w.parentPid, w.parentStartTime},
                                      markerFolder()));
    }
    // Markers that no longer name a worker of ours: deleted, their processes spared.
    const auto stranger = run(copyAs(ChildProcess::locate(QStringLiteral("sleep")), QStringLiteral("sleep")),
                              {QStringLiteral("60")});
    // The pid is alive but runs another program than the marker records, as after the system has
    // given a dead worker's id to someone else.
    const QString takenOver =
        writeMarker({qint32(stranger->pid()), worker, ChildProcess::endedProcessID(), 1}, markerFolder());
    // Here the recorded path does match the running program, so only its file name, which is not
    // the worker's, keeps it from being killed.
    const auto namedOther =
        run(copyAs(standInPath(), QStringLiteral("other-worker")), {QStringLiteral("--stay")});
    const QString otherName = writeMarker({qint32(namedOther->pid()),
                                           QFileInfo(namedOther->process().program()).canonicalFilePath(),
                                           ChildProcess::endedProcessID(), 1},
                                          markerFolder());
    const QString gone = writeMarker(
        {ChildProcess::endedProcessID(), worker, ChildProcess::endedProcessID(), 1}, markerFolder());

    // Four of the five rows are killed. The three markers below them are deleted without a kill
    // and do not count.
    EXPECT_EQ(Registry::sweep(), 4);
    for (std::size_t i = 0; i < std::size(workers); ++i) {
        SCOPED_TRACE(workers[i].name);
        // A killed worker has up to 5 seconds to end. For the spared one the wait must run out its
        // full second and return false, which shows it was not merely slow to die.
        EXPECT_EQ(waitUntil([&] { return !running[i]->isRunning(); },
                            std::chrono::seconds(workers[i].killed ? 5 : 1)),
                  workers[i].killed);
        EXPECT_EQ(QFile::exists(markers[i]), !workers[i].killed);
    }
    EXPECT_TRUE(stranger->isRunning());
    EXPECT_TRUE(namedOther->isRunning());
    EXPECT_FALSE(QFile::exists(takenOver));
    EXPECT_FALSE(QFile::exists(otherName));
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(parent->isRunning());
    // A second sweep finds only the live application's worker, and leaves it.
    EXPECT_EQ(Registry::sweep(), 0);
    // Index 3 is the "application alive" row, so the table's order matters here.
    EXPECT_TRUE(running[3]->isRunning());
}

TEST_F(WorkerRegistryTest, OnlyFilesNamedLikeMarkersAreReadOrDeleted) {
    // A preference may aim the sweep at a folder the user keeps other things in.
    const QString folder = home.path() + QStringLiteral("/Documents");
    {
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(Registry::pathKey), folder);
    }
    EXPECT_EQ(Registry::directoryURL(), folder);
    // A folder whose name fits the marker pattern, to show that the name alone is not enough.
    QDir().mkpath(folder + QStringLiteral("/88.json"));
    // Each name misses the pattern of digits followed by ".json" in one way: no digits, a letter
    // after them, a leading dot, a further suffix, an upper-case extension, a minus sign.
    const QStringList kept = {QStringLiteral("notes.json"), QStringLiteral("12a.json"),
                              QStringLiteral(".1.json"),    QStringLiteral("123.json.bak"),
                              QStringLiteral("7.JSON"),     QStringLiteral("-4.json")};
    for (const QString& name : kept) {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content has both a pid and a worker's executable, so nothing but the file name can
        // keep these files from being taken for markers.
        file.write("{\"pid\": 1, \"executable\": \"/x/SorvelTranscriptionWorker\"}");
    }
    // Named like a marker but cut off in the middle of its JSON: the sweep deletes it without
    // having a process to judge.
    QFile broken(folder + QStringLiteral("/77.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"pid\": ");
    broken.close();
    // The name fits and the target reads like a marker, yet the link must be neither followed nor
    // removed.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/notes.json"), folder + QStringLiteral("/99.json")));

    EXPECT_EQ(Registry::sweep(), 0);
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/88.json")).isDir());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/99.json")).isSymLink());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/77.json")));

    {
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(Registry::pathKey), QString());
    }
    EXPECT_EQ(Registry::directoryURL(), markerFolder());
}

TEST_F(WorkerRegistryTest, RegisteringWritesOneMarkerPerWorker) {
    // A sweep with nothing registered must not create the folder either.
    EXPECT_EQ(Registry::sweep(), 0);
    EXPECT_FALSE(QDir(markerFolder()).exists());
    const QString first = Registry::registerWorker(4711, standInPath());
    // The same pid leads to the same file, so the second call replaces the first marker. The
    // detour through ".." shows that the executable is stored as a canonical path.
    const QString second = Registry::registerWorker(4711, QStringLiteral("/usr/bin/../bin/true"));
    EXPECT_EQ(first, second);
    // Hidden files are listed too, so a temporary file left behind by the writing would raise the
    // count.
    EXPECT_EQ(QDir(markerFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto marker = Marker::decode(file.readAll());
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->executable, QFileInfo(QStringLiteral("/usr/bin/true")).canonicalFilePath());
    Registry::unregister(first);
    // Giving up a marker that is already gone, or that never existed, must do no harm.
    Registry::unregister(first);
    Registry::unregister(std::nullopt);
    EXPECT_FALSE(QFile::exists(first));
    // Each input breaks one rule: no pid, no executable, a pid of 4294967296, which would wrap to
    // 0 in 32 bits, a parent pid that is a string, and an array in place of an object.
    for (const QByteArray& bad :
         {QByteArray("{\"executable\":\"/a\"}"), QByteArray("{\"pid\":1}"),
          QByteArray("{\"pid\":4294967296,\"executable\":\"/a\"}"),
          QByteArray("{\"pid\":1,\"executable\":\"/a\",\"parentPid\":\"x\"}"), QByteArray("[]")})
        EXPECT_FALSE(Marker::decode(bad)) << bad.toStdString();
}

} // namespace
} // namespace sorvel::test
