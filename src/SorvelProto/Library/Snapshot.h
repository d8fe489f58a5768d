#pragma once

#include "SorvelProto/Library/Digest.h"
#include "SorvelProto/Library/Look.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto::SorvelLink {

// A deletion tombstone: the sync identifier of a deleted record and when it was deleted.
struct Grave {
    QString uuid;
    QDateTime at;

    friend bool operator==(const Grave&, const Grave&) = default;
};

// A record as exchanged with the phone.
struct Record {
    struct Turn {
        int voiceID = 0;
        QString voiceName;
        QString text;
        QString time;

        friend bool operator==(const Turn&, const Turn&) = default;
    };

    QString uuid;
    QDateTime changedAt;
    std::optional<QString> id;
    QString title;
    QDateTime date;
    // The duration as shown, such as "05:03".
    QString duration;
    QList<Turn> turns;
    std::optional<QString> madeOn;
    std::optional<Digest> summary;
    std::optional<QString> note;

    friend bool operator==(const Record&, const Record&) = default;
};

// One side of a sync: its records and tombstones.
struct Snapshot {
    QList<Record> records;
    QList<Grave> graves;
    std::optional<Look> look;
    // Never sent by this computer, and ignored when received.
    std::optional<QString> summaryKey;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

} // namespace sorvel::proto::SorvelLink
