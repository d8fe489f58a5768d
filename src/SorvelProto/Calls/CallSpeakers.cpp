#include "Calls/CallSpeakers.h"

#include "Calls/CallWatch.h"
#include "Library/Library.h"
#include "Playback/Playback.h"
#include "SorvelStorage/Async/OffThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace sorvel::proto::CallSpeakers {
namespace {

// Cached core-log meetings and when the read that made them began.
std::optional<QList<CallLog::Meeting>>& cachedMeetings() {
    static std::optional<QList<CallLog::Meeting>> meetings;
    return meetings;
}
std::optional<QDateTime>& readAt() {
    static std::optional<QDateTime> at;
    return at;
}

double turnTime(const Turn& turn) {
    return Playback::secondsIfKnown(turn.time).value_or(0);
}

} // namespace

QString plain(const QString& text) {
    QString clean = text;
    for (QChar& c : clean)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return clean;
}

double overlap(const QDateTime& aFrom, const QDateTime& aTo, const QDateTime& bFrom, const QDateTime& bTo) {
    return double(std::max(aFrom, bFrom).msecsTo(std::min(aTo, bTo))) / 1000.0;
}

QDateTime plusSeconds(const QDateTime& at, double seconds) {
    return at.addMSecs(qint64(std::llround(seconds * 1000)));
}

std::optional<QDateTime> startedAtOf(const QByteArray& sessionJson) {
    const nlohmann::json session = nlohmann::json::parse(sessionJson.begin(), sessionJson.end(), nullptr, false);
    if (session.is_discarded() || !session.is_object()) return std::nullopt;
    const auto found = session.find("startedAt");
    if (found == session.end() || !found->is_string()) return std::nullopt;
    const QString text = QString::fromStdString(found->get<std::string>());
    static const QRegularExpression internet(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (!internet.match(text).hasMatch()) return std::nullopt;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) return std::nullopt;
    return at;
}

std::optional<QDateTime> sessionStart(const Library& library, int item) {
    const std::optional<QString> audio = library.audio(item);
    if (!audio) return std::nullopt;
    QFile file(QFileInfo(*audio).dir().filePath(QStringLiteral("session.json")));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return startedAtOf(file.readAll());
}

std::optional<RecordSpan> span(const Library& library, int item) {
    const std::optional<Item> record = library.item(item);
    if (!record) return std::nullopt;
    const QList<Turn> turns = library.turns(item);
    if (turns.isEmpty()) return std::nullopt;
    const std::optional<double> last = Playback::secondsIfKnown(turns.last().time);
    if (!last || *last <= 0) return std::nullopt;
    return RecordSpan{sessionStart(library, item).value_or(record->date), *last};
}

QCoro::Task<QList<CallLog::Meeting>> allMeetings() {
    const QFileInfo log(CallLog::coreLogPath());
    const std::optional<QDateTime> modified =
        log.exists() ? std::optional<QDateTime>(log.lastModified()) : std::nullopt;
    if (cachedMeetings() && (!modified || (readAt() && *modified <= *readAt()))) co_return *cachedMeetings();
    // The time before the read: a log written during it is newer and is read again next time.
    const QDateTime started = QDateTime::currentDateTime();
    auto reading = async::offThread([] { return CallLog::meetings(); });
    QList<CallLog::Meeting> meetings = co_await std::move(reading);
    cachedMeetings() = meetings;
    readAt() = started;
    co_return meetings;
}

void forgetMeetings() {
    cachedMeetings().reset();
    readAt().reset();
}

std::optional<CallLog::Meeting> meetingOf(const QList<CallLog::Meeting>& meetings, const RecordSpan& span) {
    const QDateTime end = plusSeconds(span.start, span.length);
    const double needed = std::max(0.3 * span.length, 120.0);
    std::optional<CallLog::Meeting> best;
    double bestOverlap = 0;
    for (const CallLog::Meeting& meeting : meetings) {
        const double shared = overlap(span.start, end, meeting.begin, meeting.end);
        if (shared < needed) continue;
        if (!best || shared > bestOverlap) {
            best = meeting;
            bestOverlap = shared;
        }
    }
    return best;
}

QCoro::Task<std::optional<CallLog::Meeting>> meeting(const Library& library, int item) {
    const std::optional<RecordSpan> recordSpan = span(library, item);
    if (!recordSpan) co_return std::nullopt;
    auto reading = allMeetings();
    const QList<CallLog::Meeting> meetings = co_await std::move(reading);
    co_return meetingOf(meetings, *recordSpan);
}

std::optional<int> peopleIn(const QList<CallLog::Meeting>& meetings, const QDateTime& startedAt, double length) {
    if (meetings.isEmpty()) return std::nullopt;
    const QDateTime end = plusSeconds(startedAt, length);
    const CallLog::Meeting* best = nullptr;
    double bestOverlap = 0;
    for (const CallLog::Meeting& meeting : meetings) {
        const double shared = overlap(startedAt, end, meeting.begin, meeting.end);
        if (!best || shared > bestOverlap) {
            best = &meeting;
            bestOverlap = shared;
        }
    }
    if (bestOverlap < 0.8 * length) return std::nullopt;
    const qsizetype guests = best->guests().size();
    if (guests < 1 || guests > 3) return std::nullopt;
    return int(guests) + 1;
}

QCoro::Task<std::optional<int>> peopleForSplitting(QDateTime startedAt, double length) {
    auto reading = allMeetings();
    const QList<CallLog::Meeting> meetings = co_await std::move(reading);
    co_return peopleIn(meetings, startedAt, length);
}

QCoro::Task<std::optional<CallLog::Talk>> talk(const Library& library, int item, RecordSpan span,
                                               std::optional<CallLog::Meeting> meeting) {
    std::optional<CallLog::Talk> saved;
    if (const std::optional<QString> audio = library.audio(item))
        saved = CallWatch::kept(QFileInfo(*audio).dir().dirName(), span.start);
    std::optional<std::pair<QDateTime, QDateTime>> window;
    if (meeting) {
        const QDateTime from = std::max(span.start, meeting->begin);
        const QDateTime to = std::min(plusSeconds(span.start, span.length), meeting->end);
        if (to > from) window = std::pair{from, to};
    }
    const auto readLog = [&window]() -> QCoro::Task<CallLog::Talk> {
        const auto [from, to] = *window;
        auto reading = async::offThread([from, to] { return CallLog::talk(QString(), from, to); });
        co_return co_await std::move(reading);
    };
    std::optional<CallLog::Talk> result;
    if (saved) {
        const bool hasMe = std::any_of(saved->spans.begin(), saved->spans.end(),
                                       [](const CallLog::Speech& s) { return s.who == CallLog::myselfKey; });
        if (hasMe || !window) {
            result = saved;
        } else {
            auto reading = readLog();
            const CallLog::Talk logged = co_await std::move(reading);
            CallLog::Talk joined = *saved;
            for (const CallLog::Speech& speech : logged.spans)
                if (speech.who == CallLog::myselfKey) joined.spans.append(speech);
            std::stable_sort(joined.spans.begin(), joined.spans.end(),
                             [](const CallLog::Speech& a, const CallLog::Speech& b) { return a.begin < b.begin; });
            result = joined;
        }
    } else if (window) {
        auto reading = readLog();
        result = co_await std::move(reading);
    }
    if (result && result->spans.isEmpty()) result.reset();
    co_return result;
}

Votes votes(const QList<Turn>& turns, const CallLog::Talk& talk, const QDateTime& start,
            const std::map<QString, QString>& accounts) {
    Votes result;
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const Turn& turn = turns[i];
        const double from = turnTime(turn);
        const double to = i + 1 < turns.size() ? turnTime(turns[i + 1]) : from + 8;
        const int id = turn.voice.id;
        result.voices[id] = turn.voice;
        ++result.count[id];
        const QDateTime windowFrom = plusSeconds(start, from), windowTo = plusSeconds(start, to);
        for (const CallLog::Speech& speech : talk.spans) {
            const double shared = overlap(windowFrom, windowTo, speech.begin, speech.end);
            if (shared <= 0) continue;
            const auto account = accounts.find(speech.who);
            const QString key = account != accounts.end() ? account->second : speech.who;
            Seconds& seconds = result.votes[id];
            const auto found = std::find_if(seconds.begin(), seconds.end(),
                                            [&](const std::pair<QString, double>& entry) { return entry.first == key; });
            if (found != seconds.end()) found->second += shared;
            else seconds.append({key, shared});
        }
    }
    return result;
}

void judge(const std::map<int, Seconds>& votes, std::map<int, QString>& host, QSet<int>& sure) {
    for (const auto& [voice, seconds] : votes) {
        if (voice == Voice::meID || seconds.isEmpty()) continue;
        Seconds ordered = seconds;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        const double best = ordered.first().second;
        const double second = ordered.size() > 1 ? ordered[1].second : 0;
        double total = 0;
        for (const auto& entry : ordered) total += entry.second;
        if (best < 3 || total <= 0 || best / total < 0.5) continue;
        host[voice] = ordered.first().first;
        if (best >= 2 * second) sure.insert(voice);
    }
}

QCoro::Task<std::optional<Matching>> match(const Library& library, int item) {
    const std::optional<RecordSpan> recordSpan = span(library, item);
    if (!recordSpan) co_return std::nullopt;
    auto finding = meeting(library, item);
    const std::optional<CallLog::Meeting> found = co_await std::move(finding);
    auto reading = talk(library, item, *recordSpan, found);
    const std::optional<CallLog::Talk> speech = co_await std::move(reading);
    if (!speech) co_return std::nullopt;
    Matching matching;
    matching.span = *recordSpan;
    matching.meeting = found;
    matching.talk = *speech;
    if (found) matching.accounts = found->accounts();
    for (const auto& [guid, account] : matching.accounts) matching.byAccount.insert(account);
    const Votes counted = votes(library.turns(item), *speech, recordSpan->start, matching.accounts);
    matching.voices = counted.voices;
    matching.count = counted.count;
    judge(counted.votes, matching.host, matching.sure);
    co_return matching;
}

} // namespace sorvel::proto::CallSpeakers
