// Call speakers' matching: meetings by overlap, the people a recording's call had, the voice votes
// as tables, and the whole matching over a real library with a session folder, its call file and
// the conference client's logs.

#include "Calls/CallSpeakers.h"
#include "Library/Library.h"
#include "Services/CallLog.h"
#include "ShellFixture.h"
#include "support/LibraryTask.h"
#include "support/ReservedEnvironment.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace call_speakers_tests {

// Set and put back by every call-speakers test, here and in the pass's tests, while the shell's
// threads run.
const test::ReservedEnvironment callFolders{"SORVEL_TELEMOST_LOGS", "SORVEL_CALLS_PATH", "SORVEL_CALLS_PEOPLE"};

// Time zero for the rule tests; meetings, lines and speech are given as seconds from it.
const QDateTime nine = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);

// Without a uid the peer has no account. Both of its times are the same instant, as these rules do
// not depend on them.
CallLog::Peer peer(const QString& guid, const std::optional<QString>& uid = std::nullopt) {
    return {guid, uid, nine, nine};
}
// The user's own peer is in the list as well, so two guests make three people. Minutes may be
// fractional: 9.5 becomes 570 s.
CallLog::Meeting meeting(const QDateTime& begin, double minutes, int guests) {
    CallLog::Meeting made{QStringLiteral("room"), begin, begin.addSecs(qint64(minutes * 60)), QStringLiteral("me"),
                          {peer(QStringLiteral("me"))}};
    for (int i = 0; i < guests; ++i) made.peers.append(peer(QStringLiteral("g%1").arg(i)));
    return made;
}

TEST(CallSpeakersRulesTest, TheCallOfARecordingNamesHowManyPeopleToSeparate) {
    // A ten-minute recording from 9:00.
    struct Case {
        const char* what;
        QList<CallLog::Meeting> meetings;
        // Empty when the call gives no usable number of people: too little overlap, no guests, or
        // too many of them.
        std::optional<int> people;
    };
    // The recording lasts 600 s. A meeting starting 60 s late covers 540 s, or 90 %, and counts;
    // one starting 180 s late covers 420 s, or 70 %, and does not. In the last case the first
    // meeting covers 180 s and the second 570 s, so the second decides, and its one guest makes
    // two people.
    const Case cases[] = {
        {"90 % inside a meeting with two guests", {meeting(nine.addSecs(60), 60, 2)}, 3},
        {"one guest", {meeting(nine, 10, 1)}, 2},
        {"four guests", {meeting(nine, 10, 4)}, std::nullopt},
        {"no guests", {meeting(nine, 10, 0)}, std::nullopt},
        {"70 % inside", {meeting(nine.addSecs(180), 60, 2)}, std::nullopt},
        {"no meetings", {}, std::nullopt},
        {"the best of two", {meeting(nine.addSecs(420), 60, 3), meeting(nine, 9.5, 1)}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(CallSpeakers::peopleIn(c.meetings, nine, 600), c.people) << c.what;
}

TEST(CallSpeakersRulesTest, ARecordBelongsToTheMeetingItOverlapsEnough) {
    struct Case {
        const char* what;
        double length;
        QList<CallLog::Meeting> meetings;
        std::optional<QDateTime> begin;
    };
    // A recording of 200 s and a meeting starting at 80 s share 120 s, just enough; a start at 81
    // s leaves 119 s. At 1000 s the need has grown to 300 s. The 100 s recording lies wholly
    // inside its meeting and still matches nothing. In the last case both meetings cover all 600
    // s, and the earlier in the list wins.
    const Case cases[] = {
        {"200 s needs 120 s", 200, {meeting(nine.addSecs(80), 60, 1)}, nine.addSecs(80)},
        {"200 s, 119 s is too little", 200, {meeting(nine.addSecs(81), 60, 1)}, std::nullopt},
        {"1000 s needs 300 s", 1000, {meeting(nine.addSecs(700), 60, 1)}, nine.addSecs(700)},
        {"1000 s, 299 s is too little", 1000, {meeting(nine.addSecs(701), 60, 1)}, std::nullopt},
        {"shorter than 120 s never", 100, {meeting(nine.addSecs(-60), 60, 1)}, std::nullopt},
        {"equal overlaps: the first", 600, {meeting(nine.addSecs(-60), 11, 1), meeting(nine, 20, 1)},
         nine.addSecs(-60)},
    };
    for (const Case& c : cases) {
        const auto found = CallSpeakers::meetingOf(c.meetings, {nine, c.length});
        // The begin time is enough to tell which meeting was chosen, because the two candidates of
        // the last case begin at different times.
        EXPECT_EQ(found ? std::optional(found->begin) : std::nullopt, c.begin) << c.what;
    }
}

Turn line(const Voice& voice, const QString& time) {
    return {QUuid::createUuid(), voice, voice.name, std::nullopt, QStringLiteral("…"), time};
}

TEST(CallSpeakersRulesTest, VoicesVoteForTheParticipantWhoSpokeDuringTheirLines) {
    const Voice ann{100, QStringLiteral("Собеседник 1"), Qt::red};
    const Voice bob{101, QStringLiteral("Собеседник 2"), Qt::blue};
    const auto at = [](int seconds) { return nine.addSecs(seconds); };
    // 0:10 to 0:20 is ann's line, 0:20 to 0:28 (the last, 8 s) bob's.
    const QList<Turn> turns{line(Voice::me(), "00:00"), line(ann, "00:10"), line(bob, "00:20")};
    // The p-ann span from 15 to 40 s crosses two lines: 5 s fall into ann's, which ends at 20 s,
    // and 8 s into bob's, which ends at 28 s. The rest of the span counts for nobody.
    const CallLog::Talk talk{{{"p-ann", at(15), at(40)}, {"p-x", at(20), at(21)}, {"сам", at(0), at(10)}}, {}};
    // The last argument maps a participant to an account. p-ann votes as acc-ann, while p-x has no
    // entry and votes under its own key.
    const CallSpeakers::Votes counted = CallSpeakers::votes(turns, talk, nine, {{"p-ann", "acc-ann"}});
    EXPECT_EQ(counted.votes.at(100), (CallSpeakers::Seconds{{"acc-ann", 5}}));
    EXPECT_EQ(counted.votes.at(101), (CallSpeakers::Seconds{{"acc-ann", 8}, {"p-x", 1}}));
    EXPECT_EQ(counted.votes.at(0), (CallSpeakers::Seconds{{"сам", 10}}));
    // Counts the voice's lines, not its seconds.
    EXPECT_EQ(counted.count.at(100), 1);

    struct Case {
        CallSpeakers::Seconds seconds;
        bool host;
        bool sure;
    };
    // With 10 s against 4 s the leader has 71 % and is sure; with 10 against 6 it has 62 %, enough
    // for a host but not for certainty. A lone 2 s is too little for either. In the fourth case B
    // leads with 3.5 of 6.5 s and becomes an unsure host, and 4 of 9 s gives no host at all.
    const Case cases[] = {
        {{{"A", 10}, {"B", 4}}, true, true},
        {{{"A", 10}, {"B", 6}}, true, false},
        {{{"A", 2}}, false, false},
        {{{"A", 3}, {"B", 3.5}}, true, false},
        {{{"A", 4}, {"B", 3}, {"C", 2}}, false, false},
    };
    for (const Case& c : cases) {
        std::map<int, QString> host;
        QSet<int> sure;
        // The user's voice gets a clear 100 s for A, so its absence from host cannot be put down
        // to a weak vote.
        CallSpeakers::judge({{100, c.seconds}, {Voice::meID, {{"A", 100}}}}, host, sure);
        EXPECT_EQ(host.contains(100), c.host) << c.seconds.first().second;
        EXPECT_EQ(sure.contains(100), c.sure) << c.seconds.first().second;
        EXPECT_FALSE(host.contains(Voice::meID)) << "never the user's own voice";
    }
}

TEST(CallSpeakersRulesTest, TheSessionStartIsAWholeSecondInternetTime) {
    EXPECT_EQ(CallSpeakers::startedAtOf(R"({"startedAt":"2025-05-12T10:00:00Z"})"),
              QDateTime(QDate(2025, 5, 12), QTime(10, 0), Qt::UTC));
    // An offset is converted: 13:00 at +03:00 is the same instant as 10:00 UTC.
    EXPECT_EQ(CallSpeakers::startedAtOf(R"({"startedAt":"2025-05-12T13:00:00+03:00"})"),
              QDateTime(QDate(2025, 5, 12), QTime(10, 0), Qt::UTC));
    // Each of these gives no start time: a fraction of a second, a missing time zone, a number in
    // place of a string, and a document that is not an object.
    EXPECT_FALSE(CallSpeakers::startedAtOf(R"({"startedAt":"2025-05-12T10:00:00.5Z"})"));
    EXPECT_FALSE(CallSpeakers::startedAtOf(R"({"startedAt":"2025-05-12T10:00:00"})"));
    EXPECT_FALSE(CallSpeakers::startedAtOf(R"({"startedAt":5})"));
    EXPECT_FALSE(CallSpeakers::startedAtOf(R"([])"));
}

class CallSpeakersTest : public test::ShellTest {
protected:
    CallSpeakersTest() {
        environment.set("SORVEL_TELEMOST_LOGS", logs.path().toStdString());
        environment.set("SORVEL_CALLS_PATH", calls.path().toStdString());
        // The meetings cache is static, so one filled by an earlier test would otherwise answer
        // for this test's new log folder.
        CallSpeakers::forgetMeetings();
        library.hideIntroduction();
    }
    ~CallSpeakersTest() override { CallSpeakers::forgetMeetings(); }

    static QString stampOf(const QDateTime& at) {
        return at.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).mid(3);
    }
    // Creates the parent folders, which the session folder and the goloom log folder need. It
    // returns void because ASSERT_TRUE requires that.
    void write(const QString& path, const QString& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // A meeting from `begin` for ten minutes with the given guests.
    QString coreLog(const QDateTime& begin, const QStringList& guests) {
        const QString me = QStringLiteral("aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa");
        // The text is returned, not written, so a test can place it where it likes and write it
        // again with other guests. Accounts are the first four characters of the guest's id, such
        // as bbbb.
        QString text = stampOf(begin) + " I ConferenceSession Starting Goloom session room_id=" +
                       QStringLiteral("0123456789abcdef0123456789abcdef") + " peer_id=" + me + "\n";
        for (const QString& guest : guests)
            text += stampOf(begin.addSecs(5)) + " I ConferenceSession Peer state changed: " + guest + " {uid: " +
                    guest.left(4) + "}\n";
        text += stampOf(begin.addSecs(600)) + " I Core End call\n";
        return text;
    }

    test::ScopedEnvironment environment;
    QTemporaryDir logs;
    QTemporaryDir calls;
    Library library{manual.clock()};
};

// The ids differ in their first four characters, so each guest gets an account of its own.
const QString ann = QStringLiteral("bbbbbbbb-bbbb-bbbb-bbbb-bbbbbbbbbbbb");
const QString bob = QStringLiteral("cccccccc-cccc-cccc-cccc-cccccccccccc");
const QString eve = QStringLiteral("dddddddd-dddd-dddd-dddd-dddddddddddd");

TEST_F(CallSpeakersTest, PeopleForSplittingReadsTheCoreLogAgainOnlyWhenItChanged) {
    const QString core = logs.path() + "/telemost_core.log";
    write(core, coreLog(nine, {ann, bob}));
    // Kept so that the rewritten file can be given the same modification time.
    const QDateTime written = QFileInfo(core).lastModified();
    // The recording runs from 9:00:30 to 9:08:50, wholly inside the meeting of 9:00 to 9:10. Two
    // guests and the user make three.
    EXPECT_EQ(test::runTask(CallSpeakers::peopleForSplitting(nine.addSecs(30), 500)), 3);

    // Rewritten behind the cache's back with its old time: still the cached meeting.
    write(core, coreLog(nine, {ann, bob, eve, QStringLiteral("eeeeeeee-eeee-eeee-eeee-eeeeeeeeeeee")}));
    QFile file(core);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Writing moved the modification time, so it is set back on the open file. The text is longer
    // now and names four guests, yet the answer stays 3: the time decides whether the log is read
    // again, not the size.
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(test::runTask(CallSpeakers::peopleForSplitting(nine.addSecs(30), 500)), 3);

    // A later modification: read again, four guests are too many.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Five seconds ahead of the clock is later than the first time even on a file system with
    // coarse time stamps.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(test::runTask(CallSpeakers::peopleForSplitting(nine.addSecs(30), 500)), std::nullopt);
}

TEST_F(CallSpeakersTest, ARecordIsMatchedThroughItsSessionItsCallFileAndTheUsersOwnSpeech) {
    const QDateTime start = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
    // Lends its folder to the second record and serves at the end as the record that cannot be
    // matched.
    const Recording recording = addRecording(library, "Созвон", "2026-12-16 13-00-00");
    const Voice one{100, QStringLiteral("Собеседник 1"), Qt::red};
    const Voice two{101, QStringLiteral("Собеседник 2"), Qt::blue};
    const int id = addRecordingAt(library, "Созвон", recording.folder + "/second/mixed.m4a", "second");
    const QUuid attemptID = *library.processingState(id)->attemptID;
    // The last line starts at 3:00, and that is where the 180 s length checked below comes from.
    sorvel::test::written(
        library.completeProcessing(id, attemptID,
                                   {line(Voice::me(), "00:00"), line(one, "00:10"), line(two, "00:40"),
                                    line(one, "01:00"), line(two, "03:00")},
                                   {}));
    // The session start aligns the record, whatever its date.
    write(recording.folder + "/second/session.json", R"({"startedAt":"2026-12-16T10:00:00Z"})");
    // The meeting starts 30 s before the record and lasts ten minutes, so it covers all 180 s of
    // it.
    write(logs.path() + "/telemost_core.log", coreLog(start.addSecs(-30), {ann, bob}));
    // The call file has the guests' speech; the user's own comes from the signaling log.
    write(calls.path() + "/second.json",
          QString(R"({"names":{"%1":"Анна"},"spans":[{"who":"%1","from":10,"to":38},{"who":"%2","from":40,"to":58},{"who":"%1","from":60,"to":70}]})")
              .arg(ann, bob));
    // Activity switches on at 1 s and off at 9 s, which makes one span of the user's speech inside
    // the opening line from 0:00 to 0:10.
    write(logs.path() + "/goloom/goloom_signaling.log",
          stampOf(start.addSecs(1)) + " I VadActivity {\"vadActivity\":{\"activity\":true}}\n" +
              stampOf(start.addSecs(9)) + " I VadActivity {\"vadActivity\":{\"activity\":false}}\n");

    const auto matching = test::runTask(CallSpeakers::match(library, id));
    ASSERT_TRUE(matching);
    EXPECT_EQ(matching->span.start, start);
    EXPECT_DOUBLE_EQ(matching->span.length, 180);
    ASSERT_TRUE(matching->meeting);
    EXPECT_EQ(matching->byAccount, (QSet<QString>{ann.left(4), bob.left(4)}));
    // Three spans come from the call file and one from the signaling log. The user's own starts
    // earliest and stands first.
    ASSERT_EQ(matching->talk.spans.size(), 4);
    EXPECT_EQ(matching->talk.spans.first().who, CallLog::myselfKey);
    EXPECT_EQ(matching->talk.names.at(ann), "Анна");
    // Voice 100 collects 28 s of ann in its first line and 10 s in its second; voice 101 collects
    // 18 s of bob. Hosts are given as accounts, not peer ids, and with no rival speech in their
    // lines both are sure.
    EXPECT_EQ(matching->host, (std::map<int, QString>{{100, ann.left(4)}, {101, bob.left(4)}}));
    EXPECT_EQ(matching->sure, (QSet<int>{100, 101}));
    EXPECT_EQ(matching->count.at(100), 2);

    // A record whose only line is at 0:00 has no span and no matching.
    EXPECT_FALSE(test::runTask(CallSpeakers::match(library, recording.id)));
}

} // namespace call_speakers_tests
