#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace sorvel::proto::SorvelLink {

// The four bytes that start a frame: the length, unsigned 32-bit big-endian.
QByteArray lengthPrefix(quint32 length);
// The length in a buffer's first four bytes; nothing when it holds fewer. Later bytes are ignored.
std::optional<quint32> length(const QByteArray& from);
// The length prefix followed by the body; a body too long for a frame throws std::length_error.
QByteArray frame(const QByteArray& body);

} // namespace sorvel::proto::SorvelLink
