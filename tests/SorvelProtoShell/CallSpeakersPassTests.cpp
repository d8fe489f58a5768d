// The speakers pass over a real library: a record of a two-guest call whose call file and core
// log give each voice its participant; gluing, line carrying and naming from passports, each
// change one undo step; passports learned from one-guest calls only; the pass once per launch.

#include "Calls/CallSpeakers.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/LibraryHooks.h"
#include "Notices/NoticeCenter.h"
#include "People/People.h"
#include "ShellFixture.h"
#include "support/EventLoop.h"
#include "support/LibraryTask.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sorvel;
using namespace sorvel::proto;

namespace call_speakers_pass_tests {

// coreLog() builds an account from the first letter of the peer id, so this peer gets acc-b and
// the next one acc-c.
const QString annPeer = QStringLiteral("bbbbbbbb-bbbb-bbbb-bbbb-bbbbbbbbbbbb");
const QString bobPeer = QStringLiteral("cccccccc-cccc-cccc-cccc-cccccccccccc");
// The same instant that record() writes as startedAt in session.json. Span offsets and line times
// both count from it, and coreLog() places the meeting around it.
const QDateTime start = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
const Voice one{100, QStringLiteral("Собеседник 1"), Qt::red};
const Voice two{101, QStringLiteral("Собеседник 2"), Qt::blue};
const Voice three{102, QStringLiteral("Собеседник 3"), Qt::green};

Turn line(const Voice& voice, const QString& time, const QString& text = QStringLiteral("да")) {
    return {QUuid::createUuid(), voice, voice.name, std::nullopt, text, time};
}

TEST(CallSpeakersSummaryTest, TheSummarySaysWhatWasDoneInTheRightWordForms) {
    // The last two digits decide the form: 21 takes the singular like 1, and 22 the form of 2, but
    // 11, 14 and 111 take the plural of 5. A rule looking at the last digit alone would fail on
    // those three.
    const std::tuple<int, const char*, const char*> forms[] = {
        {1, "стопку", "реплику"}, {2, "стопки", "реплики"},  {5, "стопок", "реплик"},  {11, "стопок", "реплик"},
        {21, "стопку", "реплику"}, {22, "стопки", "реплики"}, {111, "стопок", "реплик"}, {14, "стопок", "реплик"},
    };
    for (const auto& [n, glued, carried] : forms) {
        EXPECT_EQ(CallSpeakers::gluedWord(n), QString::fromUtf8(glued)) << n;
        EXPECT_EQ(CallSpeakers::carriedWord(n), QString::fromUtf8(carried)) << n;
    }
    // The undo hint belongs to the glued and carried part. A summary with names alone has none,
    // and a pass that did nothing gives an empty string.
    EXPECT_EQ(CallSpeakers::summary(1, 3, {}), "по созвону склеил 1 стопку, вернул 3 реплики (Ctrl+Z отменяет)");
    EXPECT_EQ(CallSpeakers::summary(0, 0, {"Анна", "Борис"}), "узнал: Анна, Борис");
    EXPECT_EQ(CallSpeakers::summary(0, 5, {"Анна"}), "вернул 5 реплик (Ctrl+Z отменяет) · узнал: Анна");
    EXPECT_EQ(CallSpeakers::summary(0, 0, {}), "");
}

class CallSpeakersPassTest : public test::ShellTest {
protected:
    CallSpeakersPassTest() {
        // The variables are set before a test calls into CallSpeakers, so its logs, call files and
        // passports come from the temporary folders.
        environment.set("SORVEL_TELEMOST_LOGS", logs.path().toStdString());
        environment.set("SORVEL_CALLS_PATH", calls.path().toStdString());
        environment.set("SORVEL_CALLS_PEOPLE", (calls.path() + "/people/passports.json").toStdString());
        // Meetings, passports and the set of records already passed are kept statically and
        // outlive a test. Each test therefore starts by dropping them, and the destructor drops
        // them again so that nothing read from these folders reaches the next test.
        CallSpeakers::forgetMeetings();
        CallSpeakers::forgetPassports();
        CallSpeakers::forgetSeen();
        library.hideIntroduction();
        // Stands in for the application's undo stack: steps are collected in the order they are
        // registered, and a test can read their titles or run them itself.
        LibraryHooks::shared().registerUndo = [this](const QString& title, std::function<void()> revert) {
            undo.append({title, std::move(revert)});
        };
    }
    ~CallSpeakersPassTest() override {
        CallSpeakers::forgetMeetings();
        CallSpeakers::forgetPassports();
        CallSpeakers::forgetSeen();
    }

    // Writes the log's short local-time stamp: the first three digits of the year are cut, so
    // 20261216-100000 becomes 61216-100000. The conversion to local time keeps the instant right
    // in whatever time zone the test runs.
    static QString stampOf(const QDateTime& at) {
        return at.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).mid(3);
    }
    // Returns void because ASSERT_TRUE leaves the function with a bare return. Missing parent
    // folders are created first, and the file is closed on return, so the code under test reads
    // complete text.
    static void write(const QString& path, const QString& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // Replaces the log with one meeting from 30 s before start to 570 s after it, ten minutes in
    // all. Each guest gets one state line that ties the peer id to an account.
    void coreLog(const QStringList& guests) {
        QString text = stampOf(start.addSecs(-30)) +
                       " I ConferenceSession Starting Goloom session room_id=0123456789abcdef0123456789abcdef"
                       " peer_id=aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa\n";
        for (const QString& guest : guests)
            text += stampOf(start) + " I ConferenceSession Peer state changed: " + guest + " {uid: acc-" +
                    guest.left(1) + "}\n";
        text += stampOf(start.addSecs(570)) + " I Core End call\n";
        write(logs.path() + "/telemost_core.log", text);
    }
    // A record in its own session folder, with session.json and a call file of the given spans.
    int record(const QString& session, const QList<Turn>& turns, const QString& spans) {
        const QString folder = calls.path() + "/Recordings/" + session;
        const int id = addRecordingAt(library, "Созвон с командой", folder + "/mixed.m4a", session);
        // Completion is addressed to the current processing attempt, so its id is read from the
        // library first. The record must have a processing state at this point, since the optional
        // is dereferenced unchecked.
        sorvel::test::written(
            library.completeProcessing(id, *library.processingState(id)->attemptID, turns, {}));
        write(folder + "/session.json", R"({"startedAt":"2026-12-16T10:00:00Z"})");
        // The call file lies in the calls folder itself and is tied to the record by the session
        // name, which is also the name of the session folder.
        write(calls.path() + "/" + session + ".json", R"({"names":{},"spans":[)" + spans + "]}");
        return id;
    }
    QList<int> voicesOf(int item) {
        QList<int> ids;
        for (const Turn& turn : library.turns(item)) ids.append(turn.voice.id);
        return ids;
    }

    // Declared first and so destroyed last, after the library and both temporary folders.
    test::ScopedEnvironment environment;
    QTemporaryDir logs;
    QTemporaryDir calls;
    Library library{manual.clock()};
    // Title and revert of each registered step, the newest at the end.
    QList<std::pair<QString, std::function<void()>>> undo;
};

// span("p-x", 0, 10) gives {"who":"p-x","from":0,"to":10}, in seconds from the session start.
// Callers join several with commas into the array that record() wraps.
QString span(const QString& who, int from, int to) {
    return QString(R"({"who":"%1","from":%2,"to":%3})").arg(who).arg(from).arg(to);
}

TEST_F(CallSpeakersPassTest, ThePassGluesCarriesAndNamesEachAsOneUndoStep) {
    // Speech against lines: annPeer's 10 to 50 s covers 20 s each of voices 100 and 101, so both
    // belong to acc-b. Voice 102 has 30 s of bobPeer and 3 s of annPeer, so it belongs to acc-c,
    // and its line at 1:30 is the stray one.
    coreLog({annPeer, bobPeer});
    const int id = record("s1",
                          {line(Voice::me(), "00:00"), line(one, "00:10"), line(two, "00:30"), line(three, "01:00"),
                           line(three, "01:30", "один два три четыре пять"), line(three, "03:00")},
                          span(annPeer, 10, 50) + "," + span(bobPeer, 60, 90) + "," + span(annPeer, 90, 93));
    const Person anna = People::shared().add("Анна");
    const Person boris = People::shared().add("Борис");
    // Anna's participant has the account acc-b, Boris's acc-c; a later person replaces an earlier.
    CallSpeakers::remember("acc-b", boris.id);
    CallSpeakers::remember("acc-b", anna.id);
    CallSpeakers::remember("acc-b", anna.id);
    CallSpeakers::remember("acc-c", boris.id);
    const QStringList lines = journal();
    // The three calls for acc-b leave two journal lines: one for Boris, one for Anna replacing
    // him, and none for the repeated Anna.
    EXPECT_EQ(lines.filter("созвон: номер acc-b - это ").size(), 2) << "a confirmation writes nothing";
    EXPECT_TRUE(lines.contains("действие · созвон: номер acc-b - это " +
                               anna.id.toString(QUuid::WithoutBraces).toUpper().left(6)));

    // A verdict of -1 leaves voices without an account apart, as the next test shows. The gluing
    // here must therefore rest on the account the two voices share.
    const auto noCheck = [](int, int, int) -> QCoro::Task<int> { co_return -1; };
    const std::optional<QString> text = test::runTask(CallSpeakers::layout(library, id, noCheck));
    // Anna's two voices are one account; the stray line during her speech goes back to her; the
    // glued-away voice is not named a second time.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "по созвону склеил 1 стопку, вернул 1 реплику (Ctrl+Z отменяет) · узнал: Анна, Борис");
    // Index 2 went from 101 to 100 by gluing and index 4 from 102 to 100 by carrying. The line at
    // 3:00 has no speech near it and stays with 102.
    EXPECT_EQ(voicesOf(id), (QList<int>{0, 100, 100, 102, 100, 102}));
    EXPECT_EQ(library.speakerPerson(100, id), anna.id);
    EXPECT_EQ(library.speakerPerson(102, id), boris.id);
    EXPECT_TRUE(journal().contains("действие · созвон: «Собеседник 2» и «Собеседник 1» - один участник"));
    QStringList steps;
    for (const auto& [title, revert] : undo) steps.append(title);
    EXPECT_EQ(steps, (QStringList{"объединение спикеров", "перенос реплик", "назначение спикера", "назначение спикера"}));

    // Each step taken back by one undo, newest first.
    const auto takeBack = [&] {
        // The step is moved out of the list before it runs, so the next call finds the one
        // registered before it.
        auto [title, revert] = undo.takeLast();
        revert();
    };
    // The two namings are the newest steps, so two calls clear them while the voices stay as the
    // pass left them.
    takeBack();
    takeBack();
    EXPECT_FALSE(library.speakerPerson(100, id));
    // Undoes the carrying: index 4 returns to 102, while index 2 is still glued to 100.
    takeBack();
    EXPECT_EQ(voicesOf(id), (QList<int>{0, 100, 100, 102, 102, 102}));
    // Undoes the gluing, which gives 101 its line back and restores the order the record was made
    // with.
    takeBack();
    EXPECT_EQ(voicesOf(id), (QList<int>{0, 100, 101, 102, 102, 102}));

    // A second pass over what is left to do finds it again; a pass over a done record says nothing.
    ASSERT_TRUE(test::runTask(CallSpeakers::layout(library, id, noCheck)));
    EXPECT_FALSE(test::runTask(CallSpeakers::layout(library, id, noCheck)));
}

TEST_F(CallSpeakersPassTest, VoicesWithoutAnAccountAreGluedOnlyWhenTheirVoicesAgree) {
    coreLog({annPeer, bobPeer});
    // Participant "p-x" has no account: the voice check decides.
    struct Case {
        // What the voice check returns for the pair: 1 glues even when a voice is unsure, 0 glues
        // if both are sure of their participant, and -1 does not glue even then.
        int verdict;
        bool bothSure;
        bool glued;
    };
    const Case cases[] = {{1, false, true}, {0, true, true}, {0, false, false}, {-1, true, false}};
    int n = 0;
    for (const Case& c : cases) {
        // A new session name per case gives each record its own folder and call file, so an
        // earlier case's spans cannot count in a later one.
        const QString session = QStringLiteral("g%1").arg(++n);
        // One's lines are 10 s of p-x; two's are 4 s of p-x and, unless both are sure, 3 s of p-y.
        const int id = record(session, {line(one, "00:00"), line(two, "00:10"), line(one, "00:20")},
                              span("p-x", 0, 10) + "," + span("p-x", 10, 14) +
                                  (c.bothSure ? QString() : "," + span("p-y", 14, 17)) + "," + span("p-x", 20, 28));
        // The verdict is copied into the closure, and a coroutine lambda reads its captures from
        // that closure. check must therefore live until the task is done, which holds because
        // runTask returns first.
        const auto check = [verdict = c.verdict](int, int, int) -> QCoro::Task<int> { co_return verdict; };
        test::runTask(CallSpeakers::layout(library, id, check));
        // Voice 101 disappears from the record exactly when it was glued into 100.
        EXPECT_EQ(voicesOf(id).contains(101), !c.glued) << n;
    }
    EXPECT_TRUE(journal().contains("состояние · созвон: не склеил «Собеседник 2» и «Собеседник 1» - голос не подтвердил"));
}

TEST_F(CallSpeakersPassTest, APassportIsLearnedFromACallWithOneGuestOnly) {
    const Person anna = People::shared().add("Анна");
    coreLog({annPeer, bobPeer});
    // The line at 3:00 makes the record 180 s long. A record shorter than 120 s belongs to no
    // meeting, so without that line the empty result below would prove nothing about the number of
    // guests.
    const int two_guests = record("p1", {line(one, "00:00"), line(one, "03:00")}, span(annPeer, 0, 10));
    // With two guests, a name given by hand to a voice must teach nothing, even though annPeer is
    // the one heard speaking.
    test::runTask(CallSpeakers::noteHandName(library, two_guests, 100, anna.id));
    EXPECT_TRUE(CallSpeakers::passports().empty());

    coreLog({annPeer});
    // The log was just rewritten with one guest. Dropping the cached meetings makes the next match
    // read it without depending on the file's modification time.
    CallSpeakers::forgetMeetings();
    const int one_guest = record("p2", {line(one, "00:00"), line(one, "03:00")}, span(annPeer, 0, 10));
    test::runTask(CallSpeakers::noteHandName(library, one_guest, Voice::meID, anna.id));
    EXPECT_TRUE(CallSpeakers::passports().empty()) << "the user's own voice";
    test::runTask(CallSpeakers::noteHandName(library, one_guest, 100, anna.id));
    EXPECT_EQ(CallSpeakers::passports(), (std::map<QString, QUuid>{{"acc-b", anna.id}}));
    // The account is stored on the person too, not just in the passports map.
    EXPECT_EQ(People::shared().person(anna.id)->telemost, "acc-b");

    // The file is {account: "UPPER-CASE-UUID"} and reads back; a value that is no UUID empties it.
    QFile file(calls.path() + "/people/passports.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(nlohmann::json::parse(file.readAll().toStdString()),
              nlohmann::json({{"acc-b", anna.id.toString(QUuid::WithoutBraces).toUpper().toStdString()}}));
    file.close();
    // Without this the next call could answer from memory; after it, the single entry has to come
    // from the file.
    CallSpeakers::forgetPassports();
    EXPECT_EQ(CallSpeakers::passports().size(), 1u);
    // The acc-b entry is valid, in lower case this time. It is lost together with acc-c, because
    // one value that is no UUID discards the whole file.
    write(file.fileName(), R"({"acc-b":")" + anna.id.toString(QUuid::WithoutBraces) + R"(","acc-c":"nobody"})");
    CallSpeakers::forgetPassports();
    EXPECT_TRUE(CallSpeakers::passports().empty());

    // An account from the log reaches the journal without its control characters.
    CallSpeakers::remember(QStringLiteral("acc\nfake\u0007line"), anna.id);
    EXPECT_FALSE(journal().filter(QStringLiteral("созвон: номер acc fake line - это ")).isEmpty());
}

TEST_F(CallSpeakersPassTest, OpeningARecordRunsThePassOncePerLaunch) {
    coreLog({annPeer, bobPeer});
    // annPeer speaks from 0 to 40 s, across the lines of voices 100 and 101, so the pass has a
    // gluing to do and a notice to post.
    const int id = record("f1", {line(one, "00:00"), line(two, "00:20"), line(three, "01:00"), line(three, "03:00")},
                          span(annPeer, 0, 40) + "," + span(bobPeer, 60, 90));
    const auto check = [](int, int, int) -> QCoro::Task<int> { co_return 0; };
    const auto guestNotices = [] {
        int count = 0;
        for (const Notice& notice : NoticeCenter::shared().items())
            if (notice.kind == NoticeKind::guest && notice.title == "Спикеры: Созвон с командой") ++count;
        return count;
    };
    // The notice center is shared by the process, so the test compares with a count taken
    // beforehand instead of expecting exactly one.
    const int before = guestNotices();
    // freshen() is not run through runTask like layout(); its end shows in the notice, which is
    // what the test waits for.
    CallSpeakers::freshen(library, id, "Созвон с командой", check);
    ASSERT_TRUE(test::waitUntil([&] { return guestNotices() == before + 1; }));
    // Taken back, the record has work again, but this launch passes it no more.
    while (!undo.isEmpty()) undo.takeLast().second();
    CallSpeakers::freshen(library, id, "Созвон с командой", check);
    // A missing notice gives nothing to wait for, so the event loop runs for 200 ms to let an
    // unwanted second pass show itself.
    test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(guestNotices(), before + 1);
}

} // namespace call_speakers_pass_tests
