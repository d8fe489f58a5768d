#include "SorvelTranscriptionWorker/StandardInputLines.h"
#include "support/EventLoop.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace sorvel::test {
namespace {

using worker::StandardInputLines;

QCoro::Task<> takeAll(StandardInputLines& lines, QList<QByteArray>& taken, bool& ended) {
    for (;;) {
        auto next = lines.next();
        const auto line = co_await next;
        if (!line) break;
        taken.append(line->text);
    }
    ended = true;
}

// Fault mended: the reader took all input at once and held about thirty times its size for blank
// lines (20 MiB of them held 639 MB). It now holds about one line of the longest length; the rest
// waits in the pipe until the loop takes lines, and nothing is lost.
TEST(StandardInputLinesTest, HoldsAboutOneLongestLineAndLosesNothing) {
    const struct {
        const char* name;
        QByteArray line;
        int count;
        qsizetype mostTaken;
    } cases[] = {
        {"blank lines", "", 1 << 20, 1 << 19},
        {"long lines", QByteArray(900 << 10, 'x'), 4, (2 << 20) + (1 << 19)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
        const QByteArray input = QByteArray(row.line + '\n').repeated(row.count);
        StandardInputLines lines(ends[0]);

        // Offer everything; what the reader and the pipe do not take is refused.
        qsizetype offered = 0;
        QDeadlineTimer quiet(std::chrono::milliseconds(300));
        while (offered < input.size() && !quiet.hasExpired()) {
            const ssize_t wrote =
                ::write(ends[1], input.constData() + offered, size_t(input.size() - offered));
            if (wrote > 0) {
                offered += wrote;
                quiet.setRemainingTime(std::chrono::milliseconds(300));
            } else {
                ASSERT_EQ(errno, EAGAIN);
                QThread::msleep(5);
            }
        }
        EXPECT_LT(offered, row.mostTaken) << "of " << input.size();

        QList<QByteArray> taken;
        bool ended = false;
        auto taking = takeAll(lines, taken, ended);
        ASSERT_EQ(::fcntl(ends[1], F_SETFL, 0), 0);
        std::thread writer([&] {
            for (qsizetype at = offered; at < input.size();) {
                const ssize_t wrote = ::write(ends[1], input.constData() + at, size_t(input.size() - at));
                if (wrote <= 0) break;
                at += wrote;
            }
            ::close(ends[1]);
        });
        EXPECT_TRUE(waitUntil([&] { return ended; }, std::chrono::seconds(60)));
        writer.join();
        ASSERT_EQ(taken.size(), row.count);
        EXPECT_EQ(taken.first(), row.line);
        EXPECT_EQ(taken.last(), row.line);
    }
}

} // namespace
} // namespace sorvel::test
