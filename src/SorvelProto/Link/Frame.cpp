#include "SorvelProto/Link/Frame.h"

#include <QtEndian>
#include <limits>
#include <stdexcept>

namespace sorvel::proto::SorvelLink {

QByteArray lengthPrefix(quint32 length) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

std::optional<quint32> length(const QByteArray& from) {
    if (from.size() < 4) return std::nullopt;
    return qFromBigEndian<quint32>(from.constData());
}

QByteArray frame(const QByteArray& body) {
    if (quint64(body.size()) > std::numeric_limits<quint32>::max())
        throw std::length_error("a link frame holds at most 4,294,967,295 bytes");
    return lengthPrefix(quint32(body.size())) + body;
}

} // namespace sorvel::proto::SorvelLink
