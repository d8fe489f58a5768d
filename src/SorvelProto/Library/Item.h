#pragma once

#include "SorvelProto/Library/Voice.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <optional>

namespace sorvel::proto {

enum class ItemKind { recording, note, document, link };
// The kind's case name, as views and the journal speak it.
QString kindName(ItemKind kind);

// The list badge of a record.
struct ItemBadge {
    enum class Kind { working, none, finalizing, summary, failed };

    Kind kind = Kind::none;
    // For working: the progress in percent, or -1 while it is not known.
    int progress = -1;

    static ItemBadge working(int percent) { return {Kind::working, percent}; }
    static ItemBadge none() { return {Kind::none, -1}; }
    static ItemBadge finalizing() { return {Kind::finalizing, -1}; }
    static ItemBadge summary() { return {Kind::summary, -1}; }
    static ItemBadge failed() { return {Kind::failed, -1}; }

    friend bool operator==(const ItemBadge&, const ItemBadge&) = default;
};

// One voice's part of a record's talk; the shares of a record add up to 1.
struct Share {
    QUuid id;
    Voice voice;
    double weight = 0;

    friend bool operator==(const Share&, const Share&) = default;
};

// One record as lists show it.
struct Item {
    int id = 0;
    ItemKind kind = ItemKind::recording;
    QDateTime date;
    QString title;
    // The time of day of date, "HH:mm".
    QString when;
    // "05:03" for a recording, "<n> знаков" for a text record.
    QString duration;
    QList<Share> shares;
    ItemBadge badge;
    bool favourite = false;
    std::optional<QString> origin;
    bool inMemory = true;

    // Shares of voices other than the unknown speaker.
    [[nodiscard]] int voiceCount() const;

    friend bool operator==(const Item&, const Item&) = default;
};

} // namespace sorvel::proto
