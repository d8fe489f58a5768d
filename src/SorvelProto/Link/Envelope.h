#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace sorvel::proto::SorvelLink {

// What the phone asks for on one connection.
enum class Kind { audio, pull, sync, link };

// The request header: the first frame of every connection.
struct Envelope {
    int version = 0;
    // The uploaded audio's file name.
    QString name;
    // Raw audio bytes that follow the envelope frame (0 when none).
    qint64 bytes = 0;
    QDateTime recordedAt;
    // The new record's title; for a link request, the web address.
    QString title;
    // The phone's name as shown to the user.
    QString from;
    // Absent is an audio upload.
    std::optional<Kind> kind;
    // For a pull: only records dated later than this.
    std::optional<QDateTime> since;
    std::optional<QString> uuid;

    friend bool operator==(const Envelope&, const Envelope&) = default;
};

// The answer to an upload or a link request.
struct Receipt {
    bool accepted = false;
    std::optional<QString> reason;

    friend bool operator==(const Receipt&, const Receipt&) = default;
};

} // namespace sorvel::proto::SorvelLink
