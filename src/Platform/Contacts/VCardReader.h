#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::platform {

// The contacts of the desktop's address books: vCard files (3.0 and 4.0, one or many cards a
// file) under $XDG_DATA_HOME/contacts, a vdir of one folder per book. Only plain values come
// back, so the read may run on any thread. A photo given as an address is never fetched.
namespace VCardReader {

struct Card {
    // UID, else "<file>#<card number>".
    QString id;
    // From N: given, family.
    std::optional<QString> given;
    std::optional<QString> family;
    // FN, for a card without N.
    std::optional<QString> formatted;
    // The photo's encoded bytes (3.0 base64, or a 4.0 data: URI); empty without one.
    QByteArray photo;
};

struct Result {
    QList<Card> cards;
    // Set when a file could not be read; cards is then empty.
    std::optional<QString> failure;
};

// $XDG_DATA_HOME/contacts
QString folder();
// The cards of one vCard text, in order; ids fall back to source and their number.
QList<Card> parse(const QByteArray& text, const QString& source);
// Every card of every .vcf file below the folder, file by file in name order. A missing folder
// holds no cards.
Result read(const QString& folder);

} // namespace VCardReader
} // namespace sorvel::platform
