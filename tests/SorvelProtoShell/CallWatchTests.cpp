// The call watch over a real signaling log that a writer appends to while it runs, cut at split
// points inside lines, and the call file it keeps and reads back.

#include "Calls/CallWatch.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

QString local(const QDateTime& at) {
    // The log's own stamp: the year's last digit, month, day, then the time.
    return at.toString(QStringLiteral("yyyyMMdd-HHmmss")).mid(3) + QStringLiteral(".250");
}
QString slotsLine(const QDateTime& at, const QStringList& voiced) {
    QStringList slotList;
    for (const QString& who : voiced)
        slotList.append("{\"vad\":true,\"participant\":{\"participantId\":\"" + who + "\"}}");
    return local(at) + " I SignalingMessage SlotsConfig {\"slotsConfig\":{\"audioSlots\":[" + slotList.join(',') +
           "]}}\n";
}
QString namesLine(const QDateTime& at, const QString& who, const QString& name) {
    return local(at) + " I UpsertDescription {\"upsertDescription\":{\"description\":[{\"id\":\"" + who +
           "\",\"meta\":{\"name\":\"" + name + "\"}}]}}\n";
}

class CallWatchTest : public ::testing::Test {
protected:
    CallWatchTest() {
        environment.set("SORVEL_TELEMOST_LOGS", logs.path().toStdString());
        environment.set("SORVEL_CALLS_PATH", (calls.path() + "/kept/calls").toStdString());
        QDir().mkpath(logs.path() + "/goloom");
        log.setFileName(logs.path() + "/goloom/goloom_signaling.log");
        EXPECT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Append));
    }
    void append(const QByteArray& bytes) {
        log.write(bytes);
        log.flush();
    }

    test::ScopedEnvironment environment;
    QTemporaryDir logs;
    QTemporaryDir calls;
    QFile log;
    CallWatch watch;
    const QDateTime start = QDateTime::currentDateTime().addSecs(-60);
};

TEST_F(CallWatchTest, LinesAppendedInPiecesBecomeTheCallFileOfTheSession) {
    // Announced before the recording: never read.
    append(namesLine(start.addSecs(-5), "A", "Старое имя").toUtf8());
    test::runTask(watch.begin(start));
    ASSERT_TRUE(watch.running());

    const QByteArray appended = (namesLine(start.addSecs(1), "A", "Анна") + slotsLine(start.addSecs(2), {"A"}) +
                                 slotsLine(start.addSecs(4), {"A", "B"}) + slotsLine(start.addSecs(7), {"B"}) +
                                 namesLine(start.addSecs(8), "B", "Борис") + slotsLine(start.addSecs(9), {"B"}))
                                    .toUtf8();
    // The writer cuts its output at random points, lines and UTF-8 sequences included; the watch
    // reads between the pieces on its own and when asked.
    QRandomGenerator random(72);
    // One cut inside the first "А" of a name.
    const qsizetype cut = appended.indexOf("Анна") + 1;
    append(appended.left(cut));
    watch.sip();
    for (qsizetype at = cut; at < appended.size();) {
        const qsizetype piece = std::min<qsizetype>(appended.size() - at, 1 + random.bounded(40));
        append(appended.mid(at, piece));
        at += piece;
        if (random.bounded(2) == 0) watch.sip();
        else test::spin(std::chrono::milliseconds(5));
    }
    const QDateTime stop = start.addSecs(12);
    const std::optional<CallLog::Talk> talk = test::runTask(watch.end(stop));
    EXPECT_FALSE(watch.running());
    ASSERT_TRUE(talk);
    const QList<CallLog::Speech> spans{
        {"A", start.addSecs(2), start.addSecs(7)},
        // Still speaking at the stop.
        {"B", start.addSecs(4), stop},
    };
    // Stamps are whole seconds.
    const auto whole = [](const QDateTime& at) { return QDateTime::fromSecsSinceEpoch(at.toSecsSinceEpoch()); };
    ASSERT_EQ(talk->spans.size(), 2);
    EXPECT_EQ(talk->spans[0].who, "A");
    EXPECT_EQ(talk->spans[0].begin, whole(spans[0].begin));
    EXPECT_EQ(talk->spans[0].end, whole(spans[0].end));
    EXPECT_EQ(talk->spans[1].who, "B");
    EXPECT_EQ(talk->spans[1].end, stop);
    EXPECT_EQ(talk->names, (std::map<QString, QString>{{"A", "Анна"}, {"B", "Борис"}}));

    test::runTask(watch.keep(*talk, "2026-12-19 10-00"));
    const QString path = calls.path() + "/kept/calls/2026-12-19 10-00.json";
    ASSERT_EQ(CallWatch::fileURL("2026-12-19 10-00"), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_FALSE(saved.contains('\n')) << "compact";
    EXPECT_TRUE(saved.startsWith("{\"names\":{\"A\":\"Анна\""));
    const std::optional<CallLog::Talk> back = CallWatch::kept("2026-12-19 10-00", start);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->spans, talk->spans);
    EXPECT_EQ(back->names, talk->names);

    // A session id that is no plain file name gets no file.
    EXPECT_FALSE(CallWatch::fileURL("../escape"));
    EXPECT_FALSE(CallWatch::fileURL(""));
    EXPECT_FALSE(CallWatch::fileURL("a\nb"));
}

TEST_F(CallWatchTest, NamesWithoutSpeechOrNoLogLeaveNoCallFile) {
    test::runTask(watch.begin(start));
    append(namesLine(start.addSecs(1), "A", "Анна").toUtf8());
    append(slotsLine(start.addSecs(2), {}).toUtf8());
    EXPECT_FALSE(test::runTask(watch.end(start.addSecs(5))));

    // A second begin without an end restarts the watch: only its own spans count.
    test::runTask(watch.begin(start));
    append(slotsLine(start.addSecs(3), {"A"}).toUtf8());
    test::runTask(watch.begin(start.addSecs(4)));
    append(slotsLine(start.addSecs(5), {"B"}).toUtf8());
    const std::optional<CallLog::Talk> talk = test::runTask(watch.end(start.addSecs(6)));
    ASSERT_TRUE(talk);
    ASSERT_EQ(talk->spans.size(), 1);
    EXPECT_EQ(talk->spans[0].who, "B");

    log.remove();
    test::runTask(watch.begin(start));
    EXPECT_FALSE(watch.running());
    EXPECT_FALSE(test::runTask(watch.end(start.addSecs(1))));
}

TEST_F(CallWatchTest, ACallFileLackingAKeyOrSpansReadsAsNone) {
    const QString folder = calls.path() + "/kept/calls";
    QDir().mkpath(folder);
    const std::pair<const char*, bool> cases[] = {
        {R"({"names":{},"spans":[{"who":"A","from":-0.5,"to":3}]})", true},
        {R"({"names":{},"spans":[]})", false},
        {R"({"spans":[{"who":"A","from":0,"to":3}]})", false},
        {R"({"names":{}})", false},
        {R"({"names":{},"spans":[{"who":"A","from":0}]})", false},
        {R"([1])", false},
    };
    for (const auto& [text, readable] : cases) {
        QFile file(folder + "/s.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        const auto talk = CallWatch::kept("s", start);
        EXPECT_EQ(talk.has_value(), readable) << text;
        if (talk) EXPECT_EQ(talk->spans.first().begin, start.addMSecs(-500));
    }
}

} // namespace
