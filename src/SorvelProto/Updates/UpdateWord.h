#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// One release-notes entry of the update feed.
struct UpdateNote {
    qint64 build = 0;
    std::optional<QString> name;
    // Free text, shown as given.
    std::optional<QString> date;
    QList<QString> lines;

    bool operator==(const UpdateNote&) const = default;
};

// The update feed document. Decoding is all or nothing.
struct UpdateWord {
    qint64 latest = 0;
    std::optional<QString> latestName;
    qint64 minimum = 0;
    std::optional<QString> download;
    std::optional<QList<UpdateNote>> notes;

    // The body past which an answer is not read at all.
    static constexpr qint64 maxBody = 1 << 20;

    static std::optional<UpdateWord> decode(const QByteArray& body);
    [[nodiscard]] QByteArray encode() const;
    // latestName, or the latest build in decimal.
    [[nodiscard]] QString name() const;

    bool operator==(const UpdateWord&) const = default;
};

// The running build against the feed.
struct UpdateStand {
    enum class Case { newer, tooOld, fine };
    Case which = Case::fine;
    // Present for newer and tooOld.
    std::optional<UpdateWord> word;

    static UpdateStand fine() { return {}; }
    bool operator==(const UpdateStand&) const = default;
};

// Why a feed check failed.
struct UpdateCheckFailure {
    enum class Case { transport, status, noAddress, unreadable };
    Case which = Case::unreadable;
    // The URL error code of transport, the HTTP status of status.
    int code = 0;

    [[nodiscard]] QString trace() const;
    // "status", "no_address", "unreadable"; "transport" is never reported.
    [[nodiscard]] QString kind() const;
    bool operator==(const UpdateCheckFailure&) const = default;
};

} // namespace sorvel::proto
