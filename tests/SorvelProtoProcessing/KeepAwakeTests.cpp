// The keep-awake holder against a login manager of the test's own on a private system bus.
#include "JournalFiles.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;

// Hands out inhibitors as logind does: the write end of a pipe per call, kept open by whoever
// holds it. The test reads the other end to learn when the last holder closed it.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // A copy of the handle shares the underlying connection, so the object stays reachable for as
    // long as that connection serves the bus.
    explicit FakeLoginManager(QDBusConnection bus)
        : m_bus(std::move(bus)) {
        // The object goes up before the name is claimed: a client that sees the name owned finds
        // the path already answering. The interface name comes from the class info above.
        m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    // Only the read ends belong to this object; the write ends live in the descriptors handed out.
    ~FakeLoginManager() override {
        for (const int end : readEnds)
            ::close(end);
    }

    QStringList calls;
    // Parallel to calls while pipes can be made: the inhibitor of calls[n] is watched through
    // readEnds[n].
    std::vector<int> readEnds;

    // Whether the inhibitor of that call has been closed by every holder.
    [[nodiscard]] bool released(size_t call) const {
        char byte = 0;
        // The read end does not block. With a writer left and no data, read gives -1 and the
        // answer is false; 0 means end of file, so the last copy of the write end is gone. An
        // index without a pipe throws from at().
        return ::read(readEnds.at(call), &byte, 1) == 0;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        calls.append(QStringList{what, who, why, mode}.join(QLatin1Char('|')));
        int ends[2];
        // Close-on-exec matters because a child process that inherited the write end would keep
        // the pipe open after the holder let go.
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        readEnds.push_back(ends[0]);
        // The Qt type duplicates the descriptor it is given. Unless the original is closed here
        // too, this process stays a writer and released() cannot turn true.
        QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }

private:
    QDBusConnection m_bus;
};

class KeepAwakeTest : public test::HomeTest {
protected:
    [[nodiscard]] static QStringList holdLines() {
        QStringList lines;
        for (const QString& line : test::withoutTimes(test::readLines(Trace::filePath())))
            if (line.contains(QStringLiteral("система: "))) lines.append(line);
        return lines;
    }

    test::DBusBusFixture buses{test::DBusBusFixture::Buses::sessionAndSystem};
};

TEST_F(KeepAwakeTest, OverlappingHoldersShareOneInhibitorUntilTheLastRelease) {
    FakeLoginManager login(buses.connect(buses.systemAddress(), QStringLiteral("logind")));
    KeepAwake keeper(buses.system());

    keeper.take(QStringLiteral("запись встречи"));
    ASSERT_TRUE(test::waitUntil([&] { return keeper.inhibiting(); }));
    keeper.take(QStringLiteral("расшифровка встречи"));
    // The pause gives a second Inhibit call time to arrive, if one was sent. The single entry then
    // shows that the second take only raised the count, and that the first reason stays.
    test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(login.calls, QStringList{QStringLiteral("sleep:idle|SORVEL|запись встречи|block")});
    keeper.giveBack();
    EXPECT_TRUE(keeper.inhibiting()) << "the processing still holds";
    EXPECT_FALSE(login.released(0));
    keeper.giveBack();
    EXPECT_FALSE(keeper.inhibiting());
    EXPECT_TRUE(test::waitUntil([&] { return login.released(0); })) << "the descriptor is closed at zero";
    keeper.giveBack();
    EXPECT_EQ(keeper.holders(), 0) << "a release without a hold changes nothing";
    // Two takes and three releases leave just two lines: one at the first hold, one when the count
    // reaches zero.
    EXPECT_EQ(holdLines(), (QStringList{QStringLiteral("состояние · система: попросил не придерживать - запись встречи"),
                                        QStringLiteral("состояние · система: отпустил")}));

    keeper.take(QStringLiteral("повторный разбор"));
    ASSERT_TRUE(test::waitUntil([&] { return keeper.inhibiting(); }));
    EXPECT_EQ(login.calls.size(), 2) << "a hold after zero opens a new activity";
    EXPECT_TRUE(login.calls.last().contains(QStringLiteral("повторный разбор")));
    keeper.giveBack();
    EXPECT_TRUE(test::waitUntil([&] { return login.released(1); }));
}

TEST_F(KeepAwakeTest, AnAnswerAfterTheReleaseIsClosedAtOnce) {
    FakeLoginManager login(buses.connect(buses.systemAddress(), QStringLiteral("logind")));
    KeepAwake keeper(buses.system());
    // Neither call runs the event loop, and the manager lives on this same thread, so Inhibit is
    // answered when the count is already back at zero.
    keeper.take(QStringLiteral("разбор очереди"));
    keeper.giveBack();
    // The pipe has to exist before released(0) may look at it.
    ASSERT_TRUE(test::waitUntil([&] { return login.readEnds.size() == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return login.released(0); }));
    EXPECT_FALSE(keeper.inhibiting());
}

TEST_F(KeepAwakeTest, WithoutALoginManagerTheCountingGoesOnAndIsJournalledOnce) {
    KeepAwake keeper(buses.system());
    for (int round = 0; round < 2; ++round) {
        keeper.take(QStringLiteral("запись встречи"));
        EXPECT_TRUE(keeper.active());
        test::spin(std::chrono::milliseconds(300));
        EXPECT_FALSE(keeper.inhibiting());
        keeper.giveBack();
        EXPECT_FALSE(keeper.active());
    }
    const QStringList lines = holdLines();
    // Two rounds give two requests and two releases, 2 + 2, and the missing service adds one line
    // for both rounds together: 5.
    ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("logind не ответил")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("попросил не придерживать")).size(), 2);
    EXPECT_EQ(lines.filter(QStringLiteral("отпустил")).size(), 2);
}

} // namespace

#include "KeepAwakeTests.moc"
