#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace sorvel::proto::CallLog {

// One participant connection of a meeting; a reconnection is a new peer.
struct Peer {
    QString guid;
    std::optional<QString> uid;
    QDateTime joined;
    // The last line that named the peer, not a recorded departure.
    QDateTime left;

    friend bool operator==(const Peer&, const Peer&) = default;
};

// One meeting of the conference client's core log.
struct Meeting {
    QString room;
    QDateTime begin;
    QDateTime end;
    // The local participant's peer id, or "local" when the start line named none.
    QString localGuid;
    QList<Peer> peers;

    // The peers but the local one, the connections of one account merged into its first.
    [[nodiscard]] QList<Peer> guests() const;
    // Peer id to account id, for the other peers that have one.
    [[nodiscard]] std::map<QString, QString> accounts() const;

    friend bool operator==(const Meeting&, const Meeting&) = default;
};

// One stretch of a speaker's voice; "сам" is the local user.
struct Speech {
    QString who;
    QDateTime begin;
    QDateTime end;

    friend bool operator==(const Speech&, const Speech&) = default;
};

inline const QString myselfKey = QStringLiteral("сам");

// Who spoke when in a window, and the participants' display names.
struct Talk {
    QList<Speech> spans;
    std::map<QString, QString> names;

    friend bool operator==(const Talk&, const Talk&) = default;
};

// The client's log folder: SORVEL_TELEMOST_LOGS, else $XDG_CONFIG_HOME/Yandex.Telemost/log (the
// Electron convention; no Linux client has confirmed it). Its existence is not tested.
QString folder();
QString coreLogPath();
QString signalingLogPath();

// A line's local wall-clock stamp, whole seconds ("50512-143005 …" is 2025-05-12 14:30:05). The
// log gives the year's last digit only: the decade is the one that puts the stamp nearest to,
// and not after, a day past `now`.
std::optional<QDateTime> stamp(const QString& line, const QDateTime& now = QDateTime::currentDateTime());
// The account id a line carries after "uid:", if any.
std::optional<QString> uid(const QString& line);

// The meetings of the core log (empty: the client's own), in file order. Never fails: a missing
// or broken log gives fewer meetings.
QList<Meeting> meetings(const QString& path = {}, const QDateTime& now = QDateTime::currentDateTime());
QList<Meeting> meetingsOf(const QString& text, const QDateTime& now);

// The JSON object of a "<name> {…}" message that runs to the line's end.
std::optional<nlohmann::json> payload(const QString& line, const QString& name);
// (who, name) pairs of an "UpsertDescription" message.
QList<std::pair<QString, QString>> people(const QString& line);
// The local user's voice activity of a "VadActivity" message.
bool myself(const QString& line);
// The participants whose audio slots carry voice in a "SlotsConfig" message.
QSet<QString> speaking(const QString& line);

// Speech and names of the signaling log (empty: the client's own) between two instants, both
// inclusive.
Talk talk(const QString& path, const QDateTime& from, const QDateTime& to);
Talk talkOf(const QString& text, const QDateTime& from, const QDateTime& to);

// The log's text when it is readable UTF-8.
std::optional<QString> readText(const QString& path);

} // namespace sorvel::proto::CallLog
