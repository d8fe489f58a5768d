/*
 * Sends diagnostics events through a client that writes them to a JSON lines log and mirrors
 * network events into a readable journal. Pure formatting is checked first through
 * journalMirrorLine; the fixture then runs real clients against a log in a test home and collects
 * journal lines in memory. The log is written on the calling threads, while journal lines are
 * delivered on the main thread, so tests join their threads, read the log at once and wait for the
 * journal. The last tests use the process-wide client and upload queue.
 */
#include "SorvelDiagnostics/DiagnosticsFiles.h"
#include "SorvelDiagnostics/DiagnosticsLogLocation.h"
#include "SorvelDiagnostics/DiagnosticsLogger.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Services/BackendDiagnostics.h"
#include "SorvelProto/Services/BackendJournalMirror.h"
#include "SorvelProto/Services/ProtoDiagnosticsFiles.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace sorvel::diagnostics;
using sorvel::proto::Trace::Kind;
namespace Backend = sorvel::proto::Backend;
using Backend::JournalMirrorLine;

// The journal as the mirror sees it, recording which thread each line was written on.
struct Journal {
    // Guards both fields below, since a writer that wrongly runs off the main thread would
    // otherwise race with the test.
    std::mutex mutex;
    QList<JournalMirrorLine> lines;
    bool offMainThread = false;

    // The returned function keeps a pointer to this journal, so the journal has to outlive the
    // client it is given to.
    Backend::JournalWriter writer() {
        return [this](Kind kind, const QString& text) {
            const std::lock_guard guard(mutex);
            // Or-ed in, so one line on a wrong thread stays visible whatever follows.
            offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            lines.append({kind, text});
        };
    }
    qsizetype size() {
        const std::lock_guard guard(mutex);
        return lines.size();
    }
};

TEST(JournalMirrorTest, LinesForTheEventShapes) {
    // An empty line means that the event stays out of the journal.
    struct Case {
        const char* category;
        DiagnosticsMetadata metadata;
        std::optional<JournalMirrorLine> line;
    };
    // The outcome must be the last dotted part: api.failed.request and api.requestfailed give
    // nothing, nor does a started event or one about recording. The query and fragment are cut
    // from the path, and a missing duration leaves out its whole suffix. For transport errors the
    // number at the end of the code picks the words, whichever prefix it has, and a number without
    // words of its own reads as a general network failure. Missing error fields leave blanks,
    // hence the double spaces.
    const Case cases[] = {
        {"auth.refresh.succeeded",
         {{"path", "/v4/api/auth/refresh"}, {"duration_ms", "120"}},
         JournalMirrorLine{Kind::state, "сеть: /v4/api/auth/refresh - ответ · 120 мс"}},
        {"api.request.failed",
         {{"path", "/v4/api/x"},
          {"error_kind", "http_status"},
          {"status_code", "500"},
          {"error_code", "http_500"},
          {"duration_ms", "33"}},
         JournalMirrorLine{Kind::failure, "сеть: /v4/api/x - http_status 500 · 33 мс"}},
        // The 401 a session refresh and a second try follow is routine.
        {"api.request.failed",
         {{"path", "/v4/api/limits"},
          {"error_kind", "unauthorized"},
          {"status_code", "401"},
          {"error_code", "unauthorized"},
          {"retry", "after_session_renewal"},
          {"duration_ms", "4"}},
         JournalMirrorLine{Kind::state, "сеть: /v4/api/limits - вход устарел, обновляю и повторяю · 4 мс"}},
        {"api.request.failed",
         {{"path", "/v4/api/limits"}, {"error_kind", "unauthorized"}, {"status_code", "401"}},
         JournalMirrorLine{Kind::failure, "сеть: /v4/api/limits - unauthorized 401"}},
        // Transport failures read as what failed.
        {"api.request.failed",
         {{"path", "/v4/api/x"}, {"error_kind", "timeout"}, {"error_code", "NSURLErrorDomain#-1001"}},
         JournalMirrorLine{Kind::failure, "сеть: /v4/api/x - timeout время ожидания вышло"}},
        {"api.request.failed",
         {{"path", "/v4/api/x"}, {"error_kind", "transport"}, {"error_code", "url_error_-1004"}, {"duration_ms", "3"}},
         JournalMirrorLine{Kind::failure, "сеть: /v4/api/x - transport соединение отклонено · 3 мс"}},
        {"api.request.failed",
         {{"path", "/v4/api/x"}, {"error_kind", "transport"}, {"error_code", "url_error_-1009"}},
         JournalMirrorLine{Kind::failure, "сеть: /v4/api/x - transport нет маршрута до сервера"}},
        {"api.request.failed",
         {{"path", "/v4/api/x"}, {"error_kind", "transport"}, {"error_code", "url_error_-1"}},
         JournalMirrorLine{Kind::failure, "сеть: /v4/api/x - transport сбой сети"}},
        {"api.request.failed",
         {{"path", "/v4/api/x"}, {"error_kind", "transport"}},
         JournalMirrorLine{Kind::failure, "сеть: /v4/api/x - transport "}},
        {"sse.stream.failed",
         {{"path", "/v4/api/s"}},
         JournalMirrorLine{Kind::failure, "сеть: /v4/api/s -  "}},
        {"api.request.succeeded",
         {{"path", "/v4/api/x?email=a@b.c#top"}},
         JournalMirrorLine{Kind::state, "сеть: /v4/api/x - ответ"}},
        {"api.failed.request", {{"path", "/v4/api/x"}}, std::nullopt},
        {"api.requestfailed", {{"path", "/v4/api/x"}}, std::nullopt},
        {"api.request.started", {{"path", "/v4/api/x"}}, std::nullopt},
        {"recording.stop.failed", {{"error_kind", "x"}}, std::nullopt},
        {"recording.stop.succeeded", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Backend::journalMirrorLine(c.category, c.metadata), c.line) << c.category;
}

// The journal is a member of the fixture, so it outlives the clients that test bodies create as
// locals and that hold a pointer to it.
class JournalMirrorFileTest : public sorvel::test::HomeTest {
protected:
    QString logs() const { return home.stateHome() + "/SorvelProto/Logs"; }
    QString file() const { return logs() + "/proto.jsonl"; }
    Journal journal;
};

TEST_F(JournalMirrorFileTest, MirrorsOnlyCheckedNetworkEventsFromTheMainThread) {
    // A size limit of 0 turns rotation off, so the counts below come from one file.
    const DiagnosticsLogger logger(file(), 0, 5);
    const auto client = Backend::journalMirror(DiagnosticsClient::live(logger), journal.writer());
    // Events come from another thread on purpose. The main thread is blocked in join until the
    // calls have returned, so journal lines can reach it only during the wait that follows.
    std::thread([&] {
        client.info("api.request.succeeded", "API request succeeded.",
                    {{"path", "/v4/api/auth/refresh"}, {"duration_ms", "120"}});
        client.error("api.request.failed", "API request failed.",
                     {{"path", "/v4/api/x"}, {"error_kind", "transport"}});
        // Refused by the privacy check: neither the log nor the journal gets any of it.
        client.error("api.request.failed", "API request failed.",
                     {{"path", "/home/anna/private"}, {"error_kind", "transport"}});
        client.info("api.request.succeeded", "API request succeeded.",
                    {{"path", "/v4/api/x?email=anna@mail.ru"}});
        client.error("recording.stop.failed", "Stop failed.");
    }).join();
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return journal.size() >= 2; }));
    // Leaves time for surplus lines to arrive; without it the exact comparison could run before an
    // unwanted third line came in.
    sorvel::test::spin(std::chrono::milliseconds(50));
    // The second line says 0 мс although the call gave no duration, while journalMirrorLine prints
    // none when none is given. The value is therefore added on the way through the client, before
    // the mirror formats the event.
    EXPECT_EQ(journal.lines,
              (QList<JournalMirrorLine>{{Kind::state, "сеть: /v4/api/auth/refresh - ответ · 120 мс"},
                                        {Kind::failure, "сеть: /v4/api/x - transport  · 0 мс"}}));
    EXPECT_FALSE(journal.offMainThread);

    const QByteArray bytes = sorvel::test::readFile(file());
    EXPECT_FALSE(bytes.contains("anna"));
    // Each refused event leaves a notice in its place, without its contents. The pattern runs from
    // the category value into the next key, so it matches the category field and not a mention
    // elsewhere.
    EXPECT_EQ(bytes.count("diagnostics.privacy.rejected\",\"message"), 2);
    // Five calls, five lines: two accepted network events, two notices and the recording event,
    // which is logged but not mirrored.
    EXPECT_EQ(sorvel::test::fileLines(file()).size(), 5);
}

// Every line of every file parses with the keys in order; each writer's events keep their order
// from the oldest archive to the live file.
void checkFiles(const QString& file, int retained, int writers, int* totalLines) {
    // Starts at -1 so that sequence number 0 passes the greater-than check.
    std::vector<int> lastSeen(writers, -1);
    *totalLines = 0;
    // Higher archive numbers are older. With 5 retained files the walk is 4, 3, 2, 1 and then the
    // live file, which is the order of writing.
    for (int i = retained - 1; i >= 0; --i) {
        const QString path = i == 0 ? file : DiagnosticsLogLocation::archiveURL(file, i);
        for (const QByteArray& line : sorvel::test::fileLines(path)) {
            const auto object = sorvel::test::parsedEventLine(line);
            ++*totalLines;
            const auto& meta = object["metadata"];
            // A line without a writer still counts towards the total but has no place in the
            // order.
            if (!meta.contains("writer")) continue;
            const int writer = std::stoi(meta["writer"].get<std::string>());
            const int seq = std::stoi(meta["seq"].get<std::string>());
            // Greater, not exactly one more, because rotation may have dropped lines in between.
            EXPECT_GT(seq, lastSeen[writer]);
            lastSeen[writer] = seq;
        }
    }
}

void writeFromThreads(const DiagnosticsClient& client, int writers, int perWriter) {
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // The loop variable is captured by value; by reference, a thread could see a later
        // writer's number or a variable that is gone. The client is shared by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&client, w, perWriter] {
            for (int i = 0; i < perWriter; ++i) {
                const DiagnosticsMetadata meta{{"writer", QString::number(w)},
                                               {"seq", QString::number(i)},
                                               {"path", "/v4/api/meetings/" + QString::number(i)},
                                               {"duration_ms", QString::number(i % 97)}};
                // Two of the four kinds are network events, so exactly half of what is written is
                // mirrored as long as perWriter is a multiple of 4.
                switch (i % 4) {
                case 0:
                    client.info("api.request.succeeded", "API request succeeded.", meta);
                    break;
                case 1:
                    // Quotes, a backslash and a line break in the message: unless they are
                    // escaped, the event would spill over its line or stop parsing.
                    client.error("api.request.failed", "Сбой: «кавычки» \"и\" \\ слэш\n/v4/api/x", meta);
                    break;
                case 2:
                    client.warning("recording.stop.observed", "Stopped.", meta);
                    break;
                default:
                    // The message holds a private path that must not reach the log; callers search
                    // the files for anna afterwards.
                    client.error("meeting.export.failed", "Could not write /home/anna/secret.m4a", meta);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
}

TEST_F(JournalMirrorFileTest, EightThreadsWithoutRotationLoseNothing) {
    constexpr int writers = 8, perWriter = 500;
    const auto client =
        Backend::journalMirror(DiagnosticsClient::live(DiagnosticsLogger(file(), 0, 5)), journal.writer());
    writeFromThreads(client, writers, perWriter);
    int total = 0;
    // Read straight after the join without waiting, so an event has to be in the file by the time
    // the client call returns. With one file retained just the live one is walked, and 8 * 500 =
    // 4000 lines are expected.
    checkFiles(file(), 1, writers, &total);
    EXPECT_EQ(total, writers * perWriter);
    EXPECT_FALSE(sorvel::test::readFile(file()).contains("anna"));
    // The journal lags behind the log and gets half the events, 2000 lines. Waiting for at least
    // that many and then comparing exactly also catches a surplus that has already arrived.
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return journal.size() >= writers * perWriter / 2; }));
    EXPECT_EQ(journal.size(), writers * perWriter / 2);
}

TEST_F(JournalMirrorFileTest, EightThreadsWithATinyRotationLimit) {
    constexpr int writers = 8, perWriter = 400, retained = 5;
    const auto client = Backend::journalMirror(
        DiagnosticsClient::live(DiagnosticsLogger(file(), 4096, retained)), journal.writer());
    writeFromThreads(client, writers, perWriter);
    // The retained count includes the live file, so 5 means four archives beside proto.jsonl.
    EXPECT_EQ(
        QDir(logs()).entryList(QDir::Files, QDir::Name),
        QStringList({"proto.1.jsonl", "proto.2.jsonl", "proto.3.jsonl", "proto.4.jsonl", "proto.jsonl"}));
    int total = 0;
    checkFiles(file(), retained, writers, &total);
    // Five files of at most 4096 bytes hold no more than 20,480 bytes, far too little for 3200
    // events, so older lines are gone and no exact total can be expected.
    EXPECT_GT(total, 0);
    for (int i = 0; i < retained; ++i) {
        const QString path = i == 0 ? file() : DiagnosticsLogLocation::archiveURL(file(), i);
        EXPECT_LE(QFileInfo(path).size(), 4096) << path.toStdString();
        EXPECT_FALSE(sorvel::test::readFile(path).contains("anna"));
    }
    // Rotation trims the log but not the journal, which still gets its 1600 lines.
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return journal.size() >= writers * perWriter / 2; }));
}

TEST_F(JournalMirrorFileTest, BackendClientWritesTheFlavoursLogAndJournal) {
    // Each test runs in its own process, so the process-wide client is made here, in this home.
    const auto& client = Backend::diagnostics();
    EXPECT_EQ(&client, &Backend::diagnostics());
    std::thread([&] {
        client.info("auth.refresh.succeeded", "Refresh succeeded.",
                    {{"path", "/v4/api/auth/refresh"}, {"duration_ms", "120"}});
        client.error("api.request.failed", "API request failed.",
                     {{"path", "/v4/api/x"}, {"error_kind", "http_status"}, {"status_code", "502"}});
        client.error("recording.stop.failed", "Stop failed.");
    }).join();
    // Reads the journal file afresh on each call, so it can serve as the polling condition.
    const auto journalHas = [&](const QString& line) {
        return sorvel::test::readFile(sorvel::proto::Trace::filePath()).contains(line.toUtf8());
    };
    // Waits for the later of the two mirrored events; the earlier one came from the same thread
    // and is expected to be there by then.
    EXPECT_TRUE(
        sorvel::test::waitUntil([&] { return journalHas("сеть: /v4/api/x - http_status 502 · 0 мс"); }));
    EXPECT_TRUE(journalHas("· состояние · сеть: /v4/api/auth/refresh - ответ · 120 мс"));
    EXPECT_TRUE(journalHas("· ОТКАЗ · сеть: /v4/api/x - http_status 502 · 0 мс"));
    // This is how a mirrored event without a path would look, so it shows that the recording event
    // stayed out.
    EXPECT_FALSE(journalHas("сеть:  -"));

    const auto lines = sorvel::test::fileLines(logs() + "/proto.jsonl");
    // ASSERT, since the line below indexes the third entry. The log takes the recording event too,
    // in the order of the calls.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(sorvel::test::parsedEventLine(lines[2])["category"], "recording.stop.failed");
}

TEST_F(JournalMirrorFileTest, OneUploadQueueBesideTheLog) {
    const auto& queue = sorvel::proto::ProtoDiagnosticsFiles::uploadQueue();
    // Equal raw pointers prove that both calls hand out one queue, not two that would write the
    // same file.
    EXPECT_EQ(queue.get(), sorvel::proto::ProtoDiagnosticsFiles::uploadQueue().get());
    EXPECT_EQ(queue->fileURL(), logs() + "/proto.upload.json");
    EXPECT_EQ(queue->capacity(), 500);
}

} // namespace
