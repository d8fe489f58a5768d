#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelAPI/ChatRecords.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// One place in a record that backs an answer.
struct AnswerSource {
    qint64 id = 0;
    // "цитата" when the server gave a quote, else empty.
    QString time;
    // The record's title as the server names it.
    QString record;
    // The knowledge graph's title (a short date in the demo data).
    QString day;
    QString quote;

    // The first recorded item titled like the source, letter case ignored.
    [[nodiscard]] std::optional<Item> item() const;
    // Opens that record on its transcript with the quote's start in the find bar, or says it is
    // not on this computer.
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
