// The cap on calendar servers' answers: an answer is taken from Qt as it arrives, Qt holding no more
// than a piece of it, so an answer that never ends fills no memory even while the main thread is
// busy and takes none of it.
#include "EndlessAnswer.h"
#include "SorvelAPI/ThreadNetworkManager.h"
#include "SorvelProto/Tasks/CalendarReplies.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"

#include <QFile>
#include <QNetworkReply>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using namespace std::chrono_literals;

namespace {

// The process's most resident memory since the last reset (VmHWM), in bytes.
qint64 peakResident() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

constexpr qint64 mebibyte = 1024 * 1024;

} // namespace

TEST(CalendarRepliesTest, AnAnswerUpToTheCapComesWholeAndOneByteMoreIsCut) {
    test::LoopbackHttpServer server;
    for (const bool chunked : {false, true})
        for (const qint64 size :
             {qint64(0), 3 * mebibyte + 7, CalendarReplies::bound, CalendarReplies::bound + 1}) {
            SCOPED_TRACE((chunked ? "chunked, " : "with its length, ") + std::to_string(size) + " bytes");
            QByteArray sent(size, 'x');
            for (qint64 at = 0; at < size; at += 4096)
                sent[at] = char('a' + at / 4096 % 26);
            test::HttpResponse answer = test::HttpResponse::text(sent, 207, "application/xml");
            if (chunked) answer.asChunked();
            server.enqueue(answer);
            std::unique_ptr<QNetworkReply> reply(
                api::threadNetworkManager().get(QNetworkRequest(server.url("/day"))));
            const CalendarReplies::Cap cap(*reply);
            ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }, 120s));
            EXPECT_EQ(cap.exceeded(), size > CalendarReplies::bound);
            EXPECT_EQ(cap.body(), cap.exceeded() ? QByteArray() : sent);
        }
}

TEST(CalendarRepliesTest, AnEndlessAnswerHoldsNoMoreThanTheCapWhileTheMainThreadIsBusy) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer keeps freed memory resident, so the process's peak says nothing";
#endif
    test::EndlessSender sender(8 * CalendarReplies::bound);
    std::unique_ptr<QNetworkReply> reply(api::threadNetworkManager().get(QNetworkRequest(sender.url())));
    const CalendarReplies::Cap cap(*reply);
    ASSERT_TRUE(test::waitUntil([&] { return sender.answering(); }, 60s));
    ASSERT_TRUE(resetPeak()) << "the kernel keeps no resettable peak of resident memory";
    const qint64 before = peakResident();

    // The window is busy with something else: none of this thread's events run while the server
    // goes on sending, until it has sent eight times the cap or the client stopped taking it.
    ASSERT_TRUE(sender.holdUntilSentOrStalled(2s, 300s));
    const qint64 sentWhileBusy = sender.sent();
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }, 120s));
    EXPECT_TRUE(cap.exceeded());
    const qint64 grown = peakResident() - before;
    EXPECT_LT(grown, CalendarReplies::bound + CalendarReplies::bound / 2)
        << "the process grew by " << grown / mebibyte << " MiB; the server sent " << sentWhileBusy / mebibyte
        << " MiB while the main thread was busy";
}
