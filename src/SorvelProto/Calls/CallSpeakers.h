#pragma once

#include "Calls/CallLog.h"
#include "Library/Turn.h"
#include "Library/Voice.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <map>
#include <optional>
#include <utility>

namespace sorvel::proto {

class Library;

// Brings a record and the conference client's logs together: the meeting a record belongs to,
// the call's speech within it, and which participant each of the record's voices most likely is.
// Main thread only; the logs are parsed on the thread pool.
namespace CallSpeakers {

// When a record began, on the logs' clock, and how long it runs (its last line's time).
struct RecordSpan {
    QDateTime start;
    double length = 0;
};

// Seconds each participant spoke during a voice's lines, in the order the participants first
// got time.
using Seconds = QList<std::pair<QString, double>>;

struct Votes {
    std::map<int, Voice> voices;
    std::map<int, int> count;
    std::map<int, Seconds> votes;
};

// What the matching found for a record.
struct Matching {
    RecordSpan span;
    std::optional<CallLog::Meeting> meeting;
    CallLog::Talk talk;
    std::map<QString, QString> accounts;
    QSet<QString> byAccount;
    std::map<int, Voice> voices;
    std::map<int, int> count;
    // The participant each well-identified voice belongs to, and those clearly ahead of the rest.
    std::map<int, QString> host;
    QSet<int> sure;
};

std::optional<RecordSpan> span(const Library& library, int item);
// "startedAt" of the session.json beside the record's audio: whole-second ISO 8601 with a zone.
std::optional<QDateTime> sessionStart(const Library& library, int item);
std::optional<QDateTime> startedAtOf(const QByteArray& sessionJson);

// The core log's meetings, read again only when the log changed after the last read began.
QCoro::Task<QList<CallLog::Meeting>> allMeetings();
// Forgets the cached meetings (tests, and a moved log folder).
void forgetMeetings();

// The meeting overlapping [start, start + length] by at least max(0.3·length, 120 s), the most
// overlapping first in the log winning.
std::optional<CallLog::Meeting> meetingOf(const QList<CallLog::Meeting>& meetings, const RecordSpan& span);
QCoro::Task<std::optional<CallLog::Meeting>> meeting(const Library& library, int item);

// How many people to expect in a recording, the user included: the best-overlapping meeting's
// guests plus one, when it covers at least 80 % of the recording and has one to three guests.
std::optional<int> peopleIn(const QList<CallLog::Meeting>& meetings, const QDateTime& startedAt, double length);
QCoro::Task<std::optional<int>> peopleForSplitting(QDateTime startedAt, double length);

// The call's speech for a record: its call file, completed with the user's own speech from the
// signaling log within the meeting, or the signaling log alone.
QCoro::Task<std::optional<CallLog::Talk>> talk(const Library& library, int item, RecordSpan span,
                                               std::optional<CallLog::Meeting> meeting);

// Seconds per participant key (an account where the meeting knows one) during each voice's lines;
// a line runs to the next one, the last one 8 seconds.
Votes votes(const QList<Turn>& turns, const CallLog::Talk& talk, const QDateTime& start,
            const std::map<QString, QString>& accounts);
// host and sure of the votes: at least 3 s and half of the voice's time; sure at twice the runner-up.
void judge(const std::map<int, Seconds>& votes, std::map<int, QString>& host, QSet<int>& sure);

// The matching stage of a record, or none when the record has no span or no call speech.
QCoro::Task<std::optional<Matching>> match(const Library& library, int item);

} // namespace CallSpeakers
} // namespace sorvel::proto
