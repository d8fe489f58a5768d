#pragma once

#include "Services/CallLog.h"
#include "Library/Turn.h"
#include "Library/Voice.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUuid>
#include <functional>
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

// Seconds two intervals share (zero or negative when they do not meet), and an instant moved by
// fractional seconds.
double overlap(const QDateTime& aFrom, const QDateTime& aTo, const QDateTime& bFrom, const QDateTime& bTo);
QDateTime plusSeconds(const QDateTime& at, double seconds);

// Text from the logs for a journal line: control characters become spaces.
QString plain(const QString& text);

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

// ---- Passports: a conference account to the person it is ----
// SORVEL_CALLS_PEOPLE, else "proto-call-people.json" of the data folder.
QString passportsPath();
// Loaded on first use: {account: "UPPER-CASE-UUID"}; a value that is not a UUID empties the map.
const std::map<QString, QUuid>& passports();
// Forgets the loaded passports, so the file is read again (tests).
void forgetPassports();
// Records the account on the person and learns the passport when it is new.
void remember(const QString& account, const QUuid& person);
// A voice of the record got a person: in a call with exactly one guest, that guest's account is
// the person.
QCoro::Task<> noteHandName(Library& library, int item, int voice, QUuid person);
// Gives passport holders' voices their person; the names assigned, in order. Voices in `merged`
// (glued away by the same pass) are skipped.
QStringList name(Library& library, int item, const std::map<int, QString>& host, const QSet<QString>& byAccount,
                 const std::map<int, Voice>& voices, const QSet<int>& merged = {});

// ---- The speakers pass ----
// Whether two voices of a record sound like one person: 1 same, -1 different, 0 unsure.
using VoiceCheck = std::function<QCoro::Task<int>(int item, int kept, int other)>;
// Over the voice prints: ≥ 0.92 same, < 0.85 different.
VoiceCheck voicePrintCheck();

// Merges voices of one participant; the ids merged away.
QCoro::Task<QSet<int>> glue(Library& library, int item, const std::map<int, QString>& host, const QSet<int>& sure,
                            const std::map<int, Voice>& voices, const std::map<int, int>& count,
                            const QSet<QString>& byAccount, VoiceCheck check);
// Moves single lines to the voice of the participant the log shows speaking; lines moved.
int carry(Library& library, int item, const CallLog::Talk& talk, const QDateTime& start,
          const std::map<QString, QString>& accounts);
// "по созвону склеил 1 стопку, вернул 3 реплики (Ctrl+Z отменяет) · узнал: Анна"; empty for nothing.
QString summary(int glued, int carried, const QStringList& named);
QString gluedWord(int count);
QString carriedWord(int count);
// The whole pass; its summary, or none.
QCoro::Task<std::optional<QString>> layout(Library& library, int item, VoiceCheck check = voicePrintCheck());
// Once per record per launch, when it is opened: the pass, and a guest notice with its summary.
void freshen(int item, const QString& title);
void freshen(Library& library, int item, const QString& title, VoiceCheck check);
void forgetSeen();

} // namespace CallSpeakers
} // namespace sorvel::proto
