#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelAPI/ChatRecords.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// What a source of an answer is on this computer: a record of the library or a note file.
struct SourcePlace {
    std::optional<Item> record;
    std::optional<QString> note;

    friend bool operator==(const SourcePlace&, const SourcePlace&) = default;
};

// One place in a record or a note that backs an answer.
struct AnswerSource {
    qint64 id = 0;
    // "цитата" when the server gave a quote, else empty.
    QString time;
    // The record's or note's title as the server names it.
    QString record;
    // The knowledge graph's title (a short date in the demo data).
    QString day;
    QString quote;
    // The memory's own source id, when the server named it (its search does).
    std::optional<qint64> memorySource = std::nullopt;

    // The record or note it comes from: by the memory's source id when there is one, else by the
    // title, letter case ignored: what this computer put into the memory under it, then the
    // recorded items, then the notes.
    [[nodiscard]] std::optional<SourcePlace> place() const;
    // The record of place(), if it is a record.
    [[nodiscard]] std::optional<Item> item() const;
    // Opens the record on its transcript, or the note, with the quote's start in the find bar;
    // or says it is not on this computer.
    void open() const;
    // The chip's tooltip.
    [[nodiscard]] QString hint() const;

    friend bool operator==(const AnswerSource&, const AnswerSource&) = default;
};

// One message of the open conversation.
struct ChatTurn {
    int id = 0;
    bool mine = false;
    QString text;
    QList<AnswerSource> sources;
    bool pending = false;
    bool failed = false;
    std::optional<QString> serverID;
    std::optional<api::ChatMessageFeedback> rating;

    friend bool operator==(const ChatTurn&, const ChatTurn&) = default;
};

} // namespace sorvel::proto
