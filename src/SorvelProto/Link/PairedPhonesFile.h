#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The paired phones' file as it is stored, compact: {"mark": the random mark of the code,
// "addresses": [the phones' addresses, the latest last]}; a list of the older form holds "code", a
// digest of its code, instead of the mark.
namespace PairedPhonesFile {

struct Stored {
    std::optional<QString> mark;
    std::optional<QString> code;
    // Each address once, none that is no address, at most `most` of them, in the file's order.
    QList<QHostAddress> addresses;
};

// None when the bytes are no JSON object; the error's words in `why`.
std::optional<Stored> decode(const QByteArray& bytes, int most, QString* why = nullptr);
QByteArray encode(const QString& mark, const QList<QHostAddress>& addresses);

} // namespace PairedPhonesFile
} // namespace sorvel::proto
