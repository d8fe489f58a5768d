// The conference client's logs as tables of fixture lines, read under TZ=Europe/Moscow: the line
// stamp and its decade, the account field, the meetings of the core log with their guests, and
// the speech spans and names of the signaling log.

#include "Services/CallLog.h"
#include "support/ScopedEnvironment.h"

#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Runs the CallLog parsers over fixture lines and compares whole results: stamps, accounts,
// meetings with their peers, and speech spans with names. The current time or the window is passed
// in with the text, so results do not depend on the day the tests run. The fixture sets the
// process time zone for both the parsers and the expected local times; tzset() has to follow each
// change of TZ, or the C library may go on using the zone it read earlier. One test goes through
// real files and the variable that names the log folder.
class CallLogTest : public ::testing::Test {
protected:
    CallLogTest() {
        zone.set("TZ", "Europe/Moscow");
        ::tzset();
    }
    // The zone is put back by hand, since the member's own destructor runs only after this body,
    // too late for the tzset() call.
    ~CallLogTest() override {
        zone.restore();
        ::tzset();
    }
    // Milliseconds are zero, so a stamp such as 143005.120 is expected to lose its fraction.
    static QDateTime local(int year, int month, int day, int hour, int minute, int second = 0) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    }
    test::ScopedEnvironment zone;
};

// The room has 36 characters without dashes; the peer ids have 36 in the dashed form.
const QString room = QStringLiteral("0123456789abcdef0123456789abcdef0123");
const QString me = QStringLiteral("aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa");
const QString ann = QStringLiteral("bbbbbbbb-bbbb-bbbb-bbbb-bbbbbbbbbbbb");
// A second peer id for the same person, as after joining again; the account u-ann ties it to the
// first.
const QString annAgain = QStringLiteral("cccccccc-cccc-cccc-cccc-cccccccccccc");
const QString bob = QStringLiteral("dddddddd-dddd-dddd-dddd-dddddddddddd");

TEST_F(CallLogTest, AStampIsTheLinesLocalTimeInTheDecadeNearestBeforeTomorrow) {
    const QDateTime now = local(2026, 12, 19, 12, 0);
    struct Case {
        QString line;
        std::optional<QDateTime> stamp;
    };
    // The first digit is the last one of the year, then come month and day: 50512 is 12 May 2025.
    // The stamp takes 12 characters, so a space and seven letters make the 20 that are needed.
    // 61220-110000 lies 23 hours after now and stays in 2026, while 61221-120000 lies 48 hours
    // ahead and falls back to 2016.
    const Case cases[] = {
        {"50512-143005.120 I ConferenceSession", local(2025, 5, 12, 14, 30, 5)},
        // Exactly 20 characters is enough; 19 never is.
        {"61219-100000 abcdefg", local(2026, 12, 19, 10, 0)},
        {"61219-100000 abcdef", std::nullopt},
        // Tomorrow is still this decade; a day later is the decade before.
        {"61220-110000 ConferenceSession", local(2026, 12, 20, 11, 0)},
        {"61221-120000 ConferenceSession", local(2016, 12, 21, 12, 0)},
        {"0101-100000 ConferenceSession", std::nullopt},   // ten digits
        {"501121430050 ConferenceSession", std::nullopt},  // no dash
        {"51312-143005 ConferenceSession", std::nullopt},  // month 13
        {"50512-243005 ConferenceSession", std::nullopt},  // hour 24
        {"50512-14٣005 ConferenceSession", std::nullopt},  // a digit that is not ASCII
    };
    for (const Case& c : cases) EXPECT_EQ(CallLog::stamp(c.line, now), c.stamp) << c.line.toStdString();

    // From 2030 on the decade is the new one.
    EXPECT_EQ(CallLog::stamp("00105-090000 ConferenceSession", local(2030, 1, 5, 10, 0)), local(2030, 1, 5, 9, 0));
    // Moscow keeps no summer time: the stamp is three hours ahead of UTC.
    EXPECT_EQ(CallLog::stamp("61219-100000 ConferenceSession", now)->toUTC().time(), QTime(7, 0));
}

TEST_F(CallLogTest, TheAccountIsTheTrimmedTextAfterUid) {
    // The first uid wins and its text ends at a comma or a closing brace, or else at the end of
    // the line. Blank text and <null> both mean no account.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"x uid: <null>, name", std::nullopt},
        {"x uid:  abc }", "abc"},
        {"x uid:\tu-1,uid:u-2", "u-1"},
        {"x uid: ,", std::nullopt},
        {"x uid:tail", "tail"},
        {"x no account", std::nullopt},
    };
    for (const auto& [line, account] : cases) EXPECT_EQ(CallLog::uid(line), account) << line.toStdString();
}

TEST_F(CallLogTest, TheCoreLogGivesMeetingsWithTheirPeersAndOneGuestPerAccount) {
    // Several lines must add nothing: one before any meeting, an empty one, an id that is too
    // short, another session's line, and one after End call. The OtherSession line names bob at
    // 10:09, yet his last time stays 10:07.
    const QString text =
        "61219-095900 I Core something before any meeting ConferenceSession Peer state changed: " + ann + "\n"
        "61219-100000 I ConferenceSession Starting Goloom session room_id=" + room + " peer_id=" + me + "\n"
        "\n"
        "61219-100010 I ConferenceSession Peer state changed: " + ann + " {uid: u-ann, state: joined}\n"
        "61219-100500 I ConferenceSession Peer state changed: " + ann + " {state: talking}\n"
        "61219-100600 I ConferenceSession User data changed: " + annAgain + " {uid: u-ann}\n"
        "61219-100700 I ConferenceSession Peer state changed: " + bob + " {uid: <null>}\n"
        "61219-100800 I ConferenceSession Peer state changed: 1234 short\n"
        "61219-100900 I OtherSession Peer state changed: " + bob + "\n"
        "61219-101000 I Core End call\n"
        "61219-101100 I ConferenceSession Peer state changed: " + bob + "\n"
        "61219-110000 I ConferenceSession Starting Goloom session room_id=" + room + "\n"
        "61219-110500 I ConferenceSession Local peer state: " + me + "\n"
        "61219-120000 I ConferenceSession Starting Goloom session room_id=" + room + " peer_id=" + me + "\n";
    // Half an hour after the last session began, so that session counts as still running.
    const QDateTime now = local(2026, 12, 19, 12, 30);
    const QList<CallLog::Meeting> meetings = CallLog::meetingsOf(text, now);
    ASSERT_EQ(meetings.size(), 3);

    const CallLog::Meeting& first = meetings[0];
    EXPECT_EQ(first.room, room);
    EXPECT_EQ(first.localGuid, me);
    EXPECT_EQ(first.begin, local(2026, 12, 19, 10, 0));
    EXPECT_EQ(first.end, local(2026, 12, 19, 10, 10)) << "the closing line; later lines are ignored";
    // Each peer holds its id, its account and the first and last time it was seen. The line at
    // 10:05 has no uid, and ann keeps the one learned at 10:00:10.
    const QList<CallLog::Peer> peers{
        {me, std::nullopt, local(2026, 12, 19, 10, 0), local(2026, 12, 19, 10, 0)},
        {ann, "u-ann", local(2026, 12, 19, 10, 0, 10), local(2026, 12, 19, 10, 5)},
        {annAgain, "u-ann", local(2026, 12, 19, 10, 6), local(2026, 12, 19, 10, 6)},
        {bob, std::nullopt, local(2026, 12, 19, 10, 7), local(2026, 12, 19, 10, 7)},
    };
    EXPECT_EQ(first.peers, peers);
    // The local peer is left out. ann's 10:00:10 to 10:05 and annAgain's 10:06 merge into 10:00:10
    // to 10:06 under the first id; bob has no account and stays a guest of his own.
    const QList<CallLog::Peer> guests{
        {ann, "u-ann", local(2026, 12, 19, 10, 0, 10), local(2026, 12, 19, 10, 6)},
        {bob, std::nullopt, local(2026, 12, 19, 10, 7), local(2026, 12, 19, 10, 7)},
    };
    EXPECT_EQ(first.guests(), guests) << "two peers of one account are one guest";
    // Unlike guests(), this map keeps both ids of one account, and bob is absent because he has
    // none.
    EXPECT_EQ(first.accounts(), (std::map<QString, QString>{{ann, "u-ann"}, {annAgain, "u-ann"}}));

    // Without peer_id the local peer is "local"; an unclosed meeting before another ends at its
    // last line, the last one still running reaches now.
    EXPECT_EQ(meetings[1].localGuid, "local");
    EXPECT_EQ(meetings[1].peers.first().guid, "local");
    // The session began at 11:00 and its last line is at 11:05; the next start at 12:00 does not
    // stretch it.
    EXPECT_EQ(meetings[1].end, local(2026, 12, 19, 11, 5));
    EXPECT_EQ(meetings[2].end, now);
    EXPECT_TRUE(meetings[2].guests().isEmpty());
    // The same running meeting read more than a day later ends at its start.
    EXPECT_EQ(CallLog::meetingsOf(text, local(2026, 12, 20, 12, 30))[2].end, local(2026, 12, 19, 12, 0));
}

TEST_F(CallLogTest, AMissingOrBrokenLogGivesNothing) {
    QTemporaryDir folder;
    EXPECT_TRUE(CallLog::meetings(folder.path() + "/missing.log").isEmpty());
    QFile broken(folder.path() + "/broken.log");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The line would open a meeting if it were not for the two bytes that are not valid UTF-8, so
    // the empty result is due to them.
    broken.write("61219-100000 I ConferenceSession Starting Goloom session room_id=" + room.toUtf8() + " \xff\xfe\n");
    // Closing writes out the buffered bytes before the parser opens the file by name.
    broken.close();
    EXPECT_TRUE(CallLog::meetings(broken.fileName()).isEmpty());
    // The window spans the whole year, so it cannot be what leaves the talk empty.
    EXPECT_EQ(CallLog::talk(broken.fileName(), local(2026, 1, 1, 0, 0), local(2027, 1, 1, 0, 0)), CallLog::Talk{});

    zone.set("SORVEL_TELEMOST_LOGS", folder.path().toStdString());
    EXPECT_EQ(CallLog::coreLogPath(), folder.path() + "/telemost_core.log");
    EXPECT_EQ(CallLog::signalingLogPath(), folder.path() + "/goloom/goloom_signaling.log");
}

// Adds the fraction .100 to the stamp, which the expected spans ignore. The body must be a
// complete JSON value, as it is pasted in unchanged.
QString slotsLine(const QString& at, const QString& body) {
    return at + ".100 I SignalingMessage SlotsConfig {\"slotsConfig\":" + body + "}";
}
QString slot(const QString& who, bool vad) {
    return "{\"vad\":" + QString(vad ? "true" : "false") + ",\"participant\":{\"participantId\":\"" + who + "\"}}";
}
QString vad(const QString& at, bool on) {
    return at + " I VadActivity {\"vadActivity\":{\"activity\":" + (on ? "true" : "false") + "}}";
}

TEST_F(CallLogTest, TheSignalingLogGivesSpeechSpansAndTheLastNames) {
    // A speaks from 10:00:00; the line at :04 repeats that and the one at :09 ends it, giving one
    // span of 9 s. The second activity line at 10:01:02 likewise does not restart our own span.
    // The line with C has no stamp and yields no span.
    const QString text = QStringList{
        slotsLine("61219-100000", "{\"audioSlots\":[" + slot("A", true) + "]}"),
        slotsLine("61219-100004", "{\"nextSlots\":[" + slot("A", true) + "],\"audioSlots\":[" + slot("A", true) + "]}"),
        slotsLine("61219-100009", "{\"audioSlots\":[" + slot("A", false) + "]}"),
        vad("61219-100100", true),
        vad("61219-100102", true),
        slotsLine("61219-100103", "{\"audioSlots\":[" + slot("B", true) + "]}"),
        vad("61219-100107", false),
        slotsLine("61219-100110", "{\"audioSlots\":[]} and text after"),
        "SlotsConfig {\"slotsConfig\":{\"audioSlots\":[" + slot("C", true) + "]}}",
        "61219-100200 I UpsertDescription {\"upsertDescription\":{\"description\":["
        "{\"id\":\"A\",\"meta\":{\"name\":\"Анна\"}},{\"id\":\"B\",\"meta\":{\"name\":\"Борис\"}}]}}",
        "61219-100300 I UpsertDescription {\"upsertDescription\":{\"description\":["
        "{\"id\":\"A\",\"meta\":{\"name\":\"Анна К.\"}},{\"id\":\"B\",\"meta\":{\"name\":\"\"}},{\"id\":7}]}}",
    }.join('\n');

    const CallLog::Talk whole = CallLog::talkOf(text, local(2026, 12, 19, 9, 0), local(2026, 12, 19, 11, 0));
    // Spans are in order of their start and may overlap: B begins at 10:01:03 while our own speech
    // runs until 10:01:07.
    const QList<CallLog::Speech> spans{
        {"A", local(2026, 12, 19, 10, 0), local(2026, 12, 19, 10, 0, 9)},
        {CallLog::myselfKey, local(2026, 12, 19, 10, 1), local(2026, 12, 19, 10, 1, 7)},
        // A JSON object followed by text is no message: its slots are none, which ends B.
        {"B", local(2026, 12, 19, 10, 1, 3), local(2026, 12, 19, 10, 1, 10)},
    };
    EXPECT_EQ(whole.spans, spans);
    // The later name replaces "Анна", but an empty one does not erase "Борис", and the entry whose
    // id is a number is skipped.
    EXPECT_EQ(whole.names, (std::map<QString, QString>{{"A", "Анна К."}, {"B", "Борис"}}));

    // A window that ends mid-span closes it at its end.
    const CallLog::Talk early = CallLog::talkOf(text, local(2026, 12, 19, 9, 0), local(2026, 12, 19, 10, 0, 5));
    EXPECT_EQ(early.spans,
              (QList<CallLog::Speech>{{"A", local(2026, 12, 19, 10, 0), local(2026, 12, 19, 10, 0, 5)}}));
    // The names are first logged at 10:02, after this window has ended.
    EXPECT_TRUE(early.names.empty());

    // A is listed twice and comes out once; B's slot has vad false and is left out.
    EXPECT_EQ(CallLog::speaking(slotsLine("61219-100000", "{\"nextSlots\":[" + slot("A", true) + "],\"prevSlots\":[" +
                                                           slot("B", false) + "],\"audioSlots\":[" + slot("A", true) + "]}")),
              QSet<QString>{"A"});
    // A payload has to be a JSON object, so an array gives none.
    EXPECT_FALSE(CallLog::payload("61219-100000 SlotsConfig [1]", "SlotsConfig"));
    // The number 1 does not pass for the boolean true.
    EXPECT_FALSE(CallLog::myself("61219-100000 VadActivity {\"vadActivity\":{\"activity\":1}}"));
}

} // namespace
