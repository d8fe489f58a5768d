// Servers an earlier run left behind: found by the owner mark in their environment, never by
// their name or their parent.

#include "LocalModelFixture.h"
#include "Platform/Process/ProcessInfo.h"
#include "SorvelProto/LocalModel/LlamaServerOwner.h"
#include "SorvelProto/LocalModel/LoopbackPort.h"
#include "SorvelStorage/SorvelStorage.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::LlamaServerOwner::Mark;

class OrphanSweepTest : public LocalModelTest {
protected:
    // A stand-in running as a server would, with the mark given (none: unmarked) and the data
    // folder of its application (none: started by a version that did not say it).
    std::unique_ptr<ChildProcess> server(const std::optional<QByteArray>& mark,
                                         const std::optional<QString>& folder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QLatin1String(proto::LlamaServerOwner::variable));
        environment.remove(QLatin1String(proto::LlamaServerOwner::folderVariable));
        if (mark)
            environment.insert(QLatin1String(proto::LlamaServerOwner::variable), QString::fromUtf8(*mark));
        if (folder) environment.insert(QLatin1String(proto::LlamaServerOwner::folderVariable), *folder);
        const int port = reservePort();
        auto child = std::make_unique<ChildProcess>(
            llamaServerDouble(),
            QStringList{QStringLiteral("--model"), QStringLiteral("/nowhere.gguf"), QStringLiteral("--port"),
                        QString::number(port), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("--ctx-size"), QStringLiteral("8192"), QStringLiteral("--parallel"),
                        QStringLiteral("1"), QStringLiteral("--log-disable")},
            environment);
        child->start();
        const qint64 pid = child->pid();
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& start : events("start"))
                if (start["pid"] == pid) return true;
            return false;
        }));
        return child;
    }
    bool signalled(qint64 pid) const {
        for (const auto& signal : events("signal"))
            if (signal["pid"] == pid) return true;
        return false;
    }
};

// Fault mended: the sweep sent SIGTERM to any process whose parent was 1 and whose command line held
// the application's path, which on Linux finds nothing of ours (a service manager adopts orphans)
// and may hit a user's own program. Only the mark decides now.
TEST_F(OrphanSweepTest, OnlyMarkedServersWhoseApplicationIsGoneAreEnded) {
    const Mark self = Mark::ofThisProcess();
    const struct {
        const char* name;
        std::optional<QByteArray> mark;
        bool ended;
    } servers[] = {
        {"application gone", Mark{ChildProcess::endedProcessID(), 1, self.executable}.encoded(), true},
        {"application's id taken by a later process",
         Mark{self.pid, self.startTime + 1, self.executable}.encoded(), true},
        {"the id is another program's",
         Mark{self.pid, self.startTime, QStringLiteral("SorvelProto")}.encoded(), true},
        {"application alive", self.encoded(), false},
        {"unmarked: a user's own llama-server", std::nullopt, false},
        {"a mark that is not one", QByteArray("12:abc:SorvelProto"), false},
    };
    std::vector<std::unique_ptr<ChildProcess>> running;
    // Taken now: an ended child no longer tells its id.
    std::vector<qint64> pids;
    for (const auto& s : servers) {
        // Of this home's data folder, as the application marks its servers: other tests' running
        // applications, each in a home of its own, leave them to this sweep.
        running.push_back(server(s.mark, storage::SorvelStorage::current().dataDirectory()));
        pids.push_back(running.back()->pid());
    }
    // Another data folder's orphan is that application's to sweep.
    running.push_back(server(Mark{ChildProcess::endedProcessID(), 1, self.executable}.encoded(),
                             home.path() + QStringLiteral("/another-flavour")));
    const qint64 othersOrphan = running.back()->pid();
    EXPECT_EQ(proto::LocalModel::sweepOrphans(), 3);
    for (std::size_t i = 0; i < std::size(servers); ++i) {
        SCOPED_TRACE(servers[i].name);
        const qint64 pid = pids[i];
        EXPECT_EQ(waitUntil([&] { return signalled(pid); }, std::chrono::seconds(servers[i].ended ? 5 : 1)),
                  servers[i].ended);
        EXPECT_EQ(waitUntil([&] { return !running[i]->isRunning(); },
                            std::chrono::seconds(servers[i].ended ? 5 : 0)),
                  servers[i].ended);
    }
    EXPECT_FALSE(signalled(othersOrphan));
    EXPECT_TRUE(running.back()->isRunning());
    EXPECT_EQ(journal(QStringLiteral("своя модель:")),
              QStringList{QStringLiteral("действие · своя модель: прибрал брошенных движков - 3")});
    EXPECT_EQ(proto::LocalModel::sweepOrphans(), 0);
    EXPECT_EQ(journal(QStringLiteral("своя модель:")).size(), 1) << "nothing ended, nothing written";
}

// Started before the application said its data folder: any application of this user sweeps it
// (another test's too, so only its end is asked here, not whose sweep it was).
TEST_F(OrphanSweepTest, AnOrphanOfAnOlderVersionWithoutItsFolderIsEnded) {
    const auto orphan =
        server(Mark{ChildProcess::endedProcessID(), 1, Mark::ofThisProcess().executable}.encoded(), std::nullopt);
    const qint64 pid = orphan->pid();
    proto::LocalModel::sweepOrphans();
    EXPECT_TRUE(waitUntil([&] { return signalled(pid); }, std::chrono::seconds(5)));
    EXPECT_TRUE(waitUntil([&] { return !orphan->isRunning(); }, std::chrono::seconds(5)));
}

TEST(OwnerMark, ReadsOnlyWhatItWrites) {
    const Mark mark{4242, 123456789, QStringLiteral("Sorvel:Proto")};
    EXPECT_EQ(mark.encoded(), QByteArray("4242:123456789:Sorvel:Proto"));
    EXPECT_EQ(Mark::decode(mark.encoded()), mark);
    for (const char* bad :
         {"", "4242", "4242:1", "4242:1:", "-1:1:SorvelProto", "+1:1:SorvelProto", "01:1:SorvelProto",
          " 1:1:SorvelProto", "1:x:SorvelProto", "0:1:SorvelProto", "99999999999:1:SorvelProto"})
        EXPECT_FALSE(Mark::decode(QByteArray(bad))) << bad;
    EXPECT_EQ(platform::ProcessInfo::environmentVariable(::getpid(), "SORVEL_NO_SUCH_VARIABLE"),
              std::nullopt);
}

} // namespace
} // namespace sorvel::test
