/*
 * Reads the conference client's two text logs and rebuilds from them who attended a meeting and
 * who spoke when. meetingsOf walks the core log, feeds lines to the newest draft until its end
 * line, and turns drafts into meetings. talkOf walks the signaling log, holds the speakers whose
 * voice is on in a map, and writes a span when a voice goes off. Both date lines through stamp,
 * which needs a reference instant to find the decade. Lines must come in file order, and unusable
 * input is skipped.
 */
#include "Services/CallLog.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>

namespace sorvel::proto::CallLog {
namespace {

bool isHexOrDash(QChar c) {
    return c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The run of hexadecimal digits and dashes right after the first `marker`, when it is long enough
// for an id.
std::optional<QString> idAfter(const QString& line, const QString& marker) {
    // Only the first occurrence of the marker is tried; a later one with a proper id is not looked
    // for.
    const qsizetype at = line.indexOf(marker);
    if (at < 0) return std::nullopt;
    qsizetype end = at + marker.size();
    while (end < line.size() && isHexOrDash(line[end])) ++end;
    const QString run = line.mid(at + marker.size(), end - at - marker.size());
    // A GUID passes both as 32 bare digits and as 36 characters with dashes; a short word such as
    // "dead" does not.
    if (run.size() < 32) return std::nullopt;
    return run;
}

QStringList linesOf(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A meeting under assembly. The map sorts peers by guid, so order keeps them as they were first
// seen; a guid in one is also in the other, which lets meetingsOf look peers up with at().
struct Draft {
    QString room;
    QString local;
    QDateTime begin;
    QDateTime end;
    bool closed = false;
    QStringList order;
    std::map<QString, Peer> peers;

    // Records that a line named this peer. A line without an account leaves a known account in
    // place, and the draft's end never moves back.
    void touch(const QString& guid, const std::optional<QString>& account, const QDateTime& at) {
        end = std::max(end, at);
        const auto found = peers.find(guid);
        if (found != peers.end()) {
            if (account) found->second.uid = account;
            found->second.left = at;
            return;
        }
        order.append(guid);
        peers.emplace(guid, Peer{guid, account, at, at});
    }
};

// Null stands both for a missing key and for a value that is not an object, so lookups can be
// chained without exceptions. The pointer looks into the given object and is valid only while that
// lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Accepts a null pointer, so the result of member can be passed straight in; numbers and other
// types count as no text.
std::optional<QString> textOf(const nlohmann::json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

} // namespace

QString folder() {
    const QString moved = qEnvironmentVariable("SORVEL_TELEMOST_LOGS");
    // A variable that is set but empty counts as unset, here and for the configuration folder
    // below.
    if (!moved.isEmpty()) return moved;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Yandex.Telemost/log");
}

QString coreLogPath() {
    return folder() + QStringLiteral("/telemost_core.log");
}

QString signalingLogPath() {
    return folder() + QStringLiteral("/goloom/goloom_signaling.log");
}

std::optional<QDateTime> stamp(const QString& line, const QDateTime& now) {
    if (line.size() < 20) return std::nullopt;
    // The stamp fills twelve characters: five date digits, the dash and six time digits.
    const QString head = line.left(12);
    if (!head.contains(QLatin1Char('-'))) return std::nullopt;
    QString digits;
    for (const QChar c : head) {
        if (!c.isDigit()) continue;
        // A numeric character that is not an ASCII digit reads as no number.
        if (c.unicode() > 0x7f) return std::nullopt;
        digits.append(c);
    }
    // One year digit and five pairs: "50512-143005" splits into 5, 05, 12, 14, 30 and 05.
    if (digits.size() != 11) return std::nullopt;
    const auto group = [&](int from, int length) { return digits.mid(from, length).toInt(); };
    const int lastDigit = group(0, 1);
    const int month = group(1, 2), day = group(3, 2), hour = group(5, 2), minute = group(7, 2),
              second = group(9, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // A day past the month's end runs on into the next month, as the calendar would take it.
    const auto at = [&](int year) {
        // Counting from the first of the month keeps the date valid: day 30 of February 2025
        // becomes 2 March.
        const QDate date = QDate(year, month, 1).addDays(day - 1);
        return QDateTime(date, QTime(hour, minute, second), Qt::LocalTime);
    };
    const QDateTime latest = now.addDays(1);
    // The digit is first put into the current decade and moved back ten years if that lies more
    // than a day ahead. Read in 2031, a 5 gives 2035 and then 2025. The spare day lets a stamp
    // slightly ahead of the clock stay in its decade.
    int year = now.date().year() - now.date().year() % 10 + lastDigit;
    if (at(year) > latest) year -= 10;
    const QDateTime stamped = at(year);
    if (!stamped.isValid()) return std::nullopt;
    return stamped;
}

std::optional<QString> uid(const QString& line) {
    const qsizetype at = line.indexOf(QStringLiteral("uid:"));
    if (at < 0) return std::nullopt;
    QString rest = line.mid(at + 4);
    // The value ends at the first comma or closing brace, or at the line's end: "uid: 1234, state"
    // gives "1234".
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == QLatin1Char(',') || rest[i] == QLatin1Char('}')) {
            rest.truncate(i);
            break;
        }
    }
    qsizetype from = 0, to = rest.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(rest[from])) ++from;
    while (to > from && blank(rest[to - 1])) --to;
    const QString value = rest.mid(from, to - from);
    // The client's "<null>" is no account; kept as text, it would make guests() merge unrelated
    // people.
    if (value.isEmpty() || value == QLatin1String("<null>")) return std::nullopt;
    return value;
}

// Connections of 10:00-10:10 and 10:12-10:30 under one account become a single guest of
// 10:00-10:30 with the first guid, the gap included. Peers without an account cannot be matched
// and stay separate.
QList<Peer> Meeting::guests() const {
    QList<Peer> result;
    std::map<QString, qsizetype> byAccount;
    for (const Peer& peer : peers) {
        if (peer.guid == localGuid) continue;
        if (!peer.uid) {
            result.append(peer);
            continue;
        }
        const auto seen = byAccount.find(*peer.uid);
        if (seen == byAccount.end()) {
            // An index is stored, not a pointer, because later appends may move the list's
            // elements.
            byAccount.emplace(*peer.uid, result.size());
            result.append(peer);
            continue;
        }
        Peer& first = result[seen->second];
        first.joined = std::min(first.joined, peer.joined);
        first.left = std::max(first.left, peer.left);
    }
    return result;
}

// Here reconnections are not merged: each guid keeps its own entry, so several may lead to one
// account.
std::map<QString, QString> Meeting::accounts() const {
    std::map<QString, QString> result;
    for (const Peer& peer : peers)
        if (peer.guid != localGuid && peer.uid) result[peer.guid] = *peer.uid;
    return result;
}

std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The decoder reports invalid bytes, where QString::fromUtf8 would quietly replace them; one
    // bad sequence rejects the whole text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QList<Meeting> meetings(const QString& path, const QDateTime& now) {
    const std::optional<QString> text = readText(path.isEmpty() ? coreLogPath() : path);
    if (!text) return {};
    return meetingsOf(*text, now);
}

// Drafts are kept in file order and only the last can be open. A new start without an end line
// before it leaves the earlier meeting ending at its last dated line.
QList<Meeting> meetingsOf(const QString& text, const QDateTime& now) {
    std::vector<Draft> drafts;
    static const QString markers[] = {QStringLiteral("Peer state changed: "), QStringLiteral("Local peer state: "),
                                      QStringLiteral("User data changed: ")};
    for (const QString& line : linesOf(text)) {
        // An end line counts even without "ConferenceSession", so it is tested before that filter.
        const bool ends = line.contains(QStringLiteral("Core End call"));
        if (!ends && !line.contains(QStringLiteral("ConferenceSession"))) continue;
        const std::optional<QDateTime> at = stamp(line, now);
        if (!at) continue;
        if (line.contains(QStringLiteral("Starting Goloom session"))) {
            // A start line without a usable room id opens nothing and is handled below like any
            // other line.
            if (const std::optional<QString> room = idAfter(line, QStringLiteral("room_id="))) {
                Draft draft;
                draft.room = *room;
                draft.local = idAfter(line, QStringLiteral("peer_id=")).value_or(QStringLiteral("local"));
                draft.begin = *at;
                draft.end = *at;
                // The local peer is entered at the start, so the meeting lists it even if no later
                // line names it.
                draft.touch(draft.local, std::nullopt, *at);
                drafts.push_back(std::move(draft));
                continue;
            }
        }
        // After an end line nothing is attributed until the next start.
        if (drafts.empty() || drafts.back().closed) continue;
        Draft& draft = drafts.back();
        if (ends) {
            draft.end = *at;
            draft.closed = true;
            continue;
        }
        draft.end = std::max(draft.end, *at);
        // The first marker found decides, even when no id follows it.
        for (const QString& marker : markers) {
            if (!line.contains(marker)) continue;
            if (const std::optional<QString> guid = idAfter(line, marker)) draft.touch(*guid, uid(line), *at);
            break;
        }
    }
    // An unclosed last meeting begun under 24 hours (86400 seconds) ago is taken as still running:
    // with a last line at 09:40 and now at 10:00 it ends at 10:00. An older one keeps its last
    // line's time.
    if (!drafts.empty() && !drafts.back().closed && drafts.back().begin.secsTo(now) < 86400)
        drafts.back().end = std::max(drafts.back().end, now);
    QList<Meeting> result;
    for (const Draft& draft : drafts) {
        Meeting meeting{draft.room, draft.begin, draft.end, draft.local, {}};
        for (const QString& guid : draft.order) meeting.peers.append(draft.peers.at(guid));
        result.append(std::move(meeting));
    }
    return result;
}

std::optional<nlohmann::json> payload(const QString& line, const QString& name) {
    const qsizetype at = line.indexOf(name + QStringLiteral(" {"));
    if (at < 0) return std::nullopt;
    // Skipping the name and one space leaves the text starting at the brace.
    const QByteArray json = line.mid(at + name.size() + 1).toUtf8();
    // With exceptions off, broken JSON comes back as a discarded value; text after the object also
    // makes the parse fail.
    nlohmann::json value = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

QList<std::pair<QString, QString>> people(const QString& line) {
    QList<std::pair<QString, QString>> result;
    const std::optional<nlohmann::json> message = payload(line, QStringLiteral("UpsertDescription"));
    if (!message) return result;
    const nlohmann::json* entries = member(*message, "upsertDescription");
    entries = entries ? member(*entries, "description") : nullptr;
    if (!entries || !entries->is_array()) return result;
    // An entry lacking an id or a name is passed over without losing the others.
    for (const nlohmann::json& entry : *entries) {
        const std::optional<QString> id = textOf(member(entry, "id"));
        const nlohmann::json* meta = member(entry, "meta");
        const std::optional<QString> name = meta ? textOf(member(*meta, "name")) : std::nullopt;
        if (id && name && !name->isEmpty()) result.append({*id, *name});
    }
    return result;
}

bool myself(const QString& line) {
    const std::optional<nlohmann::json> message = payload(line, QStringLiteral("VadActivity"));
    if (!message) return false;
    const nlohmann::json* activity = member(*message, "vadActivity");
    activity = activity ? member(*activity, "activity") : nullptr;
    // Anything but a literal true is false, so a malformed message reads as silence.
    return activity && activity->is_boolean() && activity->get<bool>();
}

QSet<QString> speaking(const QString& line) {
    QSet<QString> result;
    const std::optional<nlohmann::json> message = payload(line, QStringLiteral("SlotsConfig"));
    if (!message) return result;
    const nlohmann::json* config = member(*message, "slotsConfig");
    if (!config) return result;
    // The three lists are joined in a set, so a participant found in several counts once.
    for (const char* key : {"nextSlots", "prevSlots", "audioSlots"}) {
        const nlohmann::json* slotList = member(*config, key);
        if (!slotList || !slotList->is_array()) continue;
        for (const nlohmann::json& slot : *slotList) {
            const nlohmann::json* vad = member(slot, "vad");
            if (!vad || !vad->is_boolean() || !vad->get<bool>()) continue;
            const nlohmann::json* participant = member(slot, "participant");
            if (const std::optional<QString> id = participant ? textOf(member(*participant, "participantId"))
                                                              : std::nullopt)
                result.insert(*id);
        }
    }
    return result;
}

Talk talk(const QString& path, const QDateTime& from, const QDateTime& to) {
    const std::optional<QString> text = readText(path.isEmpty() ? signalingLogPath() : path);
    if (!text) return {};
    return talkOf(*text, from, to);
}

Talk talkOf(const QString& text, const QDateTime& from, const QDateTime& to) {
    Talk result;
    // Each speaker with a voice on, and when it began.
    std::map<QString, QDateTime> open;
    // The window's end is the latest instant a stamp may name, so its decade is read against it.
    const QDateTime reference = std::max(to, QDateTime::currentDateTime());
    for (const QString& line : linesOf(text)) {
        enum class Kind { names, activity, slotLine } kind;
        if (line.contains(QStringLiteral("UpsertDescription"))) kind = Kind::names;
        else if (line.contains(QStringLiteral("VadActivity"))) kind = Kind::activity;
        else if (line.contains(QStringLiteral("SlotsConfig"))) kind = Kind::slotLine;
        else continue;
        const std::optional<QDateTime> at = stamp(line, reference);
        // Lines before the window are not replayed, so a voice already on starts at the first line
        // inside that shows it.
        if (!at || *at < from || *at > to) continue;
        switch (kind) {
        case Kind::names:
            for (const auto& [who, name] : people(line)) result.names[who] = name;
            break;
        case Kind::activity: {
            const bool on = myself(line);
            const auto found = open.find(myselfKey);
            // A repeated "on" keeps the first beginning: on at :05, on at :07 and off at :09 give
            // one span, :05 to :09.
            if (on && found == open.end()) open.emplace(myselfKey, *at);
            else if (!on && found != open.end()) {
                result.spans.append({myselfKey, found->second, *at});
                open.erase(found);
            }
            break;
        }
        case Kind::slotLine: {
            QSet<QString> now = speaking(line);
            // A slot message does not settle the local user's voice; without this the loop below
            // would close that span.
            if (open.contains(myselfKey)) now.insert(myselfKey);
            // The message is a full picture of the others: with A open and only B listed, A's span
            // closes at this time and B's opens. erase returns the next iterator, so the walk
            // stays valid.
            for (auto it = open.begin(); it != open.end();) {
                if (now.contains(it->first)) {
                    ++it;
                    continue;
                }
                result.spans.append({it->first, it->second, *at});
                it = open.erase(it);
            }
            for (const QString& who : now)
                if (!open.contains(who)) open.emplace(who, *at);
            break;
        }
        }
    }
    // Voices still on are cut at the window's end.
    for (const auto& [who, begin] : open) result.spans.append({who, begin, to});
    // Spans were added as they closed, so a long one comes after shorter ones that began later;
    // sorting restores the order of beginnings.
    std::stable_sort(result.spans.begin(), result.spans.end(),
                     [](const Speech& a, const Speech& b) { return a.begin < b.begin; });
    return result;
}

} // namespace sorvel::proto::CallLog
